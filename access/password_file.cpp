#include "access/password_file.h"

#include "access/io_error.h"
#include "access/text_line_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sodium.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace access_files {

namespace {

constexpr std::string_view hash_prefix = "$argon2id$";
constexpr unsigned long long hash_opslimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t hash_memlimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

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

    void create_beside(const std::string &final_name);
    void take_permissions_of(const std::string &old_name);
    void write(std::string_view bytes) { write_all(ops_, fd_, bytes); }
    void sync();
    void close();
    void rename_to(const std::string &final_name);

private:
    void discard() noexcept;

    const FileOps &ops_;
    std::string name_;
    int fd_ = -1;
};

std::string random_suffix()
{
    unsigned char bytes[6];
    randombytes_buf(bytes, sizeof bytes);
    char hex[2 * sizeof bytes + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

void PendingFile::create_beside(const std::string &final_name)
{
    constexpr int attempts = 16;
    for (int attempt = 1;; ++attempt) {
        const std::string candidate = final_name + "." + random_suffix() + ".tmp";
        const int fd = ops_.open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            name_ = candidate;
            fd_ = fd;
            return;
        }
        if ((errno != EEXIST && errno != EINTR) || attempt == attempts)
            throw_io_error(errno, IoCall::on_name);
    }
}

void PendingFile::sync()
{
    if (ops_.sync(fd_) < 0)
        throw_io_error(errno);
}

void PendingFile::close()
{
    const int fd = fd_;
    fd_ = -1;
    if (ops_.close(fd) < 0 && errno != EINTR)
        throw_io_error(errno);
}

void PendingFile::rename_to(const std::string &final_name)
{
    if (ops_.rename(name_.c_str(), final_name.c_str()) < 0)
        throw_io_error(errno, IoCall::on_name);
    name_.clear();
}

void PendingFile::discard() noexcept
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!name_.empty())
        ::unlink(name_.c_str());
    fd_ = -1;
    name_.clear();
}

// A password file the user may not write stays unwritten, as it would if it
// were rewritten in place; and the new file takes the old one's permissions.
void check_old_file_writable(const std::string &name)
{
    if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) < 0 && errno != ENOENT)
        throw_io_error(errno, IoCall::on_name);
}

void PendingFile::take_permissions_of(const std::string &old_name)
{
    struct stat status {};
    if (::stat(old_name.c_str(), &status) < 0) {
        if (errno == ENOENT)
            return;
        throw_io_error(errno, IoCall::on_name);
    }
    if (::fchmod(fd_, status.st_mode & 07777) < 0)
        throw_io_error(errno);
}

// Makes the rename itself durable. By then the new password is in place, so
// a directory that cannot be synced (some file systems refuse) is no failure
// of the save.
void sync_directory_best_effort()
{
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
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
    const std::string final_name = password_file_name;
    const std::string line = hash_password(typed) + "\r\n";
    check_old_file_writable(final_name);

    PendingFile file(ops);
    file.create_beside(final_name);
    file.take_permissions_of(final_name);
    file.write(line);
    file.sync();
    file.close();
    file.rename_to(final_name);
    sync_directory_best_effort();
}

} // namespace access_files
