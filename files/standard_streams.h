#pragma once

#include <string_view>

namespace files {

// Standard input, output and error that a program was started without
// (closed by its caller, as with "<&-" or ">&-") are opened on /dev/null at
// its start, so that no file the program opens takes their numbers and is
// read or written as one of them by mistake. The program asks which were
// closed before it reads or writes them.
void hold_closed_standard_streams() noexcept;

// Whether descriptor 0, 1 or 2 was closed when hold_closed_standard_streams()
// was called.
bool standard_stream_was_closed(int fd) noexcept;

// Says "program: message" on standard error, as command-line programs do.
void tell(std::string_view program, std::string_view message);

// Whether a program's answer on standard output (its help, its version)
// was written whole: standard output was open and flushed without an
// error. When not, tells why on standard error.
bool answer_written(std::string_view program);

} // namespace files
