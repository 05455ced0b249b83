#pragma once

// A temporary folder of one fuzz target's process, removed at exit. The
// program reads its files by bare name from the working directory, so each
// input is tried inside the folder (WorkFolder::Inside); libFuzzer's own
// paths may be relative to where it was started, so that directory is made
// current again after each input.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

class WorkFolder {
public:
    WorkFolder()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kalventa-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("kalventa-fuzz work folder");
            std::abort();
        }
        path_ = pattern;
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    class Inside {
    public:
        explicit Inside(const WorkFolder &folder)
            : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
        {
            if (previous_ < 0 || ::chdir(folder.path_.c_str()) != 0) {
                std::perror("kalventa-fuzz work folder");
                std::abort();
            }
        }
        ~Inside()
        {
            if (::fchdir(previous_) != 0)
                std::abort();
            ::close(previous_);
        }
        Inside(const Inside &) = delete;
        Inside &operator=(const Inside &) = delete;

    private:
        int previous_;
    };

private:
    std::string path_;
};

// Makes the file hold exactly these bytes.
inline void write_file(const char *name, std::string_view bytes)
{
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written =
        fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0)
        ::close(fd);
    if (!written) {
        std::perror(name);
        std::abort();
    }
}

} // namespace fuzz
