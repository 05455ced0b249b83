#pragma once

#include "files/descriptor.h"

#include <optional>
#include <string>
#include <sys/stat.h>

namespace files {

// Where writing to a file name leads. The name is followed as the system
// opens it, one part at a time through open folders, so that nothing on the
// way can be exchanged in between:
//  - a symbolic link leads to its target, relative to the link's folder;
//    40 links in a row are a loop (ELOOP);
//  - a link in a shared folder (sticky and writable by all, as /tmp) that
//    belongs neither to this process's user nor to the folder's owner is not
//    followed (EACCES), and neither is a file of such a user there written
//    over: the rules by which the kernel protects links and files in such
//    folders, kept here whatever the machine's setting of that protection;
//  - a name of a descriptor this process has open (/dev/stdout, /dev/fd/N,
//    /proc/self/fd/N) stands for that descriptor.
// Throws FileFailure: follow_link for a refused link or a loop,
// foreign_file for another user's file in a shared folder, create (with
// the folder's path) for a folder on the way that is missing or cannot be
// searched.
class WritePlace {
public:
    static WritePlace of(const std::string &name);

    // The name as given.
    const std::string &name() const { return name_; }
    // The folder of the file, open for use with the *at() calls (O_PATH).
    int folder() const { return folder_.get(); }
    // The folder as a path, for messages: "." for the working directory.
    const std::string &folder_path() const { return folder_path_; }
    // The file's name in its folder.
    const std::string &file_name() const { return file_name_; }
    // The folder's path and the file's name: the file the name leads to.
    std::string path() const;

    // The file there (never a link); nothing when there is none yet.
    const std::optional<struct stat> &status() const { return status_; }
    // Whether a symbolic link was followed on the way.
    bool through_link() const { return through_link_; }
    // The name is a link that leads to no file (status() is empty).
    bool dangling_link() const { return through_link_ && !status_ && descriptor_ < 0; }
    // The open descriptor the name stands for, or -1.
    int descriptor() const { return descriptor_; }

private:
    std::string name_;
    Descriptor folder_;
    std::string folder_path_;
    std::string file_name_;
    std::optional<struct stat> status_;
    bool through_link_ = false;
    int descriptor_ = -1;
};

} // namespace files
