#pragma once

#include <string>
#include <string_view>

namespace calc {

// The text the standard error box shows for an error message (UTF-8): the
// message with "." appended, unless it already ends with "." or a character
// that sorts before it.
std::string error_box_text(std::string_view message);

} // namespace calc
