#pragma once

#include "files/byte_streams.h"
#include "files/descriptor.h"

#include <string>

namespace files {

// A file to read, or standard input for "-".
class InputFile : public ByteSource {
public:
    // Throws FileError when the file cannot be opened, and for standard
    // input that the program was started without.
    explicit InputFile(const std::string &path);

    const std::string &name() const override { return name_; }
    std::size_t read(char *buffer, std::size_t size) override;

private:
    std::string name_;
    Descriptor owned_;
    int descriptor_ = 0;
};

} // namespace files
