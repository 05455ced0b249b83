#include "tables/quoted.h"

namespace tables {

std::string quoted(std::string_view text)
{
    return "«" + std::string(text) + "»";
}

} // namespace tables
