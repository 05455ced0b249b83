#pragma once

namespace files {

// An open file descriptor and its ownership: the descriptor is closed when
// its owner goes, without a word about a failing close (close() says so).
// Moving hands the descriptor over.
class Descriptor {
public:
    Descriptor() noexcept = default;
    explicit Descriptor(int fd) noexcept
        : fd_(fd)
    {
    }
    ~Descriptor();
    Descriptor(Descriptor &&other) noexcept;
    Descriptor &operator=(Descriptor &&other) noexcept;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const noexcept { return fd_; }
    bool is_open() const noexcept { return fd_ >= 0; }

    // Gives the descriptor up without closing it.
    int release() noexcept;
    // Closes the descriptor held, if any, and holds fd instead.
    void reset(int fd = -1) noexcept;
    // Closes the descriptor now and returns what close(2) returned (errno
    // tells a failure); the descriptor is given up either way, as close(2)
    // leaves it on Linux even when interrupted.
    int close() noexcept;

private:
    int fd_ = -1;
};

} // namespace files
