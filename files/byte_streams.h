#pragma once

#include <cstddef>
#include <limits>
#include <string>

namespace files {

// Where bytes come from: a file, standard input, or memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The name that messages give the source ("firms.csv", "стандартный ввод").
    virtual const std::string &name() const = 0;
    // Up to size bytes; 0 at the end. Throws FileError.
    virtual std::size_t read(char *buffer, std::size_t size) = 0;
};

// Where bytes go.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all size bytes. Throws FileError.
    virtual void write(const char *data, std::size_t size) = 0;
};

// Bytes held in memory, read as a source: at most `chunk` bytes a read (all
// that is asked for by default), as a pipe hands over a part at a time.
class MemorySource : public ByteSource {
public:
    MemorySource(
        std::string name, std::string bytes, std::size_t chunk = std::numeric_limits<std::size_t>::max());

    const std::string &name() const override { return name_; }
    std::size_t read(char *buffer, std::size_t size) override;

private:
    std::string name_;
    std::string bytes_;
    std::size_t chunk_;
    std::size_t offset_ = 0;
};

// What is written, kept in memory.
class MemorySink : public ByteSink {
public:
    void write(const char *data, std::size_t size) override { bytes.append(data, size); }

    std::string bytes;
};

} // namespace files
