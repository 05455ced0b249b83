#pragma once

#include "files/descriptor.h"
#include "files/file_failure.h"
#include "files/file_ops.h"
#include "files/write_place.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace files {

// How a replacement treats the file it replaces.
struct ReplaceOptions {
    // The new file's mode. Without it, a file that is there keeps its mode,
    // and a new one gets 0666 less the process's creation mask. Either way a
    // file that is there keeps its owner and group where the process may set
    // them (as root, or its own group).
    std::optional<mode_t> mode = std::nullopt;
    // For write_whole_file: where the folder takes no new files (read-only,
    // or no right to add files), the file that is there is rewritten in
    // place instead (written over, cut to length, synced), so it can still
    // be changed; a failure may then leave it damaged.
    bool in_place_where_folder_refuses = false;
    // The mode of a file made anew, where mode is not given (without it,
    // 0666 less the creation mask); a file that is there keeps its own.
    std::optional<mode_t> new_file_mode = std::nullopt;
};

// A file written under a temporary name beside its target (a hidden
// ".NAME.XXXXXXXX.tmp" in the same folder) and put in the target's place
// whole by commit(): synced, renamed over the target, the folder synced.
// Until then the target is untouched; a replacement dropped without
// commit() (a failure, an exception) removes its temporary file, and so does
// a signal that ends the program while a TemporaryCleanup lives
// (temporary_cleanup.h).
//
// The bytes are written in pieces with write(); a library that writes a
// file only by its name writes temporary_path() instead, and commit() then
// puts what it wrote in place. The system calls go through ops. Every
// failure is thrown as FileFailure: create (with the folder's path) while
// the temporary file is made, write/sync/close/rename (with the target's
// path) later.
class AtomicFile {
public:
    // The target is the file place leads to (a link stays a link).
    explicit AtomicFile(
        const WritePlace &place, const ReplaceOptions &options = {}, const FileOps &ops = system_file_ops());
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    void write(std::string_view bytes);
    // The temporary file while it is written.
    int descriptor() const { return file_.get(); }
    std::string temporary_path() const;
    // The file replaced.
    const std::string &target_path() const { return target_path_; }

    // Puts the written file in the target's place.
    void commit();
    // Puts it in place only if no file of the target's name has appeared
    // meanwhile (another process's copy stays): false, with the temporary
    // file removed, when one has.
    bool commit_if_absent();
    // Removes the temporary file: the target stays as it was.
    void abandon() noexcept;

private:
    void finish_writing();
    [[noreturn]] void fail(FileStep step, int error, const std::string &path);
    void sync_folder() const noexcept;

    const FileOps &ops_;
    Descriptor folder_;
    std::string folder_path_;
    std::string target_name_;
    std::string target_path_;
    std::string temporary_name_;
    Descriptor file_;
    int cleanup_slot_ = -1;
};

// Makes the file at place hold exactly bytes, through an AtomicFile (or in
// place, as options say). Throws FileFailure.
void write_whole_file(const WritePlace &place, std::string_view bytes, const ReplaceOptions &options = {},
    const FileOps &ops = system_file_ops());

// Whether a failure to create a file (errno) means that its folder takes no
// new files, while a file in it may still be writable.
bool folder_refuses_new_files(int error) noexcept;

} // namespace files
