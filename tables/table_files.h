#pragma once

#include "tables/csv.h"

#include <string>

namespace tables {

// A file to read, or standard input for "-".
class InputFile : public ByteSource {
public:
    // Throws FileError when the file cannot be opened.
    explicit InputFile(const std::string &path);
    ~InputFile() override;
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    const std::string &name() const override { return name_; }
    std::size_t read(char *buffer, std::size_t size) override;

private:
    std::string name_;
    int descriptor_;
    bool owned_;
};

// Standard output, or a file that is written under a temporary name in its
// folder and takes its place only when commit() is called: until then an
// existing file of that name is untouched, and a run that fails leaves no
// trace of the new one. A device or a pipe (/dev/null, a FIFO) is written
// directly.
class OutputFile : public ByteSink {
public:
    // Empty path or "-": standard output. Throws FileError when the temporary
    // file cannot be created.
    explicit OutputFile(const std::string &path);
    ~OutputFile() override;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    const std::string &name() const { return name_; }
    // The temporary file's path, for a writer that writes a file by its
    // name (commit() then puts it in place); empty for standard output, a
    // device or a pipe.
    const std::string &temporary_path() const { return temporary_; }
    void write(const char *data, std::size_t size) override;
    // Makes the written bytes the file's content. Throws FileError.
    void commit();

private:
    void discard() noexcept;

    std::string name_;
    std::string target_;
    std::string temporary_;
    int descriptor_ = 1;
    bool device_ = false;
};

// The message for a failed system call, in Russian: "не найден", "нет доступа"...
std::string system_error_text(int error);

} // namespace tables
