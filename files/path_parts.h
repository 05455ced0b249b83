#pragma once

#include <deque>
#include <string>
#include <string_view>

// What the file layer's walks along a path share (write_place.h, own_file.h):
// a path taken apart and put together again, and a link's text.
namespace files::path_parts {

// The parts of a path between its slashes, empty ones left out.
std::deque<std::string> parts_of(std::string_view path);

// The path of a folder and a name in it. The folders walked are real ones
// (no link among them), so ".." takes back the last of them.
std::string joined(const std::string &folder, const std::string &part);

// The text of the link open at `link` (O_PATH | O_NOFOLLOW). Throws
// FileFailure (follow_link, naming path) when it cannot be read or is empty.
std::string link_text(int link, const std::string &path);

// As many links in a row as the system follows.
inline constexpr int max_links = 40;

} // namespace files::path_parts
