// kalventa-start: what the desktop entry runs. It prepares the user's working
// folder of Kalventa and starts the program there:
//
//     kalventa-start SHARED_DATA_FOLDER PROGRAM
//
// The working folder is $XDG_DATA_HOME/kalventa, or ~/.local/share/kalventa
// when XDG_DATA_HOME is unset, empty or not an absolute path. Each data file
// that is not there yet, or is there without a single byte (the program never
// writes an empty data file), gets the shipped copy: written under a temporary
// name beside it, flushed to disk and only then renamed into place, so a
// half-written copy never bears a data file's name. A copy the user has (a
// changed password) is never touched.
//
// When the folder cannot be prepared the program is not started: a message box
// says what failed (the same text goes to standard error) and the exit code
// is 1. The box is the window toolkit's own, so it shows wherever the program
// itself could show its windows.

#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QMessageBox>
#include <QShortcut>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

constexpr const char *password_file = "persent.txt";
constexpr const char *data_files[] = {password_file, "topozn.txt", "textart.bmp"};

// A failure to prepare the working folder, with the text the user is shown.
class StartFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string system_error_text(int error)
{
    return std::strerror(error);
}

// The text of a failed step: what failed, on which path, and the system's reason.
[[noreturn]] void fail(const std::string &what, const std::string &path, int error)
{
    throw StartFailure(what + " " + path + ": " + system_error_text(error) + ".");
}

std::string working_folder()
{
    const char *data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && data_home[0] == '/')
        return std::string(data_home) + "/kalventa";
    const char *home = std::getenv("HOME");
    if (!home || home[0] != '/')
        throw StartFailure("Не удалось найти рабочую папку программы: не задана домашняя папка (HOME).");
    return std::string(home) + "/.local/share/kalventa";
}

// Creates the folder and the folders above it that are missing, each one
// readable by its owner only.
void make_folder(const std::string &folder)
{
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = folder.substr(0, end);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            fail("Не удалось создать папку", part, errno);
        if (end == std::string::npos)
            break;
    }
}

// Closes a descriptor it owns when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes it now; the result of close() is the result of the write.
    int close()
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// Removes the temporary copy unless it was renamed into place.
class TemporaryName {
public:
    explicit TemporaryName(std::string name)
        : name_(std::move(name))
    {
    }
    TemporaryName(const TemporaryName &) = delete;
    TemporaryName &operator=(const TemporaryName &) = delete;
    ~TemporaryName()
    {
        if (!name_.empty())
            ::unlink(name_.c_str());
    }
    const std::string &name() const { return name_; }
    void release() { name_.clear(); }

private:
    std::string name_;
};

void write_all(int fd, const char *data, std::size_t size, const std::string &target)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail("Не удалось записать файл", target, errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Copies the shipped file into the working folder (the current directory)
// under `name`; `replace` says whether an (empty) file of that name is there.
void copy_shipped(
    const std::string &shipped_folder, const std::string &folder, const std::string &name, bool replace)
{
    const std::string source = shipped_folder + "/" + name;
    const std::string target = folder + "/" + name;
    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        fail("Не удалось открыть поставляемый файл", source, errno);

    std::string pattern = "." + name + ".XXXXXX";
    Descriptor out(::mkostemp(pattern.data(), O_CLOEXEC));
    if (out.get() < 0)
        fail("Не удалось создать файл в папке", folder, errno);
    TemporaryName temporary(pattern);

    // The password file is the owner's alone; the others as any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = name == password_file ? 0600 : (0644 & ~mask);
    if (::fchmod(out.get(), mode) != 0)
        fail("Не удалось записать файл", target, errno);

    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("Не удалось прочитать поставляемый файл", source, errno);
        }
        if (got == 0)
            break;
        write_all(out.get(), buffer.data(), static_cast<std::size_t>(got), target);
    }
    if (::fsync(out.get()) != 0 || out.close() != 0)
        fail("Не удалось записать файл", target, errno);

    if (replace) {
        if (::rename(temporary.name().c_str(), name.c_str()) != 0)
            fail("Не удалось записать файл", target, errno);
    } else if (::renameat2(AT_FDCWD, temporary.name().c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE)
        != 0) {
        if (errno == EEXIST)
            return; // another start copied it meanwhile: that copy stays
        if (errno != EINVAL || ::rename(temporary.name().c_str(), name.c_str()) != 0)
            fail("Не удалось записать файл", target, errno);
    }
    temporary.release();
}

// Makes the working folder hold every data file and enters it.
void prepare(const std::string &shipped_folder)
{
    const std::string folder = working_folder();
    make_folder(folder);
    if (::chdir(folder.c_str()) != 0)
        fail("Не удалось перейти в папку", folder, errno);

    bool copied = false;
    for (const char *name : data_files) {
        struct stat status { };
        if (::lstat(name, &status) == 0) {
            // The user's own file stays, whatever it is, unless it is empty.
            if (S_ISREG(status.st_mode) && status.st_size == 0) {
                copy_shipped(shipped_folder, folder, name, true);
                copied = true;
            }
        } else if (errno == ENOENT) {
            copy_shipped(shipped_folder, folder, name, false);
            copied = true;
        } else {
            fail("Нет доступа к файлу", folder + "/" + name, errno);
        }
    }
    if (copied) {
        // The renames themselves reach the disk with the folder.
        Descriptor directory(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (directory.get() >= 0 && ::fsync(directory.get()) != 0 && errno != EINVAL)
            fail("Не удалось записать папку", folder, errno);
    }
}

// Ctrl+C copies the box's text, as in the program's own message boxes.
QString copied_text(const QMessageBox &box)
{
    const QString rule = QStringLiteral("---------------------------\n");
    return rule + box.windowTitle() + QLatin1Char('\n') + rule + box.text() + QLatin1Char('\n') + rule
        + QStringLiteral("OK\n") + rule;
}

int show_failure(int argc, char **argv, const std::string &message)
{
    std::fprintf(stderr, "kalventa-start: %s\n", message.c_str());
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const char *display = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    const auto set = [](const char *value) { return value && value[0] != '\0'; };
    if (!set(platform) && !set(display) && !set(wayland))
        return 1; // no screen to show a box on: standard error is all there is

    QApplication application(argc, argv);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Kalventa"),
        QString::fromLocal8Bit(message.c_str()), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    QShortcut copy(QKeySequence::Copy, &box);
    QObject::connect(
        &copy, &QShortcut::activated, &box, [&box] { QApplication::clipboard()->setText(copied_text(box)); });
    box.exec();
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    std::setlocale(LC_ALL, "");
    if (argc != 3) {
        std::fprintf(stderr, "usage: kalventa-start SHARED_DATA_FOLDER PROGRAM\n");
        return 2;
    }
    const std::string program = argv[2];
    try {
        prepare(argv[1]);
    } catch (const StartFailure &failure) {
        return show_failure(argc, argv, std::string("Программа не запущена. ") + failure.what());
    } catch (const std::exception &error) {
        return show_failure(argc, argv, std::string("Программа не запущена: ") + error.what());
    }
    char *const arguments[] = {argv[2], nullptr};
    ::execv(program.c_str(), arguments);
    const int error = errno;
    return show_failure(
        argc, argv, "Не удалось запустить программу " + program + ": " + system_error_text(error) + ".");
}
