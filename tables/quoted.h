#pragma once

#include <string>
#include <string_view>

namespace tables {

// A name or a text as the Russian messages quote it: «text».
std::string quoted(std::string_view text);

} // namespace tables
