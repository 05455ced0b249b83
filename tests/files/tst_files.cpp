#include "child_process.h"
#include "scratch_mount.h"

#include "files/atomic_file.h"
#include "files/file_error.h"
#include "files/file_ops.h"
#include "files/input_file.h"
#include "files/io_error.h"
#include "files/own_file.h"
#include "files/password_file.h"
#include "files/text_line_file.h"
#include "files/write_place.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>

using files::FileOps;
using files::IoError;
using files::TextLineReader;
using files::TextLineWriter;

namespace {

constexpr auto buffer_size = static_cast<qsizetype>(TextLineReader::buffer_size);

QString qs(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

void write_bytes(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray read_bytes(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

QStringList files_in_current_dir()
{
    return QDir::current().entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Every line of the file, up to its end.
QStringList read_all_lines(const std::string &name)
{
    TextLineReader reader(name);
    QStringList lines;
    while (!reader.at_end())
        lines << qs(reader.read_line());
    reader.close();
    return lines;
}

void write_all_lines(const std::string &name, const QStringList &lines)
{
    TextLineWriter writer(name);
    for (const QString &line : lines)
        writer.write_line(line.toStdString());
    writer.close();
}

// The message of the IoError thrown by action, or a note that none was.
template <typename Action> QString io_error_of(Action action)
{
    try {
        action();
    } catch (const IoError &error) {
        return QString::fromUtf8(error.what());
    }
    return "<no error>";
}

// Whether this process can create files in a folder whose write permission
// is taken away (as root can).
bool permissions_bind_this_process()
{
    QTemporaryDir probe_dir;
    QFile::setPermissions(probe_dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const QString probe = probe_dir.filePath("probe");
    const int fd = ::open(QFile::encodeName(probe).constData(), O_WRONLY | O_CREAT, 0600);
    if (fd >= 0)
        ::close(fd);
    QFile::setPermissions(probe_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return fd < 0;
}

enum class SaveStep { create, write, write_after_part, sync, close, rename };

// A write that fails with the given errno: at once, or after it has written
// half of what it was given the first time.
std::function<ssize_t(int, const void *, std::size_t)> failing_write(int error, bool after_part)
{
    const FileOps real;
    auto calls = std::make_shared<int>(0);
    return [real, error, after_part, calls](int fd, const void *data, std::size_t size) -> ssize_t {
        if (after_part && ++*calls == 1)
            return real.write(fd, data, size / 2);
        errno = error;
        return -1;
    };
}

// System calls that fail at one step of the save with the given errno, and
// do the real work otherwise.
FileOps failing_at(SaveStep step, int error)
{
    FileOps ops;
    const FileOps real;
    auto fail = [error] {
        errno = error;
        return -1;
    };
    switch (step) {
    case SaveStep::create:
        ops.open = [fail](int, const char *, int, mode_t) { return fail(); };
        break;
    case SaveStep::write:
        ops.write = failing_write(error, false);
        break;
    case SaveStep::write_after_part:
        ops.write = failing_write(error, true);
        break;
    case SaveStep::sync:
        ops.sync = [fail](int) { return fail(); };
        break;
    case SaveStep::close:
        ops.close = [real, fail](int fd) {
            real.close(fd);
            return fail();
        };
        break;
    case SaveStep::rename:
        ops.rename = [fail](int, const char *, const char *, unsigned) { return fail(); };
        break;
    }
    return ops;
}

// Makes name something other than a regular file.
bool make_special_file(const QString &kind, const char *name)
{
    if (kind == "FIFO")
        return ::mkfifo(name, 0644) == 0;
    if (kind == "folder")
        return ::mkdir(name, 0755) == 0;
    if (kind == "socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name);
        const bool bound =
            fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        return bound;
    }
    return ::symlink(kind.toUtf8().constData(), name) == 0; // a link to a device
}

QString read_link(const char *name)
{
    char target[4096];
    const ssize_t length = ::readlink(name, target, sizeof target);
    return length < 0 ? QString() : QString::fromUtf8(target, length);
}

mode_t mode_of(const QString &name)
{
    struct stat status { };
    return ::stat(QFile::encodeName(name).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

ino_t inode_of(const QString &name)
{
    struct stat status { };
    return ::stat(QFile::encodeName(name).constData(), &status) == 0 ? status.st_ino : 0;
}

// Whether the file holds exactly one hash line, CR LF ended, that stands for typed.
bool holds_hash_of(const QString &name, const std::string &typed)
{
    const QByteArray bytes = read_bytes(name);
    const QByteArray line = bytes.left(bytes.indexOf("\r\n"));
    return line.startsWith("$argon2id$") && bytes == line + "\r\n"
        && files::password_matches(line.toStdString(), typed);
}

// A hash line of the program's own, with one of its cost settings changed.
std::string with_setting(const std::string &line, const QString &setting, const QString &value)
{
    QString changed = QString::fromStdString(line);
    changed.replace(QRegularExpression(QStringLiteral("([$,])%1=[0-9]+").arg(setting)),
        QStringLiteral("\\1%1=%2").arg(setting, value));
    return changed.toStdString();
}

// System calls with which the folder takes no new files (as a read-only
// folder), and one step of the rewrite in place fails with the given errno.
enum class InPlaceStep { none, write, write_after_part, truncate, sync };

FileOps folder_refusing_new_files(InPlaceStep step, int error)
{
    FileOps ops;
    const FileOps real;
    ops.open = [real](int folder, const char *name, int flags, mode_t mode) {
        if ((flags & O_EXCL) != 0) {
            errno = EROFS;
            return -1;
        }
        return real.open(folder, name, flags, mode);
    };
    auto fail = [error] {
        errno = error;
        return -1;
    };
    switch (step) {
    case InPlaceStep::none:
        break;
    case InPlaceStep::write:
        ops.write = failing_write(error, false);
        break;
    case InPlaceStep::write_after_part:
        ops.write = failing_write(error, true);
        break;
    case InPlaceStep::truncate:
        ops.truncate = [fail](int, off_t) { return fail(); };
        break;
    case InPlaceStep::sync:
        ops.sync = [fail](int) { return fail(); };
        break;
    }
    return ops;
}

} // namespace

Q_DECLARE_METATYPE(SaveStep)
Q_DECLARE_METATYPE(InPlaceStep)

class TestFiles : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reads_lines_data();
    void reads_lines();
    void reading_past_the_end_yields_empty_lines();
    void keeps_only_the_first_characters_data();
    void keeps_only_the_first_characters();
    void open_failures_data();
    void open_failures();
    void a_closed_reader_refuses_to_read();
    void data_files_that_are_no_regular_files_are_refused_data();
    void data_files_that_are_no_regular_files_are_refused();
    void lines_up_to_the_bound_are_read_whole();
    void line_beyond_the_bound_is_refused_data();
    void line_beyond_the_bound_is_refused();
    void gigabyte_of_zeros_is_refused_at_the_bound();
    void writes_lines_data();
    void writes_lines();
    void writing_replaces_the_old_file();
    void lines_read_written_and_read_again_stay_the_same_data();
    void lines_read_written_and_read_again_stay_the_same();
    void error_messages_data();
    void error_messages();
    void errno_codes_data();
    void errno_codes();

    void read_password_takes_line_one_whole_data();
    void read_password_takes_line_one_whole();
    void read_password_without_file();
    void save_stores_one_hash_line_data();
    void save_stores_one_hash_line();
    void saved_file_is_readable_by_its_owner_only_data();
    void saved_file_is_readable_by_its_owner_only();
    void save_through_a_symbolic_link_data();
    void save_through_a_symbolic_link();
    void save_through_a_loop_of_links_is_refused();
    void save_in_place_where_the_folder_takes_no_new_files_data();
    void save_in_place_where_the_folder_takes_no_new_files();
    void save_refused_for_a_read_only_file_in_a_writable_folder();
    void fault_while_saving_in_place_data();
    void fault_while_saving_in_place();
    void plain_line_matches_exactly_data();
    void plain_line_matches_exactly();
    void hash_with_other_parameters_needs_upgrade();
    void malformed_hash_line_matches_nothing();
    void hash_line_within_the_programs_costs_is_checked_data();
    void hash_line_within_the_programs_costs_is_checked();
    void hash_line_beyond_the_programs_costs_is_refused_cheaply_data();
    void hash_line_beyond_the_programs_costs_is_refused_cheaply();
    void failed_save_in_unwritable_folder_keeps_old_file();
    void failed_save_of_write_protected_file_keeps_it();
    void failed_save_step_keeps_old_file_data();
    void failed_save_step_keeps_old_file();

    void replacement_data();
    void replacement();

    void input_from_a_fifo_waits_only_until_interrupted_data();
    void input_from_a_fifo_waits_only_until_interrupted();
    void input_changed_while_read_is_refused_data();
    void input_changed_while_read_is_refused();
    void settings_read_only_through_the_users_own_entries_data();
    void settings_read_only_through_the_users_own_entries();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString previous_dir_;
};

void TestFiles::init()
{
    previous_dir_ = QDir::currentPath();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir::setCurrent(dir_->path()));
}

void TestFiles::cleanup()
{
    QDir::setCurrent(previous_dir_);
    QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dir_.reset();
}

void TestFiles::reads_lines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("CR ends a line") << QByteArray("one\rtwo\r") << QStringList{"one", "two"};
    QTest::newRow("CR LF ends a line") << QByteArray("one\r\ntwo\r\n") << QStringList{"one", "two"};
    QTest::newRow("lone LF is a character")
        << QByteArray("one\ntwo\r\nthree") << QStringList{"one\ntwo", "three"};
    QTest::newRow("only one LF after CR is skipped") << QByteArray("a\r\n\nb\r\n") << QStringList{"a", "\nb"};
    QTest::newRow("LF CR is not a line end pair") << QByteArray("a\n\rb") << QStringList{"a\n", "b"};
    QTest::newRow("empty lines") << QByteArray("a\r\r\n\rb") << QStringList{"a", "", "", "b"};
    QTest::newRow("last line without end") << QByteArray("one\r\ntwo") << QStringList{"one", "two"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("Ctrl+Z inside a line ends the file")
        << QByteArray("one\r\ntw\x1Ao\r\nthree") << QStringList{"one", "tw"};
    QTest::newRow("Ctrl+Z at a line start ends the file")
        << QByteArray("one\r\n\x1Atwo\r\n") << QStringList{"one"};
    QTest::newRow("Ctrl+Z first") << QByteArray("\x1A"
                                                "one\r\n")
                                  << QStringList{};
    QTest::newRow("1251 Cyrillic") << QByteArray("\xCF\xE0\xF0\xEE\xEB\xFC\r\n\xA8\xB8\xC0\xDF\xE0\xFF\r\n")
                                   << QStringList{"Пароль", "ЁёАЯая"};
    QTest::newRow("1251 signs") << QByteArray("\x88\xB9\x96\xAB\xBB") << QStringList{"€№–«»"};
    QTest::newRow("undefined byte 0x98")
        << QByteArray("a\x98z") << QStringList{QString("a") + QChar(0x98) + "z"};
    QTest::newRow("NUL byte") << QByteArray("a\0b\r\n", 5) << QStringList{QString("a") + QChar(0) + "b"};

    const QByteArray long_line(3 * buffer_size + 17, 'x');
    QTest::newRow("line longer than the buffer")
        << long_line + "\r\nnext" << QStringList{QString(long_line), "next"};
    const QByteArray filler(buffer_size - 1, 'y');
    QTest::newRow("CR at the buffer end, LF in the next") << filler + "\r\nnext\r\n"
                                                          << QStringList{QString(filler), "next"};
    QTest::newRow("Ctrl+Z first in the second buffer") << QByteArray(buffer_size, 'z')
            + "\x1A"
              "after" << QStringList{QString(buffer_size, 'z')};
}

void TestFiles::reads_lines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    write_bytes("lines.txt", bytes);

    QCOMPARE(read_all_lines("lines.txt"), lines);
}

void TestFiles::reading_past_the_end_yields_empty_lines()
{
    write_bytes("lines.txt", "only\r\n");
    TextLineReader reader("lines.txt");

    QCOMPARE(qs(reader.read_line()), "only");
    QVERIFY(reader.at_end());
    QCOMPARE(qs(reader.read_line()), "");
    QCOMPARE(qs(reader.read_line(100)), "");
    QVERIFY(reader.at_end());
    reader.close();
}

void TestFiles::keeps_only_the_first_characters_data()
{
    QTest::addColumn<QString>("first_line");
    QTest::addColumn<QString>("kept");

    QString cyrillic_150;
    for (int i = 0; i < 150; ++i)
        cyrillic_150 += QChar(0x0430 + i % 32);
    QTest::newRow("150 Cyrillic characters") << cyrillic_150 << cyrillic_150.left(100);
    QTest::newRow("exactly 100") << QString(100, 'a') << QString(100, 'a');
    QTest::newRow("shorter line whole") << "short"
                                        << "short";
    QTest::newRow("longer than the buffer") << QString(2 * buffer_size, 'b') << QString(100, 'b');
}

void TestFiles::keeps_only_the_first_characters()
{
    QFETCH(QString, first_line);
    QFETCH(QString, kept);
    write_all_lines("splash.txt", {first_line, "second", "third"});

    TextLineReader reader("splash.txt");
    QCOMPARE(qs(reader.read_line(100)), kept);
    QCOMPARE(qs(reader.read_line(100)), "second");
    QCOMPARE(qs(reader.read_line(100)), "third");
    QVERIFY(reader.at_end());
}

void TestFiles::open_failures_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing file") << QByteArray("absent.txt") << "File not found";
    QTest::newRow("missing folder") << QByteArray("absent/x.txt") << "File not found";
    QTest::newRow("file used as a folder") << QByteArray("plain.txt/x.txt") << "Invalid filename";
    QTest::newRow("name too long") << QByteArray(5000, 'n') << "Invalid filename";
    QTest::newRow("NUL in the name") << QByteArray("plain.txt\0x", 11) << "Invalid filename";
    QTest::newRow("folder") << QByteArray("folder") << "File access denied";
}

void TestFiles::open_failures()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, message);
    write_bytes("plain.txt", "text\r\n");
    QVERIFY(QDir::current().mkdir("folder"));
    const std::string file_name = name.toStdString();

    QCOMPARE(io_error_of([&] { TextLineReader reader(file_name); }), message);
    TextLineReader reopened("plain.txt");
    QCOMPARE(io_error_of([&] { reopened.open(file_name); }), message);
    QVERIFY(!reopened.is_open());
}

void TestFiles::a_closed_reader_refuses_to_read()
{
    write_bytes("plain.txt", "text\r\n");
    TextLineReader reader("plain.txt");
    reader.close();

    QCOMPARE(io_error_of([&] { reader.read_line(); }), "I/O error 103");
    QCOMPARE(io_error_of([&] { reader.close(); }), "I/O error 103");
}

void TestFiles::data_files_that_are_no_regular_files_are_refused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");

    for (const char *file : {"persent.txt", "topozn.txt"})
        for (const char *kind : {"FIFO", "/dev/zero", "/dev/null", "folder", "socket"})
            QTest::addRow("%s as %s", file, kind) << QString(file) << QString(kind);
}

// The password file is read as the login window reads it, the splash text
// file as the password window's FormCreate reads it, to its end. Each
// ends at once in "File access denied", without waiting for a writer and
// without reading.
void TestFiles::data_files_that_are_no_regular_files_are_refused()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    const std::string name = file.toStdString();
    QVERIFY(make_special_file(kind, name.c_str()));

    const long own_rss = own_peak_rss_kb();
    const ChildRun run = run_in_child(
        [&name] {
            return io_error_of([&name] {
                if (name == files::password_file_name) {
                    files::read_password();
                    return;
                }
                TextLineReader reader(name);
                while (!reader.at_end())
                    reader.read_line();
                reader.close();
            });
        },
        10000);

    QVERIFY2(run.ended, "the reading did not end within 10 s");
    QCOMPARE(run.result, "File access denied");
    QVERIFY2(run.max_rss_kb - own_rss < 32 * 1024,
        qPrintable(QString("%1 kB more").arg(run.max_rss_kb - own_rss)));
}

void TestFiles::lines_up_to_the_bound_are_read_whole()
{
    const QByteArray longest(qsizetype(TextLineReader::max_line_bytes), 'l');
    write_bytes("lines.txt", longest + "\r\n" + longest);

    QCOMPARE(read_all_lines("lines.txt"), (QStringList{QString(longest), QString(longest)}));

    TextLineReader reader("lines.txt");
    QCOMPARE(qs(reader.read_line(100)), QString(100, 'l'));
    QCOMPARE(qs(reader.read_line(100)), QString(100, 'l'));
    QVERIFY(reader.at_end());
}

void TestFiles::line_beyond_the_bound_is_refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("max_chars"); // 0: whole lines
    QTest::addColumn<QStringList>("lines_before");

    const QByteArray too_long(qsizetype(TextLineReader::max_line_bytes) + 1, 'x');
    QTest::newRow("first line one byte too long") << too_long + "\r\nnext\r\n" << 0 << QStringList{};
    QTest::newRow("first line too long, file ends in it") << too_long << 0 << QStringList{};
    QTest::newRow("second line too long") << "first\r\n" + too_long << 0 << QStringList{"first"};
    QTest::newRow("too long to skip after the splash's 100 characters") << "ok\r\n" + too_long
            + "\r\nthird\r\n" << 100 << QStringList{"ok"};
    QTest::newRow("Ctrl+Z after the bound") << too_long + "\x1A" << 0 << QStringList{};
    QTest::newRow("NUL bytes") << QByteArray(too_long.size(), '\0') << 0 << QStringList{};
    QTest::newRow("lone LFs are no line ends") << QByteArray(too_long.size(), '\n') << 0 << QStringList{};
}

// A line longer than the bound is refused as too large; the reader then
// refuses every further read.
void TestFiles::line_beyond_the_bound_is_refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, max_chars);
    QFETCH(QStringList, lines_before);
    write_bytes("lines.txt", bytes);
    const std::size_t cut = max_chars == 0 ? TextLineReader::whole_line : std::size_t(max_chars);

    TextLineReader reader("lines.txt");
    for (const QString &line : lines_before)
        QCOMPARE(qs(reader.read_line(cut)), line);
    QCOMPARE(io_error_of([&] { reader.read_line(cut); }), "I/O error 27");
    QCOMPARE(io_error_of([&] { reader.read_line(cut); }), "I/O error 27");
    QCOMPARE(io_error_of([&] { reader.at_end(); }), "I/O error 27");
    reader.close();

    write_bytes(files::password_file_name, bytes);
    if (lines_before.isEmpty())
        QCOMPARE(io_error_of([] { files::read_password(); }), "I/O error 27");
    else
        QCOMPARE(qs(files::read_password()), lines_before.first());
}

// A regular file of a gigabyte that takes no room on the disk: as a line it
// never ends, and it is refused after the bound, not read to its end.
void TestFiles::gigabyte_of_zeros_is_refused_at_the_bound()
{
    for (const char *name : {files::password_file_name, "topozn.txt"}) {
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::ftruncate(fd, off_t{1} << 30), 0);
        ::close(fd);
    }
    const long own_rss = own_peak_rss_kb();
    const ChildRun run = run_in_child(
        [] {
            const QString password = io_error_of([] { files::read_password(); });
            const QString splash = io_error_of([] {
                TextLineReader reader("topozn.txt");
                reader.read_line(100);
            });
            return password + " / " + splash;
        },
        10000);

    QVERIFY2(run.ended, "the reading did not end within 10 s");
    QCOMPARE(run.result, "I/O error 27 / I/O error 27");
    QVERIFY2(run.max_rss_kb - own_rss < 32 * 1024,
        qPrintable(QString("%1 kB more").arg(run.max_rss_kb - own_rss)));
    QVERIFY2(run.cpu_seconds < 1, qPrintable(QString("%1 s of processor time").arg(run.cpu_seconds)));
}

void TestFiles::writes_lines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("CR LF after every line") << QStringList{"a", "", "b"} << QByteArray("a\r\n\r\nb\r\n");
    QTest::newRow("no lines") << QStringList{} << QByteArray();
    QTest::newRow("1251 Cyrillic") << QStringList{"Пароль", "Ёё№"}
                                   << QByteArray("\xCF\xE0\xF0\xEE\xEB\xFC\r\n\xA8\xB8\xB9\r\n");
    QTest::newRow("U+0098 back to 0x98")
        << QStringList{QString("a") + QChar(0x98)} << QByteArray("a\x98\r\n");
    QTest::newRow("characters outside the code page") << QStringList{"a中b😀c"} << QByteArray("a?b?c\r\n");
    QTest::newRow("Latin-1 letter is not Cyrillic") << QStringList{"\u00C0"} << QByteArray("?\r\n");
    QTest::newRow("longer than any buffer")
        << QStringList{QString(3 * buffer_size, 'w')} << QByteArray(3 * buffer_size, 'w') + "\r\n";
}

void TestFiles::writes_lines()
{
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, bytes);

    write_all_lines("out.txt", lines);

    QCOMPARE(read_bytes("out.txt"), bytes);
}

void TestFiles::writing_replaces_the_old_file()
{
    write_bytes("out.txt", "a much longer old content\r\nsecond\r\n");
    TextLineWriter writer("out.txt");
    writer.write_line("\xFF"
                      "a\xD0\xBF\xD0"); // a stray byte, "aп", a cut-off sequence
    writer.close();

    QCOMPARE(read_bytes("out.txt"), QByteArray("?a\xEF?\r\n"));
    QCOMPARE(io_error_of([&] { TextLineWriter("absent/out.txt"); }), "File not found");
    QCOMPARE(io_error_of([&] { writer.write_line("late"); }), "I/O error 103");
}

void TestFiles::lines_read_written_and_read_again_stay_the_same_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QByteArray every_byte;
    for (int byte = 0; byte < 256; ++byte)
        every_byte += char(byte);
    QTest::newRow("every byte value") << every_byte;
    QByteArray every_byte_reversed = every_byte;
    std::reverse(every_byte_reversed.begin(), every_byte_reversed.end());
    QTest::newRow("every byte value, reversed") << every_byte_reversed;
    QTest::newRow("line ends in a tangle") << QByteArray("\n\r\n\n\r\r\n\r\n\n");

    QRandomGenerator random(20240501);
    for (int sample = 0; sample < 8; ++sample) {
        QByteArray bytes(random.bounded(1, 3 * int(buffer_size)), '\0');
        for (char &byte : bytes)
            byte = char(random.bounded(256));
        QTest::newRow(qPrintable(QString("random bytes %1").arg(sample))) << bytes;
    }
}

void TestFiles::lines_read_written_and_read_again_stay_the_same()
{
    QFETCH(QByteArray, bytes);
    write_bytes("in.txt", bytes);

    const QStringList lines = read_all_lines("in.txt");
    write_all_lines("out.txt", lines);

    QCOMPARE(read_all_lines("out.txt"), lines);
}

void TestFiles::error_messages_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("2") << 2 << "File not found";
    QTest::newRow("3") << 3 << "Invalid filename";
    QTest::newRow("4") << 4 << "Too many open files";
    QTest::newRow("5") << 5 << "File access denied";
    QTest::newRow("100") << 100 << "Read beyond end of file";
    QTest::newRow("101") << 101 << "Disk full";
    QTest::newRow("106") << 106 << "Invalid numeric input";
    QTest::newRow("other") << 23 << "I/O error 23";
}

void TestFiles::error_messages()
{
    QFETCH(int, code);
    QFETCH(QString, message);

    const IoError error(code);

    QCOMPARE(error.code(), code);
    QCOMPARE(QString::fromUtf8(error.what()), message);
}

void TestFiles::errno_codes_data()
{
    QTest::addColumn<int>("errno_value");
    QTest::addColumn<bool>("on_name");
    QTest::addColumn<int>("code");

    QTest::newRow("ENOENT") << ENOENT << true << 2;
    QTest::newRow("ENOTDIR") << ENOTDIR << true << 3;
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << true << 3;
    QTest::newRow("EINVAL on a name") << EINVAL << true << 3;
    QTest::newRow("EINVAL on a file") << EINVAL << false << EINVAL;
    QTest::newRow("EMFILE") << EMFILE << false << 4;
    QTest::newRow("ENFILE") << ENFILE << false << 4;
    QTest::newRow("EACCES") << EACCES << true << 5;
    QTest::newRow("EPERM") << EPERM << true << 5;
    QTest::newRow("EROFS") << EROFS << true << 5;
    QTest::newRow("EISDIR") << EISDIR << false << 5;
    QTest::newRow("ENOSPC") << ENOSPC << false << 101;
    QTest::newRow("EDQUOT") << EDQUOT << false << 101;
    QTest::newRow("EXDEV keeps its number") << EXDEV << true << EXDEV;
    QTest::newRow("EIO does not pass for access denied") << EIO << false << 1000 + EIO;
}

void TestFiles::errno_codes()
{
    QFETCH(int, errno_value);
    QFETCH(bool, on_name);
    QFETCH(int, code);

    QCOMPARE(
        files::io_error_code(errno_value, on_name ? files::IoCall::on_name : files::IoCall::on_file), code);
}

void TestFiles::read_password_takes_line_one_whole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("password");

    QTest::newRow("two lines") << QByteArray("first\r\nsecond\r\n") << "first";
    QTest::newRow("spaces kept") << QByteArray("  k \r\n") << "  k ";
    QTest::newRow("lone LF belongs to the password") << QByteArray("ab\ncd\r\nx\r\n") << "ab\ncd";
    QTest::newRow("empty line") << QByteArray("\r\nsecond\r\n") << "";
    QTest::newRow("empty file") << QByteArray() << "";
    QTest::newRow("1251 password") << QByteArray("\xEF\xE0\xF0\xEE\xEB\xFC\r\n") << "пароль";
    QTest::newRow("no line end") << QByteArray("k") << "k";
}

void TestFiles::read_password_takes_line_one_whole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, password);
    write_bytes(files::password_file_name, bytes);

    QCOMPARE(qs(files::read_password()), password);
}

void TestFiles::read_password_without_file()
{
    QCOMPARE(io_error_of([] { files::read_password(); }), "File not found");
}

void TestFiles::save_stores_one_hash_line_data()
{
    QTest::addColumn<QByteArray>("old_bytes");
    QTest::addColumn<QString>("typed");

    QTest::newRow("over two plain lines") << QByteArray("old\r\nsecond\r\n") << "new pass";
    QTest::newRow("empty password") << QByteArray("old\r\n") << "";
    QTest::newRow("trailing space") << QByteArray("old\r\n") << "new ";
    QTest::newRow("outside the code page") << QByteArray("old\r\n") << "пароль中";
    QTest::newRow("no file before") << QByteArray() << "new";
}

void TestFiles::save_stores_one_hash_line()
{
    QFETCH(QByteArray, old_bytes);
    QFETCH(QString, typed);
    if (!old_bytes.isEmpty())
        write_bytes(files::password_file_name, old_bytes);

    files::save_password(typed.toStdString());

    const QByteArray bytes = read_bytes(files::password_file_name);
    QVERIFY2(QRegularExpression(R"(\A\$argon2id\$[^\r\n\x1A]+\r\n\z)")
                 .match(QString::fromLatin1(bytes))
                 .hasMatch(),
        bytes.constData());
    QCOMPARE(files_in_current_dir(), QStringList{files::password_file_name});
    const std::string stored = files::read_password();
    QVERIFY(files::password_matches(stored, typed.toStdString()));
    QVERIFY(!files::password_matches(stored, "old"));
    QVERIFY(!files::password_matches(stored, typed.toUpper().toStdString() + "x"));
    QVERIFY(!files::password_matches(stored, typed.trimmed().toStdString() + " x"));
    QVERIFY(!files::password_needs_upgrade(stored));
}

void TestFiles::saved_file_is_readable_by_its_owner_only_data()
{
    QTest::addColumn<int>("old_mode"); // -1: no file before
    QTest::addColumn<int>("creation_mask");

    QTest::newRow("over a file readable by all") << 0644 << 022;
    QTest::newRow("over a file of the owner's group") << 0640 << 022;
    QTest::newRow("over a file writable by all") << 0666 << 0;
    QTest::newRow("no file before, no creation mask") << -1 << 0;
    QTest::newRow("no file before, a mask that takes the owner's writing") << -1 << 0277;
}

void TestFiles::saved_file_is_readable_by_its_owner_only()
{
    QFETCH(int, old_mode);
    QFETCH(int, creation_mask);
    if (old_mode >= 0) {
        write_bytes(files::password_file_name, "old\r\n");
        QCOMPARE(::chmod(files::password_file_name, mode_t(old_mode)), 0);
    }

    const mode_t previous_mask = ::umask(mode_t(creation_mask));
    const QString error = io_error_of([] { files::save_password("new"); });
    ::umask(previous_mask);

    QCOMPARE(error, "<no error>");
    QCOMPARE(mode_of(files::password_file_name), mode_t(0600));
    QVERIFY(holds_hash_of(files::password_file_name, "new"));
}

void TestFiles::save_through_a_symbolic_link_data()
{
    QTest::addColumn<QStringList>("links"); // each "name -> target", made in this order
    QTest::addColumn<QString>("target"); // the file that takes the password
    QTest::addColumn<bool>("target_exists");

    QTest::newRow("link to a file beside it") << QStringList{"persent.txt -> real.txt"} << "real.txt" << true;
    QTest::newRow("relative link into a subfolder")
        << QStringList{"persent.txt -> sub/real.txt"} << "sub/real.txt" << true;
    QTest::newRow("absolute link into another folder")
        << QStringList{"persent.txt -> <other>/real.txt"} << "<other>/real.txt" << true;
    QTest::newRow("chain of links, relative to each link's folder")
        << QStringList{"sub/second -> real.txt", "persent.txt -> sub/second"} << "sub/real.txt" << true;
    QTest::newRow("link to a file not there yet")
        << QStringList{"persent.txt -> sub/new.txt"} << "sub/new.txt" << false;
}

// The link stays a link, and the file it leads to takes the new password,
// saved beside it, owner only; nothing is left behind in either folder.
void TestFiles::save_through_a_symbolic_link()
{
    QFETCH(QStringList, links);
    QFETCH(QString, target);
    QFETCH(bool, target_exists);
    QTemporaryDir other;
    const auto placed = [&other](QString text) { return text.replace("<other>", other.path()); };
    QVERIFY(QDir::current().mkdir("sub"));
    target = placed(target);
    if (target_exists) {
        write_bytes(target, "old\r\n");
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    }
    for (const QString &link : links) {
        const QStringList parts = placed(link).split(" -> ");
        QCOMPARE(
            ::symlink(QFile::encodeName(parts[1]).constData(), QFile::encodeName(parts[0]).constData()), 0);
    }
    const QString first_target = read_link(files::password_file_name);

    QCOMPARE(io_error_of([] { files::save_password("new"); }), "<no error>");

    QCOMPARE(read_link(files::password_file_name), first_target);
    QVERIFY(holds_hash_of(target, "new"));
    QCOMPARE(mode_of(target), mode_t(0600));
    QVERIFY(files::password_matches(files::read_password(), "new"));
    const QStringList beside_target =
        QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    QCOMPARE(beside_target.filter(".tmp"), QStringList());
    QCOMPARE(files_in_current_dir().filter(".tmp"), QStringList());
}

void TestFiles::save_through_a_loop_of_links_is_refused()
{
    QCOMPARE(::symlink("other", files::password_file_name), 0);
    QCOMPARE(::symlink(files::password_file_name, "other"), 0);

    QCOMPARE(io_error_of([] { files::save_password("new"); }), QString("I/O error %1").arg(ELOOP));

    QCOMPARE(read_link(files::password_file_name), "other");
    QCOMPARE(read_link("other"), files::password_file_name);
}

void TestFiles::save_in_place_where_the_folder_takes_no_new_files_data()
{
    QTest::addColumn<bool>("through_a_link");
    QTest::newRow("the password file in a read-only folder") << false;
    QTest::newRow("a link to a file in a read-only folder") << true;
}

// A read-only folder (a read-only mount) whose password file is writable (a
// mount of its own): the file is rewritten in place. It keeps its inode,
// holds the new hash line only, however long the old one was, and is read
// by its owner only.
void TestFiles::save_in_place_where_the_folder_takes_no_new_files()
{
    QFETCH(bool, through_a_link);
    ScratchMount folder;
    if (!folder.mounted())
        QSKIP("mounting a tmpfs needs root");
    const QString file = folder.path(through_a_link ? "real.txt" : files::password_file_name);
    write_bytes(file, QByteArray(300, 'k') + "\r\nsecond line\r\n");
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    const ino_t inode = inode_of(file);
    QVERIFY(folder.keep_file_writable(QFileInfo(file).fileName()));
    QVERIFY(folder.make_folder_read_only());
    if (through_a_link)
        QCOMPARE(::symlink(QFile::encodeName(file).constData(), files::password_file_name), 0);
    else
        QVERIFY(QDir::setCurrent(folder.path()));
    QCOMPARE(
        ::open(QFile::encodeName(folder.path("probe")).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600),
        -1);
    QCOMPARE(errno, EROFS);

    QCOMPARE(io_error_of([] { files::save_password("new"); }), "<no error>");

    QVERIFY(holds_hash_of(file, "new"));
    QCOMPARE(inode_of(file), inode);
    QCOMPARE(mode_of(file), mode_t(0600));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
        QStringList{QFileInfo(file).fileName()});
    if (through_a_link)
        QCOMPARE(read_link(files::password_file_name), file);
}

void TestFiles::save_refused_for_a_read_only_file_in_a_writable_folder()
{
    ScratchMount folder;
    if (!folder.mounted())
        QSKIP("mounting a tmpfs needs root");
    write_bytes(folder.path(files::password_file_name), "k\r\n");
    QVERIFY(folder.make_file_read_only(files::password_file_name));
    QVERIFY(QDir::setCurrent(folder.path()));

    QCOMPARE(io_error_of([] { files::save_password("new"); }), "File access denied");

    QCOMPARE(read_bytes(files::password_file_name), QByteArray("k\r\n"));
    QCOMPARE(files_in_current_dir(), QStringList{files::password_file_name});
}

void TestFiles::fault_while_saving_in_place_data()
{
    QTest::addColumn<InPlaceStep>("step");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("left"); // "old", "new", or "damaged": neither, and not empty

    QTest::newRow("no fault") << InPlaceStep::none << 0 << "<no error>"
                              << "new";
    QTest::newRow("write, disk full at once") << InPlaceStep::write << ENOSPC << "Disk full"
                                              << "old";
    QTest::newRow("write, disk full after a part") << InPlaceStep::write_after_part << ENOSPC << "Disk full"
                                                   << "damaged";
    QTest::newRow("cutting to length, device error") << InPlaceStep::truncate << EIO << "I/O error 1005"
                                                     << "new";
    QTest::newRow("sync, device error") << InPlaceStep::sync << EIO << "I/O error 1005"
                                        << "new";
}

// The rewrite in place writes over the old line before it cuts the file to
// length: a failure never leaves the file empty (an empty password file
// would let an empty password in), and is reported.
void TestFiles::fault_while_saving_in_place()
{
    QFETCH(InPlaceStep, step);
    QFETCH(int, error);
    QFETCH(QString, message);
    QFETCH(QString, left);
    write_bytes(files::password_file_name, "k\r\nsecond\r\n");

    QCOMPARE(
        io_error_of([&] { files::save_password("new", folder_refusing_new_files(step, error)); }), message);

    const QByteArray bytes = read_bytes(files::password_file_name);
    QVERIFY(!bytes.isEmpty());
    const std::string stored = files::read_password();
    QCOMPARE(files::password_matches(stored, "k"), left == "old");
    QCOMPARE(files::password_matches(stored, "new"), left == "new");
    QVERIFY(files::password_matches(stored, "") == false);
    if (left == "old")
        QCOMPARE(bytes, QByteArray("k\r\nsecond\r\n"));
    if (step == InPlaceStep::none)
        QVERIFY(holds_hash_of(files::password_file_name, "new"));
    QCOMPARE(files_in_current_dir(), QStringList{files::password_file_name});
}

void TestFiles::plain_line_matches_exactly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");

    QTest::newRow("same letter") << QByteArray("k\r\n") << "k" << true;
    QTest::newRow("other case") << QByteArray("k\r\n") << "K" << false;
    QTest::newRow("extra space") << QByteArray("k\r\n") << "k " << false;
    QTest::newRow("missing space") << QByteArray("k \r\n") << "k" << false;
    QTest::newRow("prefix") << QByteArray("kk\r\n") << "k" << false;
    QTest::newRow("empty typed against a letter") << QByteArray("k\r\n") << "" << false;
    QTest::newRow("empty password") << QByteArray("\r\n") << "" << true;
    QTest::newRow("1251 password") << QByteArray("\xCF\xE0\xF0\xEE\xEB\xFC\r\n") << "Пароль" << true;
    QTest::newRow("1251 password, other case")
        << QByteArray("\xCF\xE0\xF0\xEE\xEB\xFC\r\n") << "пароль" << false;
}

void TestFiles::plain_line_matches_exactly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    write_bytes(files::password_file_name, bytes);

    const std::string stored = files::read_password();

    QCOMPARE(files::password_matches(stored, typed.toStdString()), matches);
    QVERIFY(files::password_needs_upgrade(stored));
}

void TestFiles::hash_with_other_parameters_needs_upgrade()
{
    const std::string fresh = files::hash_password("k");
    QVERIFY(!files::password_needs_upgrade(fresh));
    const QString fresh_text = qs(fresh);
    QVERIFY2(fresh_text.contains(",t=2,"), fresh.c_str());

    const std::string older = QString(fresh_text).replace(",t=2,", ",t=1,").toStdString();

    QVERIFY(files::password_needs_upgrade(older));
    QVERIFY(!files::password_matches(older, "k"));
}

void TestFiles::malformed_hash_line_matches_nothing()
{
    const std::string malformed = "$argon2id$not a hash";

    QVERIFY(!files::password_matches(malformed, malformed));
    QVERIFY(!files::password_matches(malformed, ""));
    QVERIFY(files::password_needs_upgrade(malformed));
}

void TestFiles::hash_line_within_the_programs_costs_is_checked_data()
{
    QTest::addColumn<qulonglong>("passes");
    QTest::addColumn<qulonglong>("memory");

    QTest::newRow("the program's own")
        << qulonglong(crypto_pwhash_OPSLIMIT_INTERACTIVE) << qulonglong(crypto_pwhash_MEMLIMIT_INTERACTIVE);
    QTest::newRow("fewer passes, less memory")
        << qulonglong(crypto_pwhash_OPSLIMIT_MIN) << qulonglong(crypto_pwhash_MEMLIMIT_MIN);
}

// A hash line that costs no more than the program's own is checked as usual.
void TestFiles::hash_line_within_the_programs_costs_is_checked()
{
    QFETCH(qulonglong, passes);
    QFETCH(qulonglong, memory);
    QVERIFY(sodium_init() >= 0);
    char line[crypto_pwhash_STRBYTES];
    QCOMPARE(crypto_pwhash_argon2id_str(line, "k", 1, passes, memory), 0);

    QVERIFY(files::password_matches(line, "k"));
    QVERIFY(!files::password_matches(line, "K"));
}

void TestFiles::hash_line_beyond_the_programs_costs_is_refused_cheaply_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("value");

    QTest::newRow("4 GiB of memory") << "m"
                                     << "4194304";
    QTest::newRow("one KiB more than the program's")
        << "m" << QString::number(crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024 + 1);
    QTest::newRow("a hundred million passes") << "t"
                                              << "100000000";
    QTest::newRow("one pass more than the program's")
        << "t" << QString::number(crypto_pwhash_OPSLIMIT_INTERACTIVE + 1);
    QTest::newRow("four lanes") << "p"
                                << "4";
    QTest::newRow("memory beyond any number") << "m"
                                              << "99999999999999999999999999";
}

// A damaged hash line whose cost settings exceed the program's own matches
// nothing, not even the password it was made from, and the refusal costs
// no more time or memory than checking a sound line does. Each check runs
// in a child process of its own, so that its peak memory shows, and a check
// that would run for hours is cut short.
void TestFiles::hash_line_beyond_the_programs_costs_is_refused_cheaply()
{
    QFETCH(QString, setting);
    QFETCH(QString, value);
    const std::string sound = files::hash_password("k");
    const std::string damaged = with_setting(sound, setting, value);
    QVERIFY(damaged != sound);

    const ChildRun normal = run_in_child(
        [&sound] { return files::password_matches(sound, "k") ? QString("matches") : QString("refused"); },
        60000);
    const ChildRun refused = run_in_child(
        [&damaged] {
            return files::password_matches(damaged, "k") ? QString("matches") : QString("refused");
        },
        60000);

    QVERIFY(normal.ended);
    QCOMPARE(normal.result, "matches");
    QVERIFY2(refused.ended, "the check did not end within a minute");
    QCOMPARE(refused.result, "refused");
    qInfo("sound line: %.3f s, %ld kB; damaged line: %.3f s, %ld kB", normal.cpu_seconds, normal.max_rss_kb,
        refused.cpu_seconds, refused.max_rss_kb);
    QVERIFY2(refused.max_rss_kb <= normal.max_rss_kb + 8 * 1024,
        qPrintable(QString("%1 kB against %2 kB").arg(refused.max_rss_kb).arg(normal.max_rss_kb)));
    QVERIFY2(refused.cpu_seconds <= 2 * normal.cpu_seconds + 0.1,
        qPrintable(QString("%1 s against %2 s").arg(refused.cpu_seconds).arg(normal.cpu_seconds)));
}

void TestFiles::failed_save_in_unwritable_folder_keeps_old_file()
{
    if (!permissions_bind_this_process())
        QSKIP("This process writes into read-only folders (root); the injected failures cover this path");
    write_bytes(files::password_file_name, "k\r\n");
    QVERIFY(QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::ExeOwner));

    QCOMPARE(io_error_of([] { files::save_password("new"); }), "File access denied");

    QCOMPARE(read_bytes(files::password_file_name), QByteArray("k\r\n"));
    QCOMPARE(files_in_current_dir(), QStringList{files::password_file_name});
}

void TestFiles::failed_save_of_write_protected_file_keeps_it()
{
    if (!permissions_bind_this_process())
        QSKIP("This process writes over write-protected files (root)");
    write_bytes(files::password_file_name, "k\r\n");
    QVERIFY(QFile::setPermissions(files::password_file_name, QFile::ReadOwner));

    QCOMPARE(io_error_of([] { files::save_password("new"); }), "File access denied");

    QCOMPARE(read_bytes(files::password_file_name), QByteArray("k\r\n"));
    QCOMPARE(files_in_current_dir(), QStringList{files::password_file_name});
}

void TestFiles::failed_save_step_keeps_old_file_data()
{
    QTest::addColumn<SaveStep>("step");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");

    QTest::newRow("create, access denied") << SaveStep::create << EACCES << "File access denied";
    QTest::newRow("create, too many files") << SaveStep::create << EMFILE << "Too many open files";
    QTest::newRow("create, read-only file system") << SaveStep::create << EROFS << "File access denied";
    QTest::newRow("write, disk full") << SaveStep::write << ENOSPC << "Disk full";
    QTest::newRow("write, quota") << SaveStep::write << EDQUOT << "Disk full";
    QTest::newRow("write, disk full after a part") << SaveStep::write_after_part << ENOSPC << "Disk full";
    QTest::newRow("sync, device error") << SaveStep::sync << EIO << "I/O error 1005";
    QTest::newRow("close, disk full") << SaveStep::close << ENOSPC << "Disk full";
    QTest::newRow("rename, access denied") << SaveStep::rename << EACCES << "File access denied";
    QTest::newRow("rename, other device") << SaveStep::rename << EXDEV << QString("I/O error %1").arg(EXDEV);
}

void TestFiles::failed_save_step_keeps_old_file()
{
    QFETCH(SaveStep, step);
    QFETCH(int, error);
    QFETCH(QString, message);
    write_bytes(files::password_file_name, "k\r\nsecond\r\n");

    QCOMPARE(io_error_of([&] { files::save_password("new", failing_at(step, error)); }), message);

    QCOMPARE(read_bytes(files::password_file_name), QByteArray("k\r\nsecond\r\n"));
    QCOMPARE(files_in_current_dir(), QStringList{files::password_file_name});
    const std::string stored = files::read_password();
    QVERIFY(files::password_matches(stored, "k"));
    QVERIFY(!files::password_matches(stored, "new"));
}

void TestFiles::replacement_data()
{
    QTest::addColumn<QByteArray>("old"); // null: no file before
    QTest::addColumn<QString>("writing"); // "in pieces", or "by name" as a library that opens a file by name
    QTest::addColumn<QString>("ending"); // "commit", "commit if absent" or "abandon"
    QTest::addColumn<QByteArray>("appearing"); // null, or a file made at the target meanwhile
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<bool>("committed");

    const QByteArray none;
    QTest::newRow("new file, in pieces") << none << "in pieces"
                                         << "commit" << none << QByteArray("new content") << true;
    QTest::newRow("over a file, by name") << QByteArray("old") << "by name"
                                          << "commit" << none << QByteArray("new content") << true;
    QTest::newRow("abandoned") << QByteArray("old") << "in pieces"
                               << "abandon" << none << QByteArray("old") << false;
    QTest::newRow("only if absent, and it is")
        << none << "by name"
        << "commit if absent" << none << QByteArray("new content") << true;
    QTest::newRow("only if absent, and one appeared")
        << none << "in pieces"
        << "commit if absent" << QByteArray("another's copy") << QByteArray("another's copy") << false;
}

// The replacement of a file, as the password file, the batch program, the
// desktop entry's first copy and any file of results use it: the target
// holds the old bytes or the new ones, keeps its mode, and no temporary file
// is left.
void TestFiles::replacement()
{
    QFETCH(QByteArray, old);
    QFETCH(QString, writing);
    QFETCH(QString, ending);
    QFETCH(QByteArray, appearing);
    QFETCH(QByteArray, left);
    QFETCH(bool, committed);
    if (!old.isNull()) {
        write_bytes("out.csv", old);
        QCOMPARE(::chmod("out.csv", 0640), 0);
    }

    bool done = false;
    {
        files::AtomicFile file(files::WritePlace::of("out.csv"));
        if (writing == "in pieces") {
            file.write("new ");
            file.write("content");
        } else {
            std::FILE *by_name = std::fopen(file.temporary_path().c_str(), "wb");
            QVERIFY(by_name != nullptr);
            QCOMPARE(std::fputs("new content", by_name) >= 0, true);
            QCOMPARE(std::fclose(by_name), 0);
        }
        QCOMPARE(read_bytes("out.csv"), old.isNull() ? QByteArray("<missing>") : old);
        if (!appearing.isNull())
            write_bytes("out.csv", appearing);
        if (ending == "commit") {
            file.commit();
            done = true;
        } else if (ending == "commit if absent") {
            done = file.commit_if_absent();
        }
    }

    QCOMPARE(done, committed);
    QCOMPARE(read_bytes("out.csv"), left);
    QCOMPARE(files_in_current_dir(), QStringList{"out.csv"});
    if (!old.isNull())
        QCOMPARE(mode_of("out.csv"), mode_t(0640));
}

// A FIFO opens at once, whether a writer is there or not; a read waits for
// bytes, and an interruption from another thread ends the wait. Each case
// runs in a child process that is killed if it hangs.
void TestFiles::input_from_a_fifo_waits_only_until_interrupted_data()
{
    QTest::addColumn<QByteArray>("written"); // what a writer sends, then waits; null: no writer
    QTest::addColumn<bool>("writer_leaves");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("no writer ever") << QByteArray() << false << "interrupted after 0 bytes";
    QTest::newRow("a writer that stalls after a header and a row")
        << QByteArray("S;pz;n;w;K;y3;y4\n1;2;3;4;5;6;7\n") << false << "interrupted after 31 bytes";
    QTest::newRow("a writer that sends and leaves") << QByteArray("S;pz\n") << true << "ended after 5 bytes";
}

void TestFiles::input_from_a_fifo_waits_only_until_interrupted()
{
    QFETCH(QByteArray, written);
    QFETCH(bool, writer_leaves);
    QFETCH(QString, outcome);
    QCOMPARE(::mkfifo("table.csv", 0600), 0);
    const ChildRun run = run_in_child(
        [&written, writer_leaves] {
            int writer = -1;
            if (!written.isNull()) {
                // Opened for reading and writing, which never waits.
                writer = ::open("table.csv", O_RDWR | O_CLOEXEC);
                if (::write(writer, written.constData(), static_cast<std::size_t>(written.size()))
                    != written.size())
                    return QStringLiteral("not written");
            }
            files::ReadInterruption interruption;
            files::InputFile input("table.csv", &interruption);
            if (writer >= 0 && writer_leaves) {
                // The reader is there: the FIFO ends once the writer goes.
                ::close(writer);
            }
            std::thread interrupter([&interruption] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                interruption.interrupt();
            });
            std::size_t got = 0;
            QString result;
            try {
                char buffer[4096];
                while (const std::size_t count = input.read(buffer, sizeof buffer))
                    got += count;
                result = QStringLiteral("ended after %1 bytes").arg(got);
            } catch (const files::ReadInterrupted &) {
                result = QStringLiteral("interrupted after %1 bytes").arg(got);
            }
            interrupter.join();
            return result;
        },
        5000);
    QVERIFY2(run.ended, "the read was not interrupted");
    QCOMPARE(run.result, outcome);
}

void TestFiles::input_changed_while_read_is_refused_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("refused");
    QTest::newRow("unchanged") << "none" << false;
    QTest::newRow("a row added") << "append" << true;
    QTest::newRow("rewritten to the same size") << "rewrite" << true;
    QTest::newRow("replaced by another file") << "replace" << true;
}

void TestFiles::input_changed_while_read_is_refused()
{
    QFETCH(QString, change);
    QFETCH(bool, refused);
    write_bytes("table.csv", "S;pz;n;w;K;y3;y4\n1;2;3;4;5;6;7\n");
    files::InputFile input("table.csv");
    char buffer[16];
    QCOMPARE(input.read(buffer, sizeof buffer), std::size_t(16));
    if (change == "append") {
        QFile file("table.csv");
        QVERIFY(file.open(QIODevice::Append));
        file.write("8;9;10;11;12;13;14\n");
    } else if (change == "rewrite") {
        // A later time of change: the same bytes' count, other bytes.
        QTest::qWait(20);
        write_bytes("table.csv", "S;pz;n;w;K;y3;y4\n9;9;9;9;9;9;9\n");
    } else if (change == "replace") {
        write_bytes("other.csv", "S;pz;n;w;K;y3;y4\n1;2;3;4;5;6;7\n");
        QCOMPARE(::rename("other.csv", "table.csv"), 0);
    }
    try {
        input.check_unchanged("table.csv");
        QVERIFY2(!refused, "a changed file was taken");
    } catch (const files::FileError &error) {
        QVERIFY2(refused, error.what());
        QVERIFY2(QString::fromUtf8(error.what())
                     .startsWith(QStringLiteral("table.csv: файл изменился, пока его читали")),
            error.what());
    }
}

// Settings are read only through folders, links and files that the user
// (or root) owns: another user's link, folder or file in a shared folder is
// refused by its name, where it would lead to that user's settings. Run as
// root: the other user is nobody.
void TestFiles::settings_read_only_through_the_users_own_entries_data()
{
    QTest::addColumn<QString>("planted"); // what nobody plants in the shared settings folder
    QTest::addColumn<QString>("refused"); // the entry named in the refusal; empty: read

    QTest::newRow("nobody's link to nobody's file") << "link"
                                                    << "shared/kalventa/averages.csv";
    QTest::newRow("nobody's folder") << "folder"
                                     << "shared/kalventa";
    QTest::newRow("nobody's file") << "file"
                                   << "shared/kalventa/averages.csv";
    QTest::newRow("the user's link to nobody's file") << "own link"
                                                      << "elsewhere/averages.csv";
    QTest::newRow("the user's own file, through the user's link") << "own"
                                                                  << "";
}

void TestFiles::settings_read_only_through_the_users_own_entries()
{
    QFETCH(QString, planted);
    QFETCH(QString, refused);
    if (::geteuid() != 0)
        QSKIP("another user's files are made as root");
    constexpr uid_t nobody = 65534;
    // A shared folder as /tmp is: sticky and writable by all.
    QVERIFY(QDir().mkdir("shared"));
    QCOMPARE(::chmod("shared", 01777), 0);
    QVERIFY(QDir().mkdir("elsewhere"));
    write_bytes("elsewhere/averages.csv", "Год показателей отрасли\n2023\n");
    QCOMPARE(::chown("elsewhere/averages.csv", planted == "own" ? 0 : nobody, 0), 0);
    const auto owned_by = [](const char *path, uid_t owner) { QCOMPARE(::lchown(path, owner, owner), 0); };
    if (planted == "folder") {
        QVERIFY(QDir().mkdir("shared/kalventa"));
        owned_by("shared/kalventa", nobody);
        write_bytes("shared/kalventa/averages.csv", "Год показателей отрасли\n2023\n");
        owned_by("shared/kalventa/averages.csv", nobody);
    } else {
        QVERIFY(QDir().mkdir("shared/kalventa"));
        QCOMPARE(::chmod("shared/kalventa", 01777), 0);
        if (planted == "file") {
            write_bytes("shared/kalventa/averages.csv", "Год показателей отрасли\n2023\n");
            owned_by("shared/kalventa/averages.csv", nobody);
        } else {
            QCOMPARE(::symlink("../../elsewhere/averages.csv", "shared/kalventa/averages.csv"), 0);
            owned_by("shared/kalventa/averages.csv", planted == "link" ? nobody : 0);
        }
    }
    const std::string path = QDir::current().filePath("shared/kalventa/averages.csv").toStdString();
    try {
        std::optional<files::InputFile> file = files::open_own_file(path);
        QVERIFY(file.has_value());
        QVERIFY2(refused.isEmpty(), "another user's settings were opened");
        char buffer[64];
        QVERIFY(file->read(buffer, sizeof buffer) > 0);
    } catch (const files::FileError &error) {
        const QString message = QString::fromUtf8(error.what());
        QVERIFY2(!refused.isEmpty(), error.what());
        QVERIFY2(
            message.contains(QStringLiteral("«%1» принадлежит другому пользователю, а настройки программа "
                                            "читает только из своих файлов и папок")
                                 .arg(QDir::current().filePath(refused))),
            error.what());
    }
    // A missing file is no settings, not a refusal.
    QVERIFY(!files::open_own_file(QDir::current().filePath("elsewhere/missing.csv").toStdString()));
}

QTEST_GUILESS_MAIN(TestFiles)

#include "tst_files.moc"
