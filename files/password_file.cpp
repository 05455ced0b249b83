#include "files/password_file.h"

#include "files/io_error.h"
#include "files/text_line_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace files {

namespace {

constexpr std::string_view hash_prefix = "$argon2id$";
constexpr unsigned long long hash_opslimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t hash_memlimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// The cost settings of the program's own hash lines: memory in KiB, passes
// and lanes, as a hash line writes them ("m=65536,t=2,p=1").
constexpr std::uint64_t own_memory_kib = hash_memlimit / 1024;
constexpr std::uint64_t own_passes = hash_opslimit;
constexpr std::uint64_t own_lanes = 1;

// The saved password file may be read by its owner only.
constexpr mode_t saved_file_mode = 0600;

void ensure_sodium_ready()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("Cannot initialise the password hashing library");
}

bool is_hash_line(const std::string &line)
{
    return line.starts_with(hash_prefix);
}

// Reads "<name>=<digits>" followed by `end` off the front of text. The value
// saturates far above any cost setting the program takes.
bool take_setting(std::string_view &text, std::string_view name, char end, std::uint64_t &value)
{
    if (!text.starts_with(name) || text.size() <= name.size() || text[name.size()] != '=')
        return false;
    text.remove_prefix(name.size() + 1);
    constexpr std::uint64_t saturated = std::uint64_t{1} << 40;
    std::size_t digits = 0;
    value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = std::min(value * 10 + static_cast<std::uint64_t>(text[digits] - '0'), saturated);
        ++digits;
    }
    if (digits == 0 || digits == text.size() || text[digits] != end)
        return false;
    text.remove_prefix(digits + 1);
    return true;
}

// Whether checking a password against the hash line costs no more than
// against the program's own: its memory, passes and lanes are within the
// program's settings. A line whose settings cannot be read is not.
bool costs_within_own(const std::string &line)
{
    std::string_view rest(line);
    rest.remove_prefix(hash_prefix.size());
    std::uint64_t version = 0;
    if (rest.starts_with("v="))
        if (!take_setting(rest, "v", '$', version))
            return false;
    std::uint64_t memory = 0;
    std::uint64_t passes = 0;
    std::uint64_t lanes = 0;
    return take_setting(rest, "m", ',', memory) && take_setting(rest, "t", ',', passes)
        && take_setting(rest, "p", '$', lanes) && memory <= own_memory_kib && passes <= own_passes
        && lanes <= own_lanes;
}

// The file a password file name stands for: the name itself, or, when it
// is a symbolic link, the file at the end of its chain of links (which
// need not exist yet).
std::string link_target(std::string name)
{
    constexpr int max_links = 40;
    for (int links = 0; links <= max_links; ++links) {
        struct stat status { };
        if (::lstat(name.c_str(), &status) < 0) {
            if (errno == ENOENT)
                return name;
            throw_io_error(errno, IoCall::on_name);
        }
        if (!S_ISLNK(status.st_mode))
            return name;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
        if (length < 0)
            throw_io_error(errno, IoCall::on_name);
        if (static_cast<std::size_t>(length) == target.size())
            throw_io_error(ENAMETOOLONG, IoCall::on_name);
        target.resize(static_cast<std::size_t>(length));
        // A relative target is relative to the link's own folder.
        const std::size_t slash = name.rfind('/');
        if (!target.starts_with('/') && slash != std::string::npos)
            target.insert(0, name, 0, slash + 1);
        name = std::move(target);
    }
    throw_io_error(ELOOP, IoCall::on_name);
}

// The folder that holds a file, as a name to open.
std::string folder_of(const std::string &name)
{
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

// Whether a failure to create a file means that its folder takes no new
// files; the file itself may still be written in place.
bool folder_refuses_new_files(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// An open file of the save, closed (without a check) unless handed over.
class OpenFile {
public:
    OpenFile() = default;
    explicit OpenFile(int fd)
        : fd_(fd)
    {
    }
    ~OpenFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void take(int fd) { fd_ = fd; }

private:
    int fd_ = -1;
};

void sync_checked(const FileOps &ops, int fd)
{
    if (ops.sync(fd) < 0)
        throw_io_error(errno);
}

void close_checked(const FileOps &ops, OpenFile &file)
{
    if (ops.close(file.release()) < 0 && errno != EINTR)
        throw_io_error(errno);
}

// The new password file, until it has taken the place of the old one.
class PendingFile {
public:
    explicit PendingFile(const FileOps &ops)
        : ops_(ops)
    {
    }
    ~PendingFile() { discard(); }
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    // Creates the new file in the folder of final_name; false when the
    // folder takes no new files.
    bool create_beside(const std::string &final_name);
    void write(std::string_view bytes) { write_all(ops_, file_.get(), bytes); }
    void sync() { sync_checked(ops_, file_.get()); }
    void close() { close_checked(ops_, file_); }
    void rename_to(const std::string &final_name);

private:
    void discard() noexcept;

    const FileOps &ops_;
    std::string name_;
    OpenFile file_;
};

std::string random_suffix()
{
    unsigned char bytes[6];
    randombytes_buf(bytes, sizeof bytes);
    char hex[2 * sizeof bytes + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

bool PendingFile::create_beside(const std::string &final_name)
{
    constexpr int attempts = 16;
    for (int attempt = 1;; ++attempt) {
        const std::string candidate = final_name + "." + random_suffix() + ".tmp";
        const int fd = ops_.open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, saved_file_mode);
        if (fd >= 0) {
            name_ = candidate;
            file_.take(fd);
            // Whatever the process's file creation mask.
            if (::fchmod(fd, saved_file_mode) < 0)
                throw_io_error(errno);
            return true;
        }
        if (folder_refuses_new_files(errno))
            return false;
        if ((errno != EEXIST && errno != EINTR) || attempt == attempts)
            throw_io_error(errno, IoCall::on_name);
    }
}

void PendingFile::rename_to(const std::string &final_name)
{
    if (ops_.rename(name_.c_str(), final_name.c_str()) < 0)
        throw_io_error(errno, IoCall::on_name);
    name_.clear();
}

void PendingFile::discard() noexcept
{
    if (!name_.empty())
        ::unlink(name_.c_str());
    name_.clear();
}

// A password file the user may not write stays unwritten, as it would if it
// were rewritten in place.
void check_old_file_writable(const std::string &name)
{
    if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) < 0 && errno != ENOENT)
        throw_io_error(errno, IoCall::on_name);
}

// Makes the rename itself durable. By then the new password is in place, so
// a folder that cannot be synced (some file systems refuse) is no failure
// of the save.
void sync_folder_best_effort(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Writes the new file beside the old one and renames it over the old one,
// so that any failure leaves the old file as it was. False, with nothing
// written, when the folder takes no new files.
bool save_beside(const std::string &target, std::string_view bytes, const FileOps &ops)
{
    PendingFile file(ops);
    if (!file.create_beside(target))
        return false;
    file.write(bytes);
    file.sync();
    file.close();
    file.rename_to(target);
    sync_folder_best_effort(folder_of(target));
    return true;
}

// Rewrites the file itself. The new line is written over the old one before
// the file is cut to its length, so the file is never empty: a write that
// fails at once leaves the old line, one that fails later a damaged line
// that matches no password.
void save_in_place(const std::string &target, std::string_view bytes, const FileOps &ops)
{
    OpenFile file(open_regular_file(ops, target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, saved_file_mode));
    // Only the owner may change the mode; another user's file keeps its own.
    static_cast<void>(::fchmod(file.get(), saved_file_mode));
    write_all(ops, file.get(), bytes);
    if (ops.truncate(file.get(), static_cast<off_t>(bytes.size())) < 0)
        throw_io_error(errno);
    sync_checked(ops, file.get());
    close_checked(ops, file);
}

} // namespace

std::string read_password()
{
    TextLineReader file(password_file_name);
    std::string line = file.read_line();
    file.close();
    return line;
}

bool password_matches(const std::string &stored_line, const std::string &typed)
{
    if (!is_hash_line(stored_line))
        return stored_line == typed;
    if (!costs_within_own(stored_line))
        return false;
    ensure_sodium_ready();
    return crypto_pwhash_str_verify(stored_line.c_str(), typed.data(), typed.size()) == 0;
}

bool password_needs_upgrade(const std::string &stored_line)
{
    if (!is_hash_line(stored_line))
        return true;
    ensure_sodium_ready();
    return crypto_pwhash_str_needs_rehash(stored_line.c_str(), hash_opslimit, hash_memlimit) != 0;
}

std::string hash_password(const std::string &typed)
{
    ensure_sodium_ready();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, typed.data(), typed.size(), hash_opslimit, hash_memlimit) != 0)
        throw std::runtime_error("Out of memory");
    return hash;
}

void save_password(const std::string &typed, const FileOps &ops)
{
    const std::string line = hash_password(typed) + "\r\n";
    const std::string target = link_target(password_file_name);
    check_old_file_writable(target);
    if (!save_beside(target, line, ops))
        save_in_place(target, line, ops);
}

} // namespace files
