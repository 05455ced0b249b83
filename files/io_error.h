#pragma once

#include <stdexcept>
#include <string>

namespace files {

// An I/O error of a file operation. The code is the program's I/O error code;
// what() is the message the standard error box shows for it.
class IoError : public std::runtime_error {
public:
    static constexpr int file_not_found = 2;
    static constexpr int invalid_filename = 3;
    static constexpr int too_many_open_files = 4;
    static constexpr int access_denied = 5;
    static constexpr int read_beyond_end = 100;
    static constexpr int disk_full = 101;
    static constexpr int file_not_open = 103;
    static constexpr int invalid_numeric_input = 106;

    explicit IoError(int code);

    int code() const noexcept { return code_; }

private:
    int code_;
};

// The message for an I/O error code: "File not found", ..., "I/O error 23".
std::string io_error_message(int code);

// Which kind of call failed: some errno values mean "bad name" only when the
// call was handed a file name (open, rename), and something else otherwise.
enum class IoCall { on_name, on_file };

// The I/O error code for an errno value.
int io_error_code(int errno_value, IoCall call = IoCall::on_file);

// Throws the IoError for an errno value.
[[noreturn]] void throw_io_error(int errno_value, IoCall call = IoCall::on_file);

class FileFailure;

// The I/O error of a failed file operation, as the windows report it.
IoError io_error_of(const FileFailure &failure);

} // namespace files
