#pragma once

#include <stdexcept>

namespace kit {

// A print that could not be made; what() is the exact message for the
// standard error box.
class PrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The messages of a failed print.
namespace print_messages {
inline constexpr const char *no_default_printer = "There is no default printer currently selected";
inline constexpr const char *printer_not_valid = "Printer selected is not valid";
inline constexpr const char *printing_in_progress = "Printing in progress";
inline constexpr const char *print_service_silent = "The print service does not answer";
} // namespace print_messages

} // namespace kit
