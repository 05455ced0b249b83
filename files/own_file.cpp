#include "files/own_file.h"

#include "files/file_error.h"
#include "files/file_failure.h"
#include "files/path_parts.h"
#include "files/quoted.h"
#include "files/system_error_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>

namespace files {

namespace {

using path_parts::joined;

// The owners whose files are the user's own settings: the user, and root,
// who owns the folders above a home folder.
bool trusted_owner(uid_t owner)
{
    return owner == ::geteuid() || owner == 0;
}

std::string whose_text(const struct stat &status, const std::string &path)
{
    const char *kind = S_ISLNK(status.st_mode) ? "ссылка " : S_ISDIR(status.st_mode) ? "папка " : "файл ";
    return std::string("не удаётся прочитать настройки: ") + kind + quoted(path)
        + " принадлежит другому пользователю, а настройки программа читает только из своих файлов и папок";
}

struct stat status_of(int fd, const std::string &name, const std::string &path)
{
    struct stat status { };
    if (::fstat(fd, &status) < 0)
        throw FileError(name, "не удаётся открыть: " + system_error_text(errno) + " (" + quoted(path) + ")");
    return status;
}

} // namespace

std::optional<InputFile> open_own_file(const std::string &name)
{
    if (name.empty())
        return std::nullopt;
    std::deque<std::string> pending = path_parts::parts_of(name);
    std::string shown = name.front() == '/' ? "/" : ".";
    Descriptor folder(::open(shown.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.is_open())
        throw FileError(name, "не удаётся открыть: " + system_error_text(errno));
    if (const struct stat start = status_of(folder.get(), name, shown); !trusted_owner(start.st_uid))
        throw FileError(name, whose_text(start, shown));
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        const std::string path = joined(shown, part);
        Descriptor entry(::openat(folder.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!entry.is_open()) {
            if (errno == ENOENT || errno == ENOTDIR)
                return std::nullopt;
            if (errno == ENAMETOOLONG)
                throw FileError(name, "не удаётся открыть: " + name_too_long_text(name));
            throw FileError(name, "не удаётся открыть " + quoted(path) + ": " + system_error_text(errno));
        }
        const struct stat status = status_of(entry.get(), name, path);
        if (!trusted_owner(status.st_uid))
            throw FileError(name, whose_text(status, path));
        if (S_ISLNK(status.st_mode)) {
            if (++links > path_parts::max_links)
                throw FileError(name, "не удаётся открыть: " + system_error_text(ELOOP));
            std::string target;
            try {
                target = path_parts::link_text(entry.get(), path);
            } catch (const FileFailure &failure) {
                throw FileError(name, "не удаётся открыть: " + system_error_text(failure.error()));
            }
            const std::deque<std::string> target_parts = path_parts::parts_of(target);
            pending.insert(pending.begin(), target_parts.begin(), target_parts.end());
            if (target.front() == '/') {
                shown.assign(1, '/');
                folder.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!folder.is_open())
                    throw FileError(name, "не удаётся открыть: " + system_error_text(errno));
            }
            continue;
        }
        if (!pending.empty()) {
            // A file in a folder's place: no folder of that name either.
            if (!S_ISDIR(status.st_mode))
                return std::nullopt;
            folder = std::move(entry);
            shown = path;
            continue;
        }
        if (S_ISDIR(status.st_mode))
            throw FileError(name, "не удаётся открыть: " + system_error_text(EISDIR));
        if (!S_ISREG(status.st_mode))
            throw FileError(name, "это не обычный файл, а устройство, канал или сокет");
        // The entry checked, opened for reading; the same file, not one put
        // in its place meanwhile.
        Descriptor file(::openat(folder.get(), part.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file.is_open())
            throw FileError(name, "не удаётся открыть: " + system_error_text(errno));
        const struct stat opened = status_of(file.get(), name, path);
        if (opened.st_dev != status.st_dev || opened.st_ino != status.st_ino)
            throw FileError(name, "файл заменили, пока его открывали");
        return InputFile(std::move(file), name);
    }
    // The name ended in a folder ("/", ".", "a/..").
    throw FileError(name, "не удаётся открыть: " + system_error_text(EISDIR));
}

} // namespace files
