#pragma once

#include <stdexcept>
#include <string>

namespace files {

// The step of a file operation that failed.
enum class FileStep {
    open, // opening a file that is there (a file to read, a device, a descriptor)
    create, // creating a file in a folder (the temporary file of a replacement)
    make_folder, // creating a folder that is missing on the way to a file
    read,
    write,
    sync,
    close,
    truncate,
    rename, // putting a written file in its place
    // A symbolic link on the way to a file: a loop of links (ELOOP), a link
    // that leads nowhere (ENOENT), or a link in a shared folder that another
    // user owns (EACCES), which the program does not follow.
    follow_link,
    // An existing file in a shared folder that another user owns (EACCES):
    // the program does not write over it.
    foreign_file,
};

// A file operation that failed, in neutral terms: the step, the system's
// error number and the path the step was given. Each program turns it into
// its own words: the windows into an I/O error code (io_error.h), the
// command-line programs into a Russian sentence (system_error_text.h).
// what() is a technical English line for logs, never shown to the user.
class FileFailure : public std::runtime_error {
public:
    FileFailure(FileStep step, int error, std::string path);

    FileStep step() const noexcept { return step_; }
    // The errno value.
    int error() const noexcept { return error_; }
    const std::string &path() const noexcept { return path_; }

private:
    FileStep step_;
    int error_;
    std::string path_;
};

} // namespace files
