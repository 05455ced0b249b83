#include "files/file_error.h"

#include "files/file_failure.h"
#include "files/quoted.h"
#include "files/system_error_text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string_view>

namespace files {

namespace {

// Whether a part of the path between its slashes is longer than a file name
// may be on Linux file systems.
bool has_part_beyond_name_limit(std::string_view path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash - start > NAME_MAX)
            return true;
        start = slash + 1;
    }
    return false;
}

} // namespace

std::string name_too_long_text(const std::string &path)
{
    if (has_part_beyond_name_limit(path))
        return "имя файла длиннее, чем допускает файловая система (" + std::to_string(NAME_MAX) + " байт)";
    return "путь к файлу длиннее, чем допускает система (" + std::to_string(PATH_MAX) + " байт)";
}

FileError::FileError(const std::string &file, std::size_t line, const std::string &reason)
    : std::runtime_error(file + ", строка " + std::to_string(line) + ": " + reason)
{
}

FileError::FileError(const std::string &file, const std::string &reason)
    : std::runtime_error(file + ": " + reason)
{
}

FileError file_error(const std::string &name, const FileFailure &failure)
{
    const std::string reason = system_error_text(failure.error());
    // Whatever the step, a name too long is the name's fault, not the
    // folder's.
    if (failure.error() == ENAMETOOLONG)
        return FileError(name, "не удаётся записать: " + name_too_long_text(name));
    switch (failure.step()) {
    case FileStep::open:
        return FileError(name, "не удаётся открыть для записи: " + reason);
    case FileStep::create:
        return FileError(name, "не удаётся создать файл в папке " + quoted(failure.path()) + ": " + reason);
    case FileStep::make_folder:
        return FileError(name, "не удаётся создать папку " + quoted(failure.path()) + ": " + reason);
    case FileStep::read:
        return FileError(name, "ошибка чтения: " + reason);
    case FileStep::write:
    case FileStep::sync:
    case FileStep::close:
    case FileStep::truncate:
        return FileError(name, "ошибка записи: " + reason);
    case FileStep::rename:
        return FileError(name, "не удаётся заменить файл: " + reason);
    case FileStep::follow_link:
        if (failure.error() == EACCES)
            return FileError(name,
                "не удаётся записать: ссылка " + quoted(failure.path())
                    + " лежит в общей папке и принадлежит другому пользователю, а по таким ссылкам программа"
                      " не пишет");
        return FileError(name, "не удаётся записать: " + reason);
    case FileStep::foreign_file:
        return FileError(name,
            "не удаётся записать: файл " + quoted(failure.path())
                + " лежит в общей папке и принадлежит другому пользователю, а такие файлы программа не "
                  "заменяет");
    }
    return FileError(name, reason);
}

} // namespace files
