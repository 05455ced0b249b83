#include "files/io.h"

#include <unistd.h>

#include <cerrno>

namespace files {

ssize_t read_some(int fd, void *buffer, std::size_t size) noexcept
{
    for (;;) {
        const ssize_t count = ::read(fd, buffer, size);
        if (count >= 0 || errno != EINTR)
            return count;
    }
}

int write_all(int fd, std::string_view bytes, const FileOps &ops)
{
    while (!bytes.empty()) {
        const ssize_t written = ops.write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A file that takes nothing has no room left.
        if (written == 0)
            return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int open_resumed(const FileOps &ops, int folder, const char *name, int flags, mode_t mode)
{
    for (;;) {
        const int fd = ops.open(folder, name, flags, mode);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

bool close_failed(int result, int error) noexcept
{
    return result < 0 && error != EINTR;
}

} // namespace files
