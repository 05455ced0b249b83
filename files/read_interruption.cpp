#include "files/read_interruption.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>

namespace files {

namespace {

// How long a wait lasts between looks at the flag, when there is no
// descriptor to wake it.
constexpr int flag_look_ms = 50;

} // namespace

ReadInterruption::ReadInterruption() noexcept
    : wakeup_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

void ReadInterruption::interrupt() noexcept
{
    interrupted_ = true;
    if (wakeup_.is_open()) {
        const std::uint64_t one = 1;
        static_cast<void>(::write(wakeup_.get(), &one, sizeof one));
    }
}

bool ReadInterruption::wait_readable(int fd) const noexcept
{
    for (;;) {
        if (interrupted_.load())
            return false;
        pollfd watched[2] = {{fd, POLLIN, 0}, {wakeup_.get(), POLLIN, 0}};
        const nfds_t count = wakeup_.is_open() ? 2 : 1;
        const int ready = ::poll(watched, count, wakeup_.is_open() ? -1 : flag_look_ms);
        if (ready < 0 && errno != EINTR)
            return true;
        if (interrupted_.load())
            return false;
        if (ready > 0 && watched[0].revents != 0)
            return true;
    }
}

} // namespace files
