#pragma once

#include "files/input_file.h"

#include <optional>
#include <string>

namespace cases {

// The folder of the program's settings, where the files that outlive a run
// are kept (the sector's references, the rate sets, the settings):
// "$XDG_CONFIG_HOME/kalventa", or "~/.config/kalventa" when XDG_CONFIG_HOME
// is not set or not an absolute path.
std::string settings_folder();

// A settings file opened for reading, or nothing when it is missing: no
// file of that name, or no folder on the way to it (a file in a folder's
// place included); such a file holds no settings. Settings are read only
// through the user's own folders, links and files (files/own_file.h).
// Throws files::FileError naming the file, or the folder or link of
// another user's that is refused.
std::optional<files::InputFile> open_settings_file(const std::string &path);

} // namespace cases
