#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <sys/types.h>

namespace files {

// The system calls through which a file is written and put in place. They
// report failure as the POSIX calls do: -1 with errno set. The defaults are
// the real calls; a test substitutes one of them to make a step fail.
struct FileOps {
    std::function<int(const char *path, int flags, mode_t mode)> open;
    std::function<ssize_t(int fd, const void *data, std::size_t size)> write;
    std::function<int(int fd)> sync;
    std::function<int(int fd)> close;
    std::function<int(const char *from, const char *to)> rename;
    std::function<int(int fd, off_t length)> truncate;

    FileOps();
};

// Writes all of bytes, resuming after short writes and interruptions; throws
// IoError for the failure.
void write_all(const FileOps &ops, int fd, std::string_view bytes);

// Opens path, retrying an interrupted call; throws IoError for the failure.
int open_file(const FileOps &ops, const char *path, int flags, mode_t mode = 0);

// Opens path as open_file does, but only a regular file: the program's data
// files are small files by nature, and anything else (a FIFO, a device, a
// folder, a socket) is refused with "File access denied" without waiting
// for it. The open itself never blocks: it is made non-blocking and the
// flag is cleared once the file is known to be regular.
int open_regular_file(const FileOps &ops, const char *path, int flags, mode_t mode = 0);

// A file name the system cannot take at all (an embedded NUL) is refused
// with "Invalid filename".
void check_file_name(std::string_view name);

} // namespace files
