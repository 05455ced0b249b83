#pragma once

#include <string>

namespace cases {

// The folder of the program's settings, where the files that outlive a run
// are kept (the sector's references, the rate sets, the settings):
// "$XDG_CONFIG_HOME/kalventa", or "~/.config/kalventa" when XDG_CONFIG_HOME
// is not set or not an absolute path.
std::string settings_folder();

// Whether a settings file is missing: no file of that name, or no folder on
// the way to it (a file in a folder's place included). Such a file holds
// no settings; any other file is read, and refused when it cannot be.
bool settings_file_missing(const std::string &path);

} // namespace cases
