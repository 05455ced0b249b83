#pragma once

#include <string>
#include <string_view>

namespace files {

// A name or a text as the Russian messages quote it: «text», with what would
// not show (control and invisible characters, bytes that are not UTF-8)
// written as escapes, as calc::quoted_in_message writes them.
std::string quoted(std::string_view text);

} // namespace files
