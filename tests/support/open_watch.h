#pragma once

#include <unistd.h>

#include <string>
#include <sys/inotify.h>

// Tells whether a file was opened or read while the watch lived, by anyone
// (the kernel's inotify): a test's way to see that a program never loads a
// file that text it shows merely names.
class OpenWatch {
public:
    explicit OpenWatch(const std::string &path)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0)
            watching_ = ::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS) >= 0;
    }
    ~OpenWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool watching() const { return watching_; }
    // Whether an opening or a read has been seen since the last call.
    bool opened()
    {
        alignas(inotify_event) char events[4096];
        bool seen = false;
        while (::read(fd_, events, sizeof events) > 0)
            seen = true;
        return seen;
    }

private:
    int fd_;
    bool watching_ = false;
};
