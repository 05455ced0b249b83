#include "files/file_ops.h"

#include "files/io.h"
#include "files/io_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sys/stat.h>

namespace files {

FileOps::FileOps()
    : open([](int folder, const char *name, int flags, mode_t mode) {
        return ::openat(folder, name, flags, mode);
    })
    , write([](int fd, const void *data, std::size_t size) { return ::write(fd, data, size); })
    , sync([](int fd) { return ::fsync(fd); })
    , close([](int fd) { return ::close(fd); })
    , rename([](int folder, const char *from, const char *to, unsigned flags) {
        return ::renameat2(folder, from, folder, to, flags);
    })
    , truncate([](int fd, off_t length) { return ::ftruncate(fd, length); })
{
}

const FileOps &system_file_ops()
{
    static const FileOps ops;
    return ops;
}

Descriptor open_file(const FileOps &ops, const char *path, int flags, mode_t mode)
{
    Descriptor file(open_resumed(ops, AT_FDCWD, path, flags, mode));
    if (!file.is_open())
        throw_io_error(errno, IoCall::on_name);
    return file;
}

Descriptor open_regular_file(const FileOps &ops, const char *path, int flags, mode_t mode)
{
    Descriptor file;
    try {
        file = open_file(ops, path, flags | O_NONBLOCK, mode);
    } catch (const IoError &failure) {
        // Opening a FIFO for writing without a reader, or a socket, fails so
        // when it does not block.
        if (failure.code() == io_error_code(ENXIO, IoCall::on_name))
            throw IoError(IoError::access_denied);
        throw;
    }
    struct stat status { };
    if (::fstat(file.get(), &status) < 0)
        throw_io_error(errno);
    if (!S_ISREG(status.st_mode))
        throw_io_error(EACCES);
    const int file_flags = ::fcntl(file.get(), F_GETFL);
    if (file_flags < 0 || ::fcntl(file.get(), F_SETFL, file_flags & ~O_NONBLOCK) < 0)
        throw_io_error(errno);
    return file;
}

void check_file_name(std::string_view name)
{
    if (name.find('\0') != std::string_view::npos)
        throw IoError(IoError::invalid_filename);
}

} // namespace files
