#include "cases/settings_folder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace cases {

std::string settings_folder()
{
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/kalventa";
    const char *home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/kalventa";
}

bool settings_file_missing(const std::string &path)
{
    struct stat status { };
    return ::stat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

} // namespace cases
