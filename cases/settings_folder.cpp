#include "cases/settings_folder.h"

#include "files/own_file.h"

#include <cstdlib>

namespace cases {

std::string settings_folder()
{
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/kalventa";
    const char *home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/kalventa";
}

std::optional<files::InputFile> open_settings_file(const std::string &path)
{
    return files::open_own_file(path);
}

} // namespace cases
