#include "case_register/register_error.h"

#include "tables/quoted.h"

namespace case_register {

std::string quoted(std::string_view text)
{
    return tables::quoted(text);
}

} // namespace case_register
