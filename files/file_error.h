#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace files {

class FileFailure;

// A fault that ends the work with a file: an input that cannot be read or is
// no table or case, an output that cannot be written. The message, in
// Russian, names the file and, where it belongs to one, the line:
// "firms.csv, строка 3: ...", "out.csv: ошибка записи: на диске нет места".
class FileError : public std::runtime_error {
public:
    FileError(const std::string &file, std::size_t line, const std::string &reason);
    FileError(const std::string &file, const std::string &reason);
};

// The error of the file `name` for a failed file operation, in Russian:
// what was being done and the system's reason. A name longer than the file
// system allows (ENAMETOOLONG) is said to be so, whatever the step.
FileError file_error(const std::string &name, const FileFailure &failure);

// Why a path is refused as too long: a part of it longer than a file name may
// be (255 bytes), or the whole path longer than the system takes.
std::string name_too_long_text(const std::string &path);

} // namespace files
