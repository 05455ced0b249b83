#include "tables/table_files.h"

#include "files/file_failure.h"
#include "files/io.h"
#include "files/standard_streams.h"
#include "files/system_error_text.h"
#include "files/write_place.h"
#include "tables/quoted.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sys/stat.h>

namespace tables {

namespace {

const std::string standard_input_name = "стандартный ввод";
const std::string standard_output_name = "стандартный вывод";

} // namespace

FileError file_error(const std::string &name, const files::FileFailure &failure)
{
    const std::string reason = files::system_error_text(failure.error());
    switch (failure.step()) {
    case files::FileStep::open:
        return FileError(name, "не удаётся открыть для записи: " + reason);
    case files::FileStep::create:
        return FileError(name, "не удаётся создать файл в папке " + quoted(failure.path()) + ": " + reason);
    case files::FileStep::read:
        return FileError(name, "ошибка чтения: " + reason);
    case files::FileStep::write:
    case files::FileStep::sync:
    case files::FileStep::close:
    case files::FileStep::truncate:
        return FileError(name, "ошибка записи: " + reason);
    case files::FileStep::rename:
        return FileError(name, "не удаётся заменить файл: " + reason);
    case files::FileStep::follow_link:
        if (failure.error() == EACCES)
            return FileError(name,
                "не удаётся записать: ссылка " + quoted(failure.path())
                    + " лежит в общей папке и принадлежит другому пользователю, а по таким ссылкам программа"
                      " не пишет");
        return FileError(name, "не удаётся записать: " + reason);
    case files::FileStep::foreign_file:
        return FileError(name,
            "не удаётся записать: файл " + quoted(failure.path())
                + " лежит в общей папке и принадлежит другому пользователю, а такие файлы программа не "
                  "заменяет");
    }
    return FileError(name, reason);
}

// -------------------------------------------------------------------- input --

InputFile::InputFile(const std::string &path)
    : name_(path == "-" ? standard_input_name : path)
{
    if (path == "-") {
        if (files::standard_stream_was_closed(STDIN_FILENO))
            throw FileError(name_, "закрыт: таблицу читать неоткуда");
        return;
    }
    owned_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!owned_.is_open())
        throw FileError(name_, "не удаётся открыть: " + files::system_error_text(errno));
    struct stat status { };
    if (::fstat(owned_.get(), &status) == 0 && S_ISDIR(status.st_mode))
        throw FileError(name_, "не удаётся открыть: " + files::system_error_text(EISDIR));
    descriptor_ = owned_.get();
}

std::size_t InputFile::read(char *buffer, std::size_t size)
{
    const ssize_t count = files::read_some(descriptor_, buffer, size);
    if (count < 0)
        throw FileError(name_, "ошибка чтения: " + files::system_error_text(errno));
    return static_cast<std::size_t>(count);
}

// ------------------------------------------------------------------- output --

OutputFile::OutputFile(const std::string &path)
    : name_(path.empty() || path == "-" ? standard_output_name : path)
{
    if (path.empty() || path == "-") {
        if (files::standard_stream_was_closed(STDOUT_FILENO))
            throw FileError(name_, "закрыт: результат писать некуда");
        return;
    }
    try {
        const files::WritePlace place = files::WritePlace::of(path);
        if (place.descriptor() >= 0) {
            descriptor_ = place.descriptor();
            if (files::standard_stream_was_closed(descriptor_))
                throw FileError(name_, "закрыт: результат писать некуда");
            const int flags = ::fcntl(descriptor_, F_GETFL);
            if (flags < 0)
                throw files::FileFailure(files::FileStep::open, errno, path);
            if ((flags & O_ACCMODE) == O_RDONLY)
                throw FileError(name_,
                    "не удаётся записать: дескриптор " + std::to_string(descriptor_)
                        + " открыт только для чтения");
        } else if (place.dangling_link()) {
            throw FileError(name_,
                "не удаётся записать: ссылка ведёт на файл " + quoted(place.path())
                    + ", которого нет, а по такой ссылке программа файл не создаёт");
        } else if (place.status() && S_ISDIR(place.status()->st_mode)) {
            throw FileError(name_, "не удаётся записать: " + files::system_error_text(EISDIR));
        } else if (place.status() && !S_ISREG(place.status()->st_mode)) {
            open_directly(place);
        } else {
            replacement_.emplace(place);
        }
    } catch (const files::FileFailure &failure) {
        throw file_error(name_, failure);
    }
}

// A device or a pipe (/dev/null, a FIFO) is written as it is: it cannot be
// replaced, and holds no old content to keep.
void OutputFile::open_directly(const files::WritePlace &place)
{
    owned_.reset(
        ::openat(place.folder(), place.file_name().c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (!owned_.is_open())
        throw files::FileFailure(files::FileStep::open, errno, place.path());
    descriptor_ = owned_.get();
}

std::string OutputFile::temporary_path() const
{
    return replacement_ ? replacement_->temporary_path() : std::string();
}

void OutputFile::write(const char *data, std::size_t size)
{
    try {
        if (replacement_) {
            replacement_->write(std::string_view(data, size));
        } else if (const int error = files::write_all(descriptor_, std::string_view(data, size))) {
            throw files::FileFailure(files::FileStep::write, error, name_);
        }
    } catch (const files::FileFailure &failure) {
        throw file_error(name_, failure);
    }
}

void OutputFile::commit()
{
    try {
        if (replacement_) {
            replacement_->commit();
        } else if (owned_.is_open()) {
            const int result = owned_.close();
            if (files::close_failed(result, errno))
                throw files::FileFailure(files::FileStep::close, errno, name_);
        }
    } catch (const files::FileFailure &failure) {
        throw file_error(name_, failure);
    }
}

} // namespace tables
