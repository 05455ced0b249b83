#include "calc/message_text.h"

namespace calc {

std::string error_box_text(std::string_view message)
{
    std::string text(message);
    // The last byte decides for the last character: a character beyond ASCII
    // ends in a continuation byte (0x80 or more), which sorts after '.' as the
    // character itself does.
    if (text.empty() || static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

} // namespace calc
