#include "files/input_file.h"

#include "files/file_error.h"
#include "files/io.h"
#include "files/standard_streams.h"
#include "files/system_error_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sys/stat.h>

namespace files {

namespace {

const std::string standard_input_name = "стандартный ввод";

} // namespace

InputFile::InputFile(const std::string &path)
    : name_(path == "-" ? standard_input_name : path)
{
    if (path == "-") {
        if (standard_stream_was_closed(STDIN_FILENO))
            throw FileError(name_, "закрыт: таблицу читать неоткуда");
        return;
    }
    owned_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!owned_.is_open())
        throw FileError(name_, "не удаётся открыть: " + system_error_text(errno));
    struct stat status { };
    if (::fstat(owned_.get(), &status) == 0 && S_ISDIR(status.st_mode))
        throw FileError(name_, "не удаётся открыть: " + system_error_text(EISDIR));
    descriptor_ = owned_.get();
}

std::size_t InputFile::read(char *buffer, std::size_t size)
{
    const ssize_t count = read_some(descriptor_, buffer, size);
    if (count < 0)
        throw FileError(name_, "ошибка чтения: " + system_error_text(errno));
    return static_cast<std::size_t>(count);
}

} // namespace files
