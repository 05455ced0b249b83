#pragma once

#include "files/input_file.h"

#include <optional>
#include <string>

namespace files {

// A file of the user's own settings, opened for reading.
//
// Settings steer what the program computes and flags, so they are read only
// from what the user owns (or the system: root): the name is followed as the
// system opens it, one part at a time through open folders, and every
// folder on the way, every symbolic link and the file itself must belong to
// the user running the program or to root. A link, a folder or a file that
// another user planted, in a shared folder or a folder others may write
// into, is refused, naming it: a write there is refused already
// (write_place.h), and reading through it would take another user's
// settings for the user's own. The file must be a regular one, and opening
// it never waits.
//
// Nothing when there is no such file (a part of the path missing, or a
// file where the path needs a folder). Throws
// FileError naming the file, link or folder refused, or the system's
// reason the file cannot be opened.
std::optional<InputFile> open_own_file(const std::string &path);

} // namespace files
