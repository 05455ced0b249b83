#pragma once

#include "files/atomic_file.h"
#include "files/byte_streams.h"
#include "files/descriptor.h"

#include <optional>
#include <string>
#include <sys/types.h>

namespace files {

// Where bytes are written: standard output, a file or a device. A file
// (new, or a regular file that is there) is written under a temporary name
// in its folder and takes its place only when commit() is called: until then
// an existing file of that name is untouched, and a run that fails leaves no
// trace of the new one. The new file keeps the old one's mode, and its owner
// and group where the program may set them. A device or a pipe (/dev/null, a
// FIFO) is written directly, and so is a name of a descriptor the program
// has open (/dev/stdout, /dev/fd/N, /proc/self/fd/N): through that
// descriptor, as standard output is.
//
// A name is followed as the system opens it (files/write_place.h): a link
// that another user planted in a shared folder, and another user's file
// there, are refused rather than written through; so are a link that leads
// to no file and a loop of links.
// The mode of a file that only its user may read: cases and settings, as the
// password file.
inline constexpr mode_t private_file_mode = 0600;

class OutputFile : public ByteSink {
public:
    // Empty path or "-": standard output. Throws FileError when the output
    // cannot be opened or its temporary file cannot be created.
    explicit OutputFile(const std::string &path, std::optional<mode_t> new_file_mode = std::nullopt);

    const std::string &name() const { return name_; }
    void write(const char *data, std::size_t size) override;
    // The temporary file while the output is written under one, for a
    // library that writes a file only by its name: commit() then puts what
    // was written there in place. Empty when the output is written directly.
    std::string temporary_path() const;
    // Makes the written bytes the file's content. Throws FileError.
    void commit();

private:
    void open_directly(const WritePlace &place);

    std::string name_;
    std::optional<AtomicFile> replacement_;
    Descriptor owned_;
    int descriptor_ = 1;
};

} // namespace files
