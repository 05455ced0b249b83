#include "tables/table_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace tables {

namespace {

const std::string standard_input_name = "стандартный ввод";
const std::string standard_output_name = "стандартный вывод";

// The temporary output file, removed when a signal ends the run.
char pending_temporary[4096];
volatile std::sig_atomic_t temporary_pending = 0;

extern "C" void remove_temporary_and_end(int signal_number)
{
    if (temporary_pending != 0)
        ::unlink(pending_temporary);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void remember_temporary(const std::string &path)
{
    if (path.size() >= sizeof pending_temporary)
        return;
    std::memcpy(pending_temporary, path.c_str(), path.size() + 1);
    temporary_pending = 1;
    struct sigaction action { };
    action.sa_handler = remove_temporary_and_end;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal_number, &action, nullptr);
}

void forget_temporary()
{
    temporary_pending = 0;
}

std::string folder_of(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string file_name_of(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A symbolic link is replaced in the file it points to, not by a file.
std::string resolved(const std::string &path)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return path;
    char *real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return path;
    std::string result(real);
    std::free(real);
    return result;
}

mode_t new_file_mode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::string system_error_text(int error)
{
    switch (error) {
    case ENOENT:
        return "нет такого файла или папки";
    case EACCES:
    case EPERM:
        return "нет доступа";
    case EISDIR:
        return "это папка, а не файл";
    case ENOTDIR:
        return "часть пути — не папка";
    case ENOSPC:
        return "на диске нет места";
    case EDQUOT:
        return "превышена дисковая квота";
    case EROFS:
        return "файловая система только для чтения";
    case EFBIG:
        return "файл слишком велик";
    case ENAMETOOLONG:
        return "слишком длинное имя";
    case EMFILE:
    case ENFILE:
        return "открыто слишком много файлов";
    case EIO:
        return "ошибка ввода-вывода";
    case EPIPE:
        return "принимающая сторона закрыла канал";
    default:
        return "системная ошибка " + std::to_string(error);
    }
}

// -------------------------------------------------------------------- input --

InputFile::InputFile(const std::string &path)
    : name_(path == "-" ? standard_input_name : path)
    , descriptor_(0)
    , owned_(path != "-")
{
    if (!owned_)
        return;
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0)
        throw FileError(name_, "не удаётся открыть: " + system_error_text(errno));
    struct stat status { };
    if (::fstat(descriptor_, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(descriptor_);
        throw FileError(name_, "не удаётся открыть: " + system_error_text(EISDIR));
    }
}

InputFile::~InputFile()
{
    if (owned_)
        ::close(descriptor_);
}

std::size_t InputFile::read(char *buffer, std::size_t size)
{
    for (;;) {
        const ssize_t count = ::read(descriptor_, buffer, size);
        if (count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EINTR)
            throw FileError(name_, "ошибка чтения: " + system_error_text(errno));
    }
}

// ------------------------------------------------------------------- output --

OutputFile::OutputFile(const std::string &path)
    : name_(path.empty() || path == "-" ? standard_output_name : path)
{
    if (path.empty() || path == "-")
        return;
    target_ = resolved(path);
    struct stat status { };
    const bool exists = ::stat(target_.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode))
        throw FileError(name_, "не удаётся записать: " + system_error_text(EISDIR));
    if (exists && !S_ISREG(status.st_mode)) {
        // A device or a pipe (/dev/null, a FIFO) is written as it is: it
        // cannot be replaced, and holds no old content to keep.
        descriptor_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (descriptor_ < 0)
            throw FileError(name_, "не удаётся открыть для записи: " + system_error_text(errno));
        device_ = true;
        return;
    }

    std::string pattern = folder_of(target_) + "/." + file_name_of(target_) + ".XXXXXX";
    descriptor_ = ::mkstemp(pattern.data());
    if (descriptor_ < 0)
        throw FileError(name_,
            "не удаётся создать файл в папке «" + folder_of(target_) + "»: " + system_error_text(errno));
    temporary_ = pattern;
    remember_temporary(temporary_);
    // The new file gets the old one's permissions, or those of any new file.
    ::fchmod(descriptor_, exists ? (status.st_mode & 07777) : new_file_mode());
}

OutputFile::~OutputFile()
{
    if (device_)
        ::close(descriptor_);
    discard();
}

void OutputFile::discard() noexcept
{
    if (temporary_.empty())
        return;
    forget_temporary();
    ::close(descriptor_);
    ::unlink(temporary_.c_str());
    temporary_.clear();
}

void OutputFile::write(const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t count = ::write(descriptor_, data, size);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(name_, "ошибка записи: " + system_error_text(errno));
        }
        data += count;
        size -= static_cast<std::size_t>(count);
    }
}

void OutputFile::commit()
{
    if (device_) {
        const int descriptor = descriptor_;
        device_ = false;
        if (::close(descriptor) != 0)
            throw FileError(name_, "ошибка записи: " + system_error_text(errno));
        return;
    }
    if (temporary_.empty())
        return;
    if (::fsync(descriptor_) != 0)
        throw FileError(name_, "ошибка записи: " + system_error_text(errno));
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        temporary_.clear();
        forget_temporary();
        throw FileError(name_, "ошибка записи: " + system_error_text(error));
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        temporary_.clear();
        forget_temporary();
        throw FileError(name_, "не удаётся заменить файл: " + system_error_text(error));
    }
    temporary_.clear();
    forget_temporary();
}

} // namespace tables
