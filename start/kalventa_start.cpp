// kalventa-start: what the desktop entry runs. It prepares the user's working
// folder of Kalventa and starts the program there:
//
//     kalventa-start SHARED_DATA_FOLDER PROGRAM
//
// Both may be given relative to the folder it is started in; a PROGRAM
// without a "/" is looked up in PATH. The working folder is
// $XDG_DATA_HOME/kalventa, or ~/.local/share/kalventa when XDG_DATA_HOME is
// unset, empty or not an absolute path; the home folder is HOME, or the
// user's account's when HOME is unset or not an absolute path. Each data
// file that is not there yet, or is there without a single byte (the program
// never writes an empty data file), gets the shipped copy: written under a
// temporary name beside it, flushed to disk and only then renamed into
// place, so a half-written copy never bears a data file's name. A data file
// that is a symbolic link is filled where the link leads, and the link
// stays. A copy the user has (a changed password) is never touched.
//
// When the folder cannot be prepared the program is not started: a message box
// says what failed (the same text goes to standard error) and the exit code
// is 1. The box is the window toolkit's own, so it shows wherever the program
// itself could show its windows.

#include "files/atomic_file.h"
#include "files/descriptor.h"
#include "files/file_failure.h"
#include "files/folders.h"
#include "files/io.h"
#include "files/system_error_text.h"
#include "files/temporary_cleanup.h"
#include "files/write_place.h"
#include "window_kit/error_box.h"

#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QMessageBox>
#include <QShortcut>
#include <QString>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr const char *password_file = "persent.txt";
constexpr const char *data_files[] = {password_file, "topozn.txt", "textart.bmp"};

// A failure to prepare the working folder, with the text the user is shown.
class StartFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of a failed step: what failed, on which path, and the reason.
[[noreturn]] void fail(const std::string &what, const std::string &path, int error)
{
    throw StartFailure(what + " " + path + ": " + files::system_error_text(error) + ".");
}

// The user's home folder: HOME, or the one the user's account names.
std::string home_folder()
{
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    const passwd *account = ::getpwuid(::getuid());
    if (account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] == '/')
        return account->pw_dir;
    throw StartFailure("Не удалось найти рабочую папку программы: домашняя папка не задана ни в HOME, ни в "
                       "учётной записи пользователя.");
}

std::string working_folder()
{
    const char *data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && data_home[0] == '/')
        return std::string(data_home) + "/kalventa";
    return home_folder() + "/.local/share/kalventa";
}

// A path as given on the command line, made independent of the current
// folder, which changes to the working folder before the program starts.
std::string from_start_folder(const std::string &path)
{
    if (path.starts_with('/'))
        return path;
    std::string folder(PATH_MAX, '\0');
    if (::getcwd(folder.data(), folder.size()) == nullptr)
        fail("Не удалось найти папку", path, errno);
    folder.resize(folder.find('\0'));
    return (folder == "/" ? folder : folder + "/") + path;
}

// Copies the shipped file to where place leads; `replace` says whether an
// (empty) file is there. A copy that another start has put there meanwhile
// stays.
void copy_shipped(const std::string &source, const files::WritePlace &place, mode_t mode, bool replace)
{
    const files::Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.is_open())
        fail("Не удалось открыть поставляемый файл", source, errno);
    try {
        files::AtomicFile copy(place, {.mode = mode});
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const ssize_t got = files::read_some(in.get(), buffer.data(), buffer.size());
            if (got < 0)
                fail("Не удалось прочитать поставляемый файл", source, errno);
            if (got == 0)
                break;
            copy.write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        }
        if (replace)
            copy.commit();
        else
            copy.commit_if_absent();
    } catch (const files::FileFailure &failure) {
        if (failure.step() == files::FileStep::create)
            fail("Не удалось создать файл в папке", failure.path(), failure.error());
        fail("Не удалось записать файл", place.path(), failure.error());
    }
}

// Makes the working folder hold every data file; returns the folder.
std::string prepare(const std::string &shipped_folder)
{
    const std::string folder = working_folder();
    try {
        files::make_folders(folder);
    } catch (const files::FileFailure &failure) {
        fail("Не удалось создать папку", failure.path(), failure.error());
    }
    // A start broken off by a signal leaves no temporary copy behind.
    const files::TemporaryCleanup cleanup;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const std::string name : data_files) {
        const std::string target = folder + "/" + name;
        files::WritePlace place = [&target] {
            try {
                return files::WritePlace::of(target);
            } catch (const files::FileFailure &failure) {
                fail("Нет доступа к файлу", target, failure.error());
            }
        }();
        const auto &status = place.status();
        // The user's own file stays, whatever it is, unless it is empty.
        if (place.descriptor() >= 0 || (status && (!S_ISREG(status->st_mode) || status->st_size != 0)))
            continue;
        // The password file is the owner's alone; the others as any new file.
        const mode_t mode = name == password_file ? 0600 : (0644 & ~mask);
        copy_shipped(shipped_folder + "/" + name, place, mode, status.has_value());
    }
    return folder;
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
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Kalventa"), QString::fromUtf8(message.c_str()),
        QMessageBox::Ok);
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
        std::fprintf(stderr, "Использование: kalventa-start ПАПКА_ДАННЫХ ПРОГРАММА\n");
        return 2;
    }
    const std::string given_program = argv[2];
    std::string program;
    try {
        const bool searched_in_path = given_program.find('/') == std::string::npos;
        program = searched_in_path ? given_program : from_start_folder(given_program);
        const std::string folder = prepare(from_start_folder(argv[1]));
        if (::chdir(folder.c_str()) != 0)
            fail("Не удалось перейти в папку", folder, errno);
    } catch (const StartFailure &failure) {
        return show_failure(argc, argv, std::string("Программа не запущена. ") + failure.what());
    } catch (const std::exception &error) {
        return show_failure(argc, argv, std::string("Программа не запущена: ") + error.what());
    }
    char *const arguments[] = {argv[2], nullptr};
    ::execvp(program.c_str(), arguments);
    const int error = errno;
    return show_failure(argc, argv,
        "Не удалось запустить программу " + given_program + ": " + files::system_error_text(error) + ".");
}
