#include "files/standard_streams.h"

#include "files/system_error_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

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

void tell(std::string_view program, std::string_view message)
{
    // One write, so that the line is not broken by another's.
    std::string line;
    line.reserve(program.size() + message.size() + 3);
    line.append(program).append(": ").append(message).append("\n");
    std::fputs(line.c_str(), stderr);
}

bool answer_written(std::string_view program)
{
    if (standard_stream_was_closed(STDOUT_FILENO)) {
        tell(program, "стандартный вывод: закрыт: ответ писать некуда");
        return false;
    }
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return true;
    tell(program, "стандартный вывод: ошибка записи: " + system_error_text(errno));
    return false;
}

} // namespace files
