#include "files/write_place.h"

#include "files/file_failure.h"
#include "files/path_parts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <string_view>
#include <utility>

namespace files {

namespace {

using path_parts::joined;
using path_parts::link_text;
using path_parts::max_links;
using path_parts::parts_of;

// The folder a file would be made in, for a message about a folder on the
// way: the folder walked so far with the parts still to come but the last.
std::string folder_to_come(std::string folder, const std::string &part, const std::deque<std::string> &rest)
{
    if (rest.empty())
        return folder.empty() ? "." : folder;
    folder = joined(folder, part);
    for (std::size_t i = 0; i + 1 < rest.size(); ++i)
        folder = joined(folder, rest[i]);
    return folder;
}

Descriptor open_folder(const char *path)
{
    Descriptor folder(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.is_open())
        throw FileFailure(FileStep::create, errno, path);
    return folder;
}

struct stat status_of(int fd, const std::string &path)
{
    struct stat status { };
    if (::fstat(fd, &status) < 0)
        throw FileFailure(FileStep::open, errno, path);
    return status;
}

// A folder that anyone may add files to, where only a file's owner may take
// them away (the sticky bit): /tmp, /var/tmp, /dev/shm.
bool is_shared(const struct stat &folder)
{
    return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
}

// Whether an entry that owner owns may be trusted in the folder: anywhere
// but in a shared folder, and there only the process's own and the folder
// owner's.
bool trusted_in(const struct stat &folder, uid_t owner)
{
    return !is_shared(folder) || owner == ::geteuid() || owner == folder.st_uid;
}

// The number of a descriptor, for a name of digits alone.
std::optional<int> descriptor_number(const std::string &part)
{
    if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(part);
}

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the folder lists this process's open descriptors (/proc/self/fd,
// or its thread's).
bool lists_own_descriptors(int folder)
{
    struct stat status { };
    if (::fstat(folder, &status) < 0)
        return false;
    for (const char *path : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat own { };
        if (::stat(path, &own) == 0 && same_file(status, own))
            return true;
    }
    return false;
}

} // namespace

std::string WritePlace::path() const
{
    return folder_path_ == "." ? file_name_ : joined(folder_path_, file_name_);
}

WritePlace WritePlace::of(const std::string &name)
{
    WritePlace place;
    place.name_ = name;
    if (name.empty())
        throw FileFailure(FileStep::open, ENOENT, name);
    // A name ending in "/" names a folder.
    bool names_folder = name.back() == '/';
    std::deque<std::string> pending = parts_of(name);
    std::string shown = name.front() == '/' ? "/" : ".";
    Descriptor folder = open_folder(shown.c_str());
    if (pending.empty())
        pending.emplace_back(".");
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        const bool last = pending.empty();
        if (last) {
            if (const std::optional<int> number = descriptor_number(part)) {
                if (lists_own_descriptors(folder.get())) {
                    place.descriptor_ = *number;
                    place.folder_ = std::move(folder);
                    place.folder_path_ = shown;
                    place.file_name_ = part;
                    return place;
                }
            }
        }
        Descriptor entry(::openat(folder.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!entry.is_open()) {
            const int error = errno;
            if (error == ENOENT && last && !names_folder) {
                place.folder_ = std::move(folder);
                place.folder_path_ = shown;
                place.file_name_ = part;
                return place;
            }
            if (error == ENOENT && last)
                throw FileFailure(FileStep::open, EISDIR, name);
            // A folder on the way that is missing or cannot be searched.
            throw FileFailure(FileStep::create, error, folder_to_come(shown, part, pending));
        }
        const struct stat status = status_of(entry.get(), joined(shown, part));
        if (S_ISLNK(status.st_mode)) {
            if (++links > max_links)
                throw FileFailure(FileStep::follow_link, ELOOP, name);
            if (!trusted_in(status_of(folder.get(), shown), status.st_uid))
                throw FileFailure(FileStep::follow_link, EACCES, joined(shown, part));
            const std::string target = link_text(entry.get(), joined(shown, part));
            std::deque<std::string> target_parts = parts_of(target);
            if (last && target.back() == '/')
                names_folder = true;
            pending.insert(pending.begin(), target_parts.begin(), target_parts.end());
            if (target.front() == '/') {
                shown.assign(1, '/');
                folder = open_folder("/");
            }
            if (pending.empty())
                pending.emplace_back(".");
            place.through_link_ = true;
            continue;
        }
        if (!last) {
            if (!S_ISDIR(status.st_mode))
                throw FileFailure(FileStep::create, ENOTDIR, folder_to_come(shown, part, pending));
            folder = std::move(entry);
            shown = joined(shown, part);
            continue;
        }
        if (names_folder && !S_ISDIR(status.st_mode))
            throw FileFailure(FileStep::open, ENOTDIR, name);
        if ((S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode))
            && !trusted_in(status_of(folder.get(), shown), status.st_uid))
            throw FileFailure(FileStep::foreign_file, EACCES, joined(shown, part));
        place.status_ = status;
        place.folder_ = std::move(folder);
        place.folder_path_ = shown;
        place.file_name_ = part;
    }
    return place;
}

} // namespace files
