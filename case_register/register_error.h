#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace case_register {

// What went wrong with the register, for a window that answers each
// differently (a busy register may be tried again).
enum class RegisterFault {
    // The register's address cannot be used: a password in it, an unknown
    // kind of address, no driver for its database.
    address,
    // The database cannot be reached or opened.
    connection,
    // The register was made by a newer program, or is no register at all.
    schema,
    // Another program holds the register longer than the wait allows.
    busy,
    // What was to be stored cannot be: a wrong taxpayer number or period.
    refused,
    // The database refused a statement, or its figures are damaged.
    failure,
};

// A fault of the register; what() is the message in Russian, as the error
// box and the command-line program show it.
class RegisterError : public std::runtime_error {
public:
    RegisterError(RegisterFault fault, const std::string &message)
        : std::runtime_error(message)
        , fault_(fault)
    {
    }

    RegisterFault fault() const noexcept { return fault_; }

private:
    RegisterFault fault_;
};

} // namespace case_register
