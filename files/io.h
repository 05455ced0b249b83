#pragma once

#include "files/file_ops.h"

#include <cstddef>
#include <string_view>
#include <sys/types.h>

namespace files {

// Reading and writing a descriptor, the one place that resumes interrupted
// and short calls.

// Reads up to size bytes, resuming after an interruption: the count read, 0
// at the end of the file, or -1 with errno set.
ssize_t read_some(int fd, void *buffer, std::size_t size) noexcept;

// Writes all of bytes through ops.write, resuming after short writes and
// interruptions. Returns 0, or the errno value of the failure (ENOSPC for a
// file that takes no byte more); bytes before the failure may have been
// written.
int write_all(int fd, std::string_view bytes, const FileOps &ops = system_file_ops());

// ops.open, resuming after an interruption: the descriptor, or -1 with errno
// set.
int open_resumed(const FileOps &ops, int folder, const char *name, int flags, mode_t mode = 0);

// Whether a close(2) that returned result with errno error failed: an
// interrupted close has released the descriptor on this system all the same
// and is no failure.
bool close_failed(int result, int error) noexcept;

} // namespace files
