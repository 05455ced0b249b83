#include "files/file_ops.h"

#include "files/io_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace files {

FileOps::FileOps()
    : open([](const char *path, int flags, mode_t mode) { return ::open(path, flags, mode); })
    , write([](int fd, const void *data, std::size_t size) { return ::write(fd, data, size); })
    , sync([](int fd) { return ::fsync(fd); })
    , close([](int fd) { return ::close(fd); })
    , rename([](const char *from, const char *to) { return std::rename(from, to); })
    , truncate([](int fd, off_t length) { return ::ftruncate(fd, length); })
{
}

void write_all(const FileOps &ops, int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ops.write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw_io_error(errno);
        }
        // A regular file that takes nothing has no room left.
        if (written == 0)
            throw_io_error(ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

int open_file(const FileOps &ops, const char *path, int flags, mode_t mode)
{
    for (;;) {
        const int fd = ops.open(path, flags, mode);
        if (fd >= 0)
            return fd;
        if (errno != EINTR)
            throw_io_error(errno, IoCall::on_name);
    }
}

int open_regular_file(const FileOps &ops, const char *path, int flags, mode_t mode)
{
    int fd = -1;
    try {
        fd = open_file(ops, path, flags | O_NONBLOCK, mode);
    } catch (const IoError &failure) {
        // Opening a FIFO for writing without a reader, or a socket, fails so
        // when it does not block.
        if (failure.code() == io_error_code(ENXIO, IoCall::on_name))
            throw IoError(IoError::access_denied);
        throw;
    }
    struct stat status { };
    int error = 0;
    if (::fstat(fd, &status) < 0)
        error = errno;
    else if (!S_ISREG(status.st_mode))
        error = EACCES;
    else {
        const int file_flags = ::fcntl(fd, F_GETFL);
        if (file_flags < 0 || ::fcntl(fd, F_SETFL, file_flags & ~O_NONBLOCK) < 0)
            error = errno;
    }
    if (error != 0) {
        ::close(fd);
        throw_io_error(error);
    }
    return fd;
}

void check_file_name(std::string_view name)
{
    if (name.find('\0') != std::string_view::npos)
        throw IoError(IoError::invalid_filename);
}

} // namespace files
