#include "files/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace files {

namespace {

bool closed_at_start[3] = {};

} // namespace

void hold_closed_standard_streams() noexcept
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        closed_at_start[fd] = true;
        // The lowest free number: this one, as those below are open.
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd)
            ::close(held);
    }
}

bool standard_stream_was_closed(int fd) noexcept
{
    return fd >= STDIN_FILENO && fd <= STDERR_FILENO && closed_at_start[fd];
}

} // namespace files
