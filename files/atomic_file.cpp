#include "files/atomic_file.h"

#include "files/file_failure.h"
#include "files/io.h"
#include "files/temporary_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sys/random.h>
#include <sys/stat.h>

namespace files {

namespace {

// The temporary file's name holds at most this much of the target's, so
// that it stays within the system's limit on a name.
constexpr std::size_t kept_name_bytes = 200;
constexpr int creation_attempts = 16;

std::string random_letters()
{
    constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Unique enough with O_EXCL and a few attempts.
        static unsigned counter = 0;
        const unsigned long seed = static_cast<unsigned long>(::getpid()) * 2654435761UL + ++counter;
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string letters;
    for (const unsigned char byte : bytes)
        letters += alphabet[byte % (sizeof alphabet - 1)];
    return letters;
}

std::string in_folder(const std::string &folder, const std::string &name)
{
    if (folder == ".")
        return name;
    std::string path = folder;
    if (folder != "/")
        path += '/';
    return path += name;
}

// The mode a replacement gives its file, when it sets one: the mode asked
// for, else the old file's, else the mode asked for a new file.
std::optional<mode_t> mode_to_set(const std::optional<struct stat> &old, const ReplaceOptions &options)
{
    if (options.mode)
        return options.mode;
    if (old && S_ISREG(old->st_mode))
        return old->st_mode & 07777;
    return options.new_file_mode;
}

// Gives the new file the old one's owner and group where the process may,
// and the mode wanted: 0, or the errno value of a failure.
int set_attributes(int fd, const std::optional<struct stat> &old, const std::optional<mode_t> &mode)
{
    const bool replaces_file = old && S_ISREG(old->st_mode);
    if (replaces_file && (::fchown(fd, old->st_uid, old->st_gid) < 0))
        static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), old->st_gid));
    // After the owner: a change of owner clears the set-id bits.
    if (mode && ::fchmod(fd, *mode) < 0)
        return errno;
    return 0;
}

void rewrite_in_place(
    const WritePlace &place, std::string_view bytes, const std::optional<mode_t> &mode, const FileOps &ops)
{
    const std::string path = place.path();
    // Only a regular file, and without waiting for a reader of a FIFO.
    Descriptor file(open_resumed(ops, place.folder(), place.file_name().c_str(),
        O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode.value_or(0666)));
    if (!file.is_open())
        throw FileFailure(FileStep::open, errno == ENXIO ? EACCES : errno, path);
    struct stat status { };
    if (::fstat(file.get(), &status) < 0)
        throw FileFailure(FileStep::open, errno, path);
    if (!S_ISREG(status.st_mode))
        throw FileFailure(FileStep::open, EACCES, path);
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) < 0)
        throw FileFailure(FileStep::open, errno, path);
    // Only the owner may change the mode; another user's file keeps its own.
    if (mode)
        static_cast<void>(::fchmod(file.get(), *mode));
    if (const int error = write_all(file.get(), bytes, ops))
        throw FileFailure(FileStep::write, error, path);
    if (ops.truncate(file.get(), static_cast<off_t>(bytes.size())) < 0)
        throw FileFailure(FileStep::truncate, errno, path);
    if (ops.sync(file.get()) < 0)
        throw FileFailure(FileStep::sync, errno, path);
    const int result = ops.close(file.release());
    if (close_failed(result, errno))
        throw FileFailure(FileStep::close, errno, path);
}

} // namespace

AtomicFile::AtomicFile(const WritePlace &place, const ReplaceOptions &options, const FileOps &ops)
    : ops_(ops)
    , folder_path_(place.folder_path())
    , target_name_(place.file_name())
    , target_path_(place.path())
{
    folder_.reset(::fcntl(place.folder(), F_DUPFD_CLOEXEC, 0));
    if (!folder_.is_open())
        throw FileFailure(FileStep::create, errno, folder_path_);
    const std::optional<mode_t> mode = mode_to_set(place.status(), options);
    // The bytes stay the owner's until the mode is set.
    const mode_t creation_mode = mode ? 0600 : 0666;
    {
        const temporaries::SignalsHeld held;
        for (int attempt = 1;; ++attempt) {
            std::string name =
                "." + target_name_.substr(0, kept_name_bytes) + "." + random_letters() + ".tmp";
            const int fd = open_resumed(
                ops_, folder_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creation_mode);
            if (fd >= 0) {
                file_.reset(fd);
                temporary_name_ = std::move(name);
                cleanup_slot_ = temporaries::remember(folder_.get(), temporary_name_.c_str());
                break;
            }
            if (errno != EEXIST || attempt == creation_attempts)
                throw FileFailure(FileStep::create, errno, folder_path_);
        }
    }
    if (const int error = set_attributes(file_.get(), place.status(), mode))
        fail(FileStep::create, error, folder_path_);
}

AtomicFile::~AtomicFile()
{
    abandon();
}

std::string AtomicFile::temporary_path() const
{
    return in_folder(folder_path_, temporary_name_);
}

void AtomicFile::write(std::string_view bytes)
{
    if (const int error = write_all(file_.get(), bytes, ops_))
        fail(FileStep::write, error, target_path_);
}

void AtomicFile::fail(FileStep step, int error, const std::string &path)
{
    abandon();
    throw FileFailure(step, error, path);
}

void AtomicFile::finish_writing()
{
    if (ops_.sync(file_.get()) < 0)
        fail(FileStep::sync, errno, target_path_);
    const int result = ops_.close(file_.release());
    if (close_failed(result, errno))
        fail(FileStep::close, errno, target_path_);
}

void AtomicFile::commit()
{
    finish_writing();
    {
        const temporaries::SignalsHeld held;
        if (ops_.rename(folder_.get(), temporary_name_.c_str(), target_name_.c_str(), 0) < 0)
            fail(FileStep::rename, errno, target_path_);
        temporaries::forget(cleanup_slot_);
        cleanup_slot_ = -1;
        temporary_name_.clear();
    }
    sync_folder();
}

bool AtomicFile::commit_if_absent()
{
    finish_writing();
    {
        const temporaries::SignalsHeld held;
        if (ops_.rename(folder_.get(), temporary_name_.c_str(), target_name_.c_str(), RENAME_NOREPLACE) < 0) {
            int error = errno;
            // A file system that cannot rename without replacing: a hard
            // link is made under the target's name, which fails as well if
            // one is there, and the temporary name goes.
            if (error == EINVAL) {
                error =
                    ::linkat(folder_.get(), temporary_name_.c_str(), folder_.get(), target_name_.c_str(), 0)
                        == 0
                    ? 0
                    : errno;
                if (error == 0)
                    ::unlinkat(folder_.get(), temporary_name_.c_str(), 0);
            }
            if (error == EEXIST) {
                abandon();
                return false;
            }
            if (error != 0)
                fail(FileStep::rename, error, target_path_);
        }
        temporaries::forget(cleanup_slot_);
        cleanup_slot_ = -1;
        temporary_name_.clear();
    }
    sync_folder();
    return true;
}

void AtomicFile::abandon() noexcept
{
    file_.reset();
    if (temporary_name_.empty())
        return;
    const temporaries::SignalsHeld held;
    ::unlinkat(folder_.get(), temporary_name_.c_str(), 0);
    temporaries::forget(cleanup_slot_);
    cleanup_slot_ = -1;
    temporary_name_.clear();
}

// Makes the rename itself durable. By then the new file is in place, so a
// folder that cannot be synced (some file systems refuse) is no failure.
void AtomicFile::sync_folder() const noexcept
{
    const Descriptor folder(::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.is_open())
        ::fsync(folder.get());
}

void write_whole_file(
    const WritePlace &place, std::string_view bytes, const ReplaceOptions &options, const FileOps &ops)
{
    std::optional<AtomicFile> file;
    try {
        file.emplace(place, options, ops);
    } catch (const FileFailure &failure) {
        if (!options.in_place_where_folder_refuses || failure.step() != FileStep::create
            || !folder_refuses_new_files(failure.error()))
            throw;
        rewrite_in_place(place, bytes, options.mode, ops);
        return;
    }
    file->write(bytes);
    file->commit();
}

bool folder_refuses_new_files(int error) noexcept
{
    return error == EACCES || error == EPERM || error == EROFS;
}

} // namespace files
