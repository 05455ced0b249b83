#include "access/file_ops.h"
#include "access/io_error.h"
#include "access/password_file.h"
#include "access/text_line_file.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using access_files::FileOps;
using access_files::IoError;
using access_files::TextLineReader;
using access_files::TextLineWriter;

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
template <typename Action>
QString io_error_of(Action action)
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
        ops.open = [fail](const char *, int, mode_t) { return fail(); };
        break;
    case SaveStep::write:
        ops.write = [fail](int, const void *, std::size_t) -> ssize_t { return fail(); };
        break;
    case SaveStep::write_after_part: {
        auto calls = std::make_shared<int>(0);
        ops.write = [real, fail, calls](int fd, const void *data, std::size_t size) -> ssize_t {
            if (++*calls > 1)
                return fail();
            return real.write(fd, data, size / 2);
        };
        break;
    }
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
        ops.rename = [fail](const char *, const char *) { return fail(); };
        break;
    }
    return ops;
}

} // namespace

Q_DECLARE_METATYPE(SaveStep)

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
    void save_keeps_the_file_permissions();
    void plain_line_matches_exactly_data();
    void plain_line_matches_exactly();
    void hash_with_other_parameters_needs_upgrade();
    void malformed_hash_line_matches_nothing();
    void failed_save_in_unwritable_folder_keeps_old_file();
    void failed_save_of_write_protected_file_keeps_it();
    void failed_save_step_keeps_old_file_data();
    void failed_save_step_keeps_old_file();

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
    QTest::newRow("lone LF is a character") << QByteArray("one\ntwo\r\nthree") << QStringList{"one\ntwo", "three"};
    QTest::newRow("only one LF after CR is skipped") << QByteArray("a\r\n\nb\r\n") << QStringList{"a", "\nb"};
    QTest::newRow("LF CR is not a line end pair") << QByteArray("a\n\rb") << QStringList{"a\n", "b"};
    QTest::newRow("empty lines") << QByteArray("a\r\r\n\rb") << QStringList{"a", "", "", "b"};
    QTest::newRow("last line without end") << QByteArray("one\r\ntwo") << QStringList{"one", "two"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("Ctrl+Z inside a line ends the file")
        << QByteArray("one\r\ntw\x1Ao\r\nthree") << QStringList{"one", "tw"};
    QTest::newRow("Ctrl+Z at a line start ends the file") << QByteArray("one\r\n\x1Atwo\r\n") << QStringList{"one"};
    QTest::newRow("Ctrl+Z first") << QByteArray("\x1A" "one\r\n") << QStringList{};
    QTest::newRow("1251 Cyrillic")
        << QByteArray("\xCF\xE0\xF0\xEE\xEB\xFC\r\n\xA8\xB8\xC0\xDF\xE0\xFF\r\n")
        << QStringList{"Пароль", "ЁёАЯая"};
    QTest::newRow("1251 signs") << QByteArray("\x88\xB9\x96\xAB\xBB") << QStringList{"€№–«»"};
    QTest::newRow("undefined byte 0x98") << QByteArray("a\x98z") << QStringList{QString("a") + QChar(0x98) + "z"};
    QTest::newRow("NUL byte") << QByteArray("a\0b\r\n", 5) << QStringList{QString("a") + QChar(0) + "b"};

    const QByteArray long_line(3 * buffer_size + 17, 'x');
    QTest::newRow("line longer than the buffer")
        << long_line + "\r\nnext" << QStringList{QString(long_line), "next"};
    const QByteArray filler(buffer_size - 1, 'y');
    QTest::newRow("CR at the buffer end, LF in the next")
        << filler + "\r\nnext\r\n" << QStringList{QString(filler), "next"};
    QTest::newRow("Ctrl+Z first in the second buffer")
        << QByteArray(buffer_size, 'z') + "\x1A" "after" << QStringList{QString(buffer_size, 'z')};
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
    QTest::newRow("shorter line whole") << "short" << "short";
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

void TestFiles::writes_lines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("CR LF after every line") << QStringList{"a", "", "b"} << QByteArray("a\r\n\r\nb\r\n");
    QTest::newRow("no lines") << QStringList{} << QByteArray();
    QTest::newRow("1251 Cyrillic") << QStringList{"Пароль", "Ёё№"}
                                   << QByteArray("\xCF\xE0\xF0\xEE\xEB\xFC\r\n\xA8\xB8\xB9\r\n");
    QTest::newRow("U+0098 back to 0x98") << QStringList{QString("a") + QChar(0x98)} << QByteArray("a\x98\r\n");
    QTest::newRow("characters outside the code page") << QStringList{"a中b😀c"} << QByteArray("a?b?c\r\n");
    QTest::newRow("Latin-1 letter is not Cyrillic") << QStringList{"\u00C0"} << QByteArray("?\r\n");
    QTest::newRow("longer than any buffer") << QStringList{QString(3 * buffer_size, 'w')}
                                            << QByteArray(3 * buffer_size, 'w') + "\r\n";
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
    writer.write_line("\xFF" "a\xD0\xBF\xD0"); // a stray byte, "aп", a cut-off sequence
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

    QCOMPARE(access_files::io_error_code(errno_value, on_name ? access_files::IoCall::on_name : access_files::IoCall::on_file), code);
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
    write_bytes(access_files::password_file_name, bytes);

    QCOMPARE(qs(access_files::read_password()), password);
}

void TestFiles::read_password_without_file()
{
    QCOMPARE(io_error_of([] { access_files::read_password(); }), "File not found");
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
        write_bytes(access_files::password_file_name, old_bytes);

    access_files::save_password(typed.toStdString());

    const QByteArray bytes = read_bytes(access_files::password_file_name);
    QVERIFY2(QRegularExpression(R"(\A\$argon2id\$[^\r\n\x1A]+\r\n\z)").match(QString::fromLatin1(bytes)).hasMatch(),
             bytes.constData());
    QCOMPARE(files_in_current_dir(), QStringList{access_files::password_file_name});
    const std::string stored = access_files::read_password();
    QVERIFY(access_files::password_matches(stored, typed.toStdString()));
    QVERIFY(!access_files::password_matches(stored, "old"));
    QVERIFY(!access_files::password_matches(stored, typed.toUpper().toStdString() + "x"));
    QVERIFY(!access_files::password_matches(stored, typed.trimmed().toStdString() + " x"));
    QVERIFY(!access_files::password_needs_upgrade(stored));
}

void TestFiles::save_keeps_the_file_permissions()
{
    write_bytes(access_files::password_file_name, "old\r\n");
    QCOMPARE(::chmod(access_files::password_file_name, 0640), 0);

    access_files::save_password("new");

    struct stat status {};
    QCOMPARE(::stat(access_files::password_file_name, &status), 0);
    QCOMPARE(status.st_mode & 07777, 0640u);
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
    QTest::newRow("1251 password, other case") << QByteArray("\xCF\xE0\xF0\xEE\xEB\xFC\r\n") << "пароль" << false;
}

void TestFiles::plain_line_matches_exactly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    write_bytes(access_files::password_file_name, bytes);

    const std::string stored = access_files::read_password();

    QCOMPARE(access_files::password_matches(stored, typed.toStdString()), matches);
    QVERIFY(access_files::password_needs_upgrade(stored));
}

void TestFiles::hash_with_other_parameters_needs_upgrade()
{
    const std::string fresh = access_files::hash_password("k");
    QVERIFY(!access_files::password_needs_upgrade(fresh));
    const QString fresh_text = qs(fresh);
    QVERIFY2(fresh_text.contains(",t=2,"), fresh.c_str());

    const std::string older = QString(fresh_text).replace(",t=2,", ",t=1,").toStdString();

    QVERIFY(access_files::password_needs_upgrade(older));
    QVERIFY(!access_files::password_matches(older, "k"));
}

void TestFiles::malformed_hash_line_matches_nothing()
{
    const std::string malformed = "$argon2id$not a hash";

    QVERIFY(!access_files::password_matches(malformed, malformed));
    QVERIFY(!access_files::password_matches(malformed, ""));
    QVERIFY(access_files::password_needs_upgrade(malformed));
}

void TestFiles::failed_save_in_unwritable_folder_keeps_old_file()
{
    if (!permissions_bind_this_process())
        QSKIP("This process writes into read-only folders (root); the injected failures cover this path");
    write_bytes(access_files::password_file_name, "k\r\n");
    QVERIFY(QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::ExeOwner));

    QCOMPARE(io_error_of([] { access_files::save_password("new"); }), "File access denied");

    QCOMPARE(read_bytes(access_files::password_file_name), QByteArray("k\r\n"));
    QCOMPARE(files_in_current_dir(), QStringList{access_files::password_file_name});
}

void TestFiles::failed_save_of_write_protected_file_keeps_it()
{
    if (!permissions_bind_this_process())
        QSKIP("This process writes over write-protected files (root)");
    write_bytes(access_files::password_file_name, "k\r\n");
    QVERIFY(QFile::setPermissions(access_files::password_file_name, QFile::ReadOwner));

    QCOMPARE(io_error_of([] { access_files::save_password("new"); }), "File access denied");

    QCOMPARE(read_bytes(access_files::password_file_name), QByteArray("k\r\n"));
    QCOMPARE(files_in_current_dir(), QStringList{access_files::password_file_name});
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
    write_bytes(access_files::password_file_name, "k\r\nsecond\r\n");

    QCOMPARE(io_error_of([&] { access_files::save_password("new", failing_at(step, error)); }), message);

    QCOMPARE(read_bytes(access_files::password_file_name), QByteArray("k\r\nsecond\r\n"));
    QCOMPARE(files_in_current_dir(), QStringList{access_files::password_file_name});
    const std::string stored = access_files::read_password();
    QVERIFY(access_files::password_matches(stored, "k"));
    QVERIFY(!access_files::password_matches(stored, "new"));
}

QTEST_GUILESS_MAIN(TestFiles)

#include "tst_files.moc"
