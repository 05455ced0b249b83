#pragma once

#include "files/descriptor.h"

#include <atomic>
#include <exception>

namespace files {

// Lets one thread end another's wait for input: a read of a pipe or a device
// that waits for bytes (a FIFO without a writer, a writer that stalls) ends
// as soon as interrupt() is called, with ReadInterrupted. A read that has
// bytes at hand is not stopped.
class ReadInterruption {
public:
    ReadInterruption() noexcept;
    ReadInterruption(const ReadInterruption &) = delete;
    ReadInterruption &operator=(const ReadInterruption &) = delete;

    // From any thread, any number of times.
    void interrupt() noexcept;
    bool interrupted() const noexcept { return interrupted_.load(); }

    // Waits until the descriptor has bytes to read (or its end) or the
    // read is interrupted: false for an interruption, true otherwise (also
    // when the wait itself fails: the read then says why).
    bool wait_readable(int fd) const noexcept;

private:
    std::atomic<bool> interrupted_{false};
    // Woken by interrupt(); without it (no descriptor left to make one),
    // waits are cut into short ones that look at the flag.
    Descriptor wakeup_;
};

// A read ended by ReadInterruption::interrupt().
class ReadInterrupted : public std::exception {
public:
    const char *what() const noexcept override { return "чтение прервано"; }
};

} // namespace files
