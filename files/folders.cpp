#include "files/folders.h"

#include "files/file_failure.h"

#include <cerrno>
#include <sys/stat.h>

namespace files {

std::string folder_of(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void make_folders(const std::string &folder, mode_t mode)
{
    // Each "/" after the first character ends a folder on the way; the
    // folder itself is the last.
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = folder.substr(0, end);
        if (!part.empty() && part.back() != '/') {
            if (::mkdir(part.c_str(), mode) == 0) {
                // Exactly the mode asked for, whatever the creation mask.
                ::chmod(part.c_str(), mode);
            } else if (errno != EEXIST) {
                throw FileFailure(FileStep::make_folder, errno, part);
            } else {
                struct stat status { };
                if (::stat(part.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
                    throw FileFailure(FileStep::make_folder, ENOTDIR, part);
            }
        }
        if (end == std::string::npos)
            break;
    }
}

} // namespace files
