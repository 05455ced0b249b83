#include "files/output_file.h"

#include "files/file_error.h"
#include "files/file_failure.h"
#include "files/io.h"
#include "files/quoted.h"
#include "files/standard_streams.h"
#include "files/system_error_text.h"
#include "files/write_place.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sys/stat.h>

namespace files {

namespace {

const std::string standard_output_name = "стандартный вывод";

} // namespace

OutputFile::OutputFile(const std::string &path, std::optional<mode_t> new_file_mode)
    : name_(path.empty() || path == "-" ? standard_output_name : path)
{
    if (path.empty() || path == "-") {
        if (standard_stream_was_closed(STDOUT_FILENO))
            throw FileError(name_, "закрыт: результат писать некуда");
        return;
    }
    try {
        const WritePlace place = WritePlace::of(path);
        if (place.descriptor() >= 0) {
            descriptor_ = place.descriptor();
            if (standard_stream_was_closed(descriptor_))
                throw FileError(name_, "закрыт: результат писать некуда");
            const int flags = ::fcntl(descriptor_, F_GETFL);
            if (flags < 0)
                throw FileFailure(FileStep::open, errno, path);
            if ((flags & O_ACCMODE) == O_RDONLY)
                throw FileError(name_,
                    "не удаётся записать: дескриптор " + std::to_string(descriptor_)
                        + " открыт только для чтения");
        } else if (place.dangling_link()) {
            throw FileError(name_,
                "не удаётся записать: ссылка ведёт на файл " + quoted(place.path())
                    + ", которого нет, а по такой ссылке программа файл не создаёт");
        } else if (place.status() && S_ISDIR(place.status()->st_mode)) {
            throw FileError(name_, "не удаётся записать: " + system_error_text(EISDIR));
        } else if (place.status() && !S_ISREG(place.status()->st_mode)) {
            open_directly(place);
        } else {
            replacement_.emplace(place, ReplaceOptions{.new_file_mode = new_file_mode});
        }
    } catch (const FileFailure &failure) {
        throw file_error(name_, failure);
    }
}

// A device or a pipe (/dev/null, a FIFO) is written as it is: it cannot be
// replaced, and holds no old content to keep.
void OutputFile::open_directly(const WritePlace &place)
{
    owned_.reset(
        ::openat(place.folder(), place.file_name().c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (!owned_.is_open())
        throw FileFailure(FileStep::open, errno, place.path());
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
        } else if (const int error = write_all(descriptor_, std::string_view(data, size))) {
            throw FileFailure(FileStep::write, error, name_);
        }
    } catch (const FileFailure &failure) {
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
            if (close_failed(result, errno))
                throw FileFailure(FileStep::close, errno, name_);
        }
    } catch (const FileFailure &failure) {
        throw file_error(name_, failure);
    }
}

} // namespace files
