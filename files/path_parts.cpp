#include "files/path_parts.h"

#include "files/file_failure.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace files::path_parts {

std::deque<std::string> parts_of(std::string_view path)
{
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start)
            parts.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

std::string joined(const std::string &folder, const std::string &part)
{
    if (part == ".")
        return folder.empty() ? "." : folder;
    if (part == ".." && !folder.empty() && folder != "/" && folder != ".") {
        const std::size_t slash = folder.rfind('/');
        const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
        if (last != "..") {
            if (slash == std::string::npos)
                return ".";
            return slash == 0 ? "/" : folder.substr(0, slash);
        }
    }
    if (folder.empty() || folder == ".")
        return part;
    std::string path = folder;
    if (folder != "/")
        path += '/';
    return path += part;
}

std::string link_text(int link, const std::string &path)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(link, "", target.data(), target.size());
    if (length < 0)
        throw FileFailure(FileStep::follow_link, errno, path);
    if (length == 0)
        throw FileFailure(FileStep::follow_link, ENOENT, path);
    if (static_cast<std::size_t>(length) == target.size())
        throw FileFailure(FileStep::follow_link, ENAMETOOLONG, path);
    target.resize(static_cast<std::size_t>(length));
    return target;
}

} // namespace files::path_parts
