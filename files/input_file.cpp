#include "files/input_file.h"

#include "files/file_error.h"
#include "files/io.h"
#include "files/standard_streams.h"
#include "files/system_error_text.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace files {

namespace {

const std::string standard_input_name = "стандартный ввод";

std::string open_failure_text(const std::string &path, int error)
{
    if (error == ENAMETOOLONG)
        return "не удаётся открыть: " + name_too_long_text(path);
    return "не удаётся открыть: " + system_error_text(error);
}

} // namespace

InputFile::InputFile(const std::string &path, const ReadInterruption *interruption)
    : name_(path == "-" ? standard_input_name : path)
    , interruption_(interruption)
{
    if (path == "-") {
        if (standard_stream_was_closed(STDIN_FILENO))
            throw FileError(name_, "закрыт: таблицу читать неоткуда");
        return;
    }
    // Without waiting for a FIFO's writer.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.is_open())
        throw FileError(name_, open_failure_text(path, errno));
    take(std::move(file));
}

InputFile::InputFile(Descriptor file, std::string name, const ReadInterruption *interruption)
    : name_(std::move(name))
    , interruption_(interruption)
{
    take(std::move(file));
}

void InputFile::take(Descriptor file)
{
    if (::fstat(file.get(), &status_) != 0)
        throw FileError(name_, "не удаётся открыть: " + system_error_text(errno));
    if (S_ISDIR(status_.st_mode))
        throw FileError(name_, "не удаётся открыть: " + system_error_text(EISDIR));
    waits_ = !S_ISREG(status_.st_mode);
    owned_ = std::move(file);
    descriptor_ = owned_.get();
}

std::size_t InputFile::read(char *buffer, std::size_t size)
{
    if (interruption_ != nullptr && interruption_->interrupted())
        throw ReadInterrupted();
    for (;;) {
        // A FIFO without a writer reads as its end, even before a writer
        // has come: its bytes, or its writer's going, are waited for first.
        if (waits_) {
            if (interruption_ == nullptr) {
                pollfd readable{descriptor_, POLLIN, 0};
                static_cast<void>(::poll(&readable, 1, -1));
            } else if (!interruption_->wait_readable(descriptor_)) {
                throw ReadInterrupted();
            }
        }
        const ssize_t count = read_some(descriptor_, buffer, size);
        if (count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EAGAIN || !waits_)
            throw FileError(name_, "ошибка чтения: " + system_error_text(errno));
    }
}

void InputFile::check_unchanged(const std::string &path) const
{
    if (!owned_.is_open() || !S_ISREG(status_.st_mode))
        return;
    struct stat now { };
    struct stat named { };
    const bool same = ::fstat(descriptor_, &now) == 0 && now.st_size == status_.st_size
        && now.st_mtim.tv_sec == status_.st_mtim.tv_sec && now.st_mtim.tv_nsec == status_.st_mtim.tv_nsec
        && ::stat(path.c_str(), &named) == 0 && named.st_dev == status_.st_dev
        && named.st_ino == status_.st_ino;
    if (!same)
        throw FileError(name_,
            "файл изменился, пока его читали (в него пишет или его заменила другая программа): прочитанное "
            "может быть частью старым, частью новым; откройте его снова, когда запись закончится");
}

} // namespace files
