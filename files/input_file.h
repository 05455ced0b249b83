#pragma once

#include "files/byte_streams.h"
#include "files/descriptor.h"
#include "files/read_interruption.h"

#include <optional>
#include <string>
#include <sys/stat.h>

namespace files {

// A file to read, or standard input for "-".
//
// Opening never waits: a FIFO without a writer opens at once, and a read of
// a FIFO or a device waits for its bytes, as long as they take to come,
// unless the ReadInterruption given ends the wait (ReadInterrupted).
class InputFile : public ByteSource {
public:
    // Throws FileError when the file cannot be opened, and for standard
    // input that the program was started without.
    explicit InputFile(const std::string &path, const ReadInterruption *interruption = nullptr);
    // A file already open for reading, named `name` in messages.
    InputFile(Descriptor file, std::string name, const ReadInterruption *interruption = nullptr);

    const std::string &name() const override { return name_; }
    std::size_t read(char *buffer, std::size_t size) override;

    // The file as it was when opened: its size, its time of change.
    const struct stat &status() const { return status_; }
    // Throws FileError when a regular file changed since it was opened (its
    // size or its time of change differ), or `path` now leads to another
    // file: what was read may be part old, part new.
    void check_unchanged(const std::string &path) const;

private:
    void take(Descriptor file);

    std::string name_;
    Descriptor owned_;
    int descriptor_ = 0;
    // A pipe or a device: each read waits for bytes first.
    bool waits_ = false;
    struct stat status_ { };
    const ReadInterruption *interruption_ = nullptr;
};

} // namespace files
