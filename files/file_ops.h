#pragma once

#include "files/descriptor.h"

#include <cstddef>
#include <functional>
#include <string_view>
#include <sys/types.h>

namespace files {

// The system calls through which a file is written and put in place. They
// report failure as the POSIX calls do: -1 with errno set. The defaults are
// the real calls; a test substitutes one of them to make a step fail.
struct FileOps {
    // openat(2): name in the folder open as `folder` (AT_FDCWD: the working
    // directory).
    std::function<int(int folder, const char *name, int flags, mode_t mode)> open;
    std::function<ssize_t(int fd, const void *data, std::size_t size)> write;
    std::function<int(int fd)> sync;
    std::function<int(int fd)> close;
    // renameat2(2) within one folder; flags 0 or RENAME_NOREPLACE.
    std::function<int(int folder, const char *from, const char *to, unsigned flags)> rename;
    std::function<int(int fd, off_t length)> truncate;

    FileOps();
};

// The real system calls, shared.
const FileOps &system_file_ops();

// The program's data files (the windows' side, whose failures are I/O errors
// with their codes, io_error.h).

// Opens path, retrying an interrupted call; throws IoError for the failure.
Descriptor open_file(const FileOps &ops, const char *path, int flags, mode_t mode = 0);

// Opens path as open_file does, but only a regular file: the program's data
// files are small files by nature, and anything else (a FIFO, a device, a
// folder, a socket) is refused with "File access denied" without waiting
// for it. The open itself never blocks: it is made non-blocking and the
// flag is cleared once the file is known to be regular.
Descriptor open_regular_file(const FileOps &ops, const char *path, int flags, mode_t mode = 0);

// A file name the system cannot take at all (an embedded NUL) is refused
// with "Invalid filename".
void check_file_name(std::string_view name);

} // namespace files
