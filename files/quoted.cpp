#include "files/quoted.h"

#include "calc/number_text.h"

namespace files {

std::string quoted(std::string_view text)
{
    return "«" + calc::quoted_in_message(text) + "»";
}

} // namespace files
