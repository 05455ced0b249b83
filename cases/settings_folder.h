#pragma once

#include <string>

namespace cases {

// The folder of the program's settings, where the files that outlive a run
// are kept (the sector's references, the rate sets, the settings):
// "$XDG_CONFIG_HOME/kalventa", or "~/.config/kalventa" when XDG_CONFIG_HOME
// is not set or not an absolute path.
std::string settings_folder();

} // namespace cases
