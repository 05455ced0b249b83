// Faults while the password window saves a new password: a failing system
// call at every step of the save, the program dying at every step, and a
// real file system that is full or read-only. After each fault the password
// file holds a whole password, old or new, that the next start of the
// program accepts through the login window; a failed save is reported by the
// password window with its exact message.

#include "controls.h"
#include "window_set_fixture.h"

#include "access/Unit_m.h"
#include "access/test1_2.h"
#include "files/file_ops.h"
#include "files/password_file.h"
#include "shell/Unitmenu.h"
#include "shell/window_set.h"
#include "window_kit/window_operations.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <sys/mount.h>
#include <sys/wait.h>

namespace {

const QString old_password = QStringLiteral("alt 1");
const QString new_password = QStringLiteral("neu 2");
const QString wrong_password = QStringLiteral("Пароль неверен");
const QString password_file = QStringLiteral("persent.txt");

// The steps of a save, in the order they happen.
enum class Step { create, write, sync, close, rename };

// A system call that fails with errno each time (a write after its first
// bytes went out), or one that is interrupted (EINTR) once and then works, or
// a write that takes one byte at a time.
enum class Fault { fails, interrupted_once, one_byte_writes };

// The system calls of a save, each doing the real work unless it is the
// step the fault is injected into.
files::FileOps faulty_ops(Step step, Fault fault, int error)
{
    files::FileOps ops;
    const files::FileOps real;
    auto hits = std::make_shared<int>(0);
    // True when this call of the step is to fail.
    auto failing = [fault, hits, error] {
        if (fault == Fault::fails || (fault == Fault::interrupted_once && (*hits)++ == 0)) {
            errno = fault == Fault::fails ? error : EINTR;
            return true;
        }
        return false;
    };
    switch (step) {
    case Step::create:
        ops.open = [=](int folder, const char *name, int flags, mode_t mode) {
            return failing() ? -1 : real.open(folder, name, flags, mode);
        };
        break;
    case Step::write:
        ops.write = [=](int fd, const void *data, std::size_t size) -> ssize_t {
            if (fault == Fault::one_byte_writes)
                return real.write(fd, data, 1);
            // A write that fails after the first bytes went out, as a full disk does.
            if (*hits == 0 && fault == Fault::fails) {
                ++*hits;
                return real.write(fd, data, size / 2);
            }
            return failing() ? -1 : real.write(fd, data, size);
        };
        break;
    case Step::sync:
        ops.sync = [=](int fd) { return failing() ? -1 : real.sync(fd); };
        break;
    case Step::close:
        // A failing close has released the descriptor all the same.
        ops.close = [=](int fd) {
            const int result = real.close(fd);
            return failing() ? -1 : result;
        };
        break;
    case Step::rename:
        ops.rename = [=](int folder, const char *from, const char *to, unsigned flags) {
            return failing() ? -1 : real.rename(folder, from, to, flags);
        };
        break;
    }
    return ops;
}

// Types text key by key into a field.
void type_into(QWidget *field, const QString &text)
{
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(character), Qt::NoModifier);
}

// The password window's road: "Пароль" in the main menu, the new password
// typed, "Закрыть". Checks inside: call through CHECKED.
void save_through_password_window(const QString &typed)
{
    control<QAction>(Form_main, "N2")->trigger();
    QVERIFY(Form2->isVisible());
    type_into(control<QLineEdit>(Form2, "Edit5"), typed);
    control<QPushButton>(Form2, "BitBtn1")->click();
}

// Starts the program afresh in the working directory, as the next start
// would, and tries the password at the login window; true when the main menu
// comes up.
bool next_start_accepts(WindowSetFixture &program, const QString &typed)
{
    program.recreate();
    kit::show(shell::main_window());
    QCoreApplication::processEvents(); // the login window's activation
    control<QPushButton>(Form1, "BitBtn2")->click();
    type_into(control<QLineEdit>(Form1, "Edit3"), typed);
    control<QPushButton>(Form1, "BitBtn1")->click();
    return Form_main->isVisible();
}

// The next start accepts `taken` and refuses `refused`; the refusal is the
// login window's one plain message. Checks inside: call through CHECKED.
void check_next_start(WindowSetFixture &program, const QString &taken, const QString &refused)
{
    QVERIFY2(!next_start_accepts(program, refused),
        qPrintable(QStringLiteral("the next start accepts \"%1\"").arg(refused)));
    QCOMPARE(program.catcher().texts(), QStringList{wrong_password});
    QVERIFY2(next_start_accepts(program, taken),
        qPrintable(QStringLiteral("the next start refuses \"%1\"").arg(taken)));
    QCOMPARE(program.catcher().texts(), QStringList());
}

// Whether the file holds exactly one hash line, CR LF ended, that stands for typed.
bool holds_hash_of(const QByteArray &file, const QString &typed)
{
    const QByteArray line = file.left(file.indexOf("\r\n"));
    return line.startsWith("$argon2id$") && file == line + "\r\n"
        && files::password_matches(line.toStdString(), typed.toStdString());
}

QStringList files_in(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

const QStringList data_files{
    QStringLiteral("persent.txt"), QStringLiteral("textart.bmp"), QStringLiteral("topozn.txt")};

// A hash line of the old password, as a saved file holds it.
QByteArray old_password_file()
{
    static const QByteArray bytes =
        QByteArray::fromStdString(files::hash_password(old_password.toStdString())) + "\r\n";
    return bytes;
}

// ---- a file system of the test's own ---------------------------------

// A small tmpfs mounted on a temporary folder, holding the data files, made
// the working directory. Mounting needs root (CAP_SYS_ADMIN); without it the
// tests that use one are skipped. The windows created in it are destroyed
// before it is unmounted.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QByteArray &password_bytes)
        : previous_(QDir::currentPath())
    {
        const QByteArray path = QFile::encodeName(mount_point_.path());
        mounted_ =
            ::mount("kalventa-test", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0755")
            == 0;
        if (!mounted_)
            return;
        for (const QString &name : {QStringLiteral("topozn.txt"), QStringLiteral("textart.bmp")})
            QFile::copy(QStringLiteral(KALVENTA_DATA_DIR "/") + name, mount_point_.filePath(name));
        QFile file(mount_point_.filePath(password_file));
        if (file.open(QIODevice::WriteOnly))
            file.write(password_bytes);
        QDir::setCurrent(mount_point_.path());
    }
    ~SmallFileSystem()
    {
        shell::destroy_window_set();
        QDir::setCurrent(previous_);
        if (mounted_)
            ::umount2(QFile::encodeName(mount_point_.path()).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return mounted_; }
    QString path(const QString &name) const { return mount_point_.filePath(name); }

    // Fills every free block with one more file.
    bool fill_up() const
    {
        const int fd = ::open(QFile::encodeName(path(QStringLiteral("filler"))).constData(),
            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'x');
        int error = 0;
        while (error == 0)
            error = ::write(fd, block.constData(), static_cast<std::size_t>(block.size())) < 0 ? errno : 0;
        ::close(fd);
        return error == ENOSPC;
    }

    bool make_read_only() const
    {
        return ::mount(nullptr, QFile::encodeName(mount_point_.path()).constData(), nullptr,
                   MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr)
            == 0;
    }

private:
    QString previous_;
    QTemporaryDir mount_point_;
    bool mounted_ = false;
};

} // namespace

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Fault)

class PasswordFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { shell::prepare_application(); }
    void init() { CHECKED(program_.set_up()); }
    void cleanup() { program_.tear_down(); }

    void fault_at_a_save_step_data();
    void fault_at_a_save_step();
    void program_dies_during_the_save_data();
    void program_dies_during_the_save();
    void full_file_system_keeps_the_old_password();
    void read_only_file_system_keeps_the_old_password();

private:
    WindowSetFixture program_;
};

void PasswordFaultsTest::fault_at_a_save_step_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message"); // empty: the save succeeds

    const QString disk_full = QStringLiteral("Disk full.");
    const QString denied = QStringLiteral("File access denied.");
    const QString device_error = QStringLiteral("I/O error 1005."); // EIO is 5, apart from code 5
    const struct {
        const char *name;
        Step step;
    } steps[] = {{"create", Step::create}, {"write", Step::write}, {"sync", Step::sync},
        {"close", Step::close}, {"rename", Step::rename}};
    for (const auto &[name, step] : steps) {
        QTest::addRow("%s, disk full", name) << step << Fault::fails << ENOSPC << disk_full;
        QTest::addRow("%s, device error", name) << step << Fault::fails << EIO << device_error;
        QTest::addRow("%s, access denied", name) << step << Fault::fails << EACCES << denied;
    }
    QTest::newRow("create, read-only file system") << Step::create << Fault::fails << EROFS << denied;
    QTest::newRow("create, too many open files")
        << Step::create << Fault::fails << EMFILE << QStringLiteral("Too many open files.");
    QTest::newRow("write, quota exceeded") << Step::write << Fault::fails << EDQUOT << disk_full;
    // Interrupted calls that the save retries, or whose work is done.
    QTest::newRow("create, interrupted once") << Step::create << Fault::interrupted_once << 0 << QString();
    QTest::newRow("write, interrupted once") << Step::write << Fault::interrupted_once << 0 << QString();
    QTest::newRow("write, one byte at a time") << Step::write << Fault::one_byte_writes << 0 << QString();
    QTest::newRow("close, interrupted once") << Step::close << Fault::interrupted_once << 0 << QString();
}

void PasswordFaultsTest::fault_at_a_save_step()
{
    QFETCH(Step, step);
    QFETCH(Fault, fault);
    QFETCH(int, error);
    QFETCH(QString, message);

    CHECKED(program_.dir().write(password_file, old_password_file()));
    program_.recreate();
    Form2->set_file_ops(faulty_ops(step, fault, error));
    CHECKED(save_through_password_window(new_password));

    const QByteArray stored = program_.dir().read(password_file);
    if (message.isEmpty()) {
        QCOMPARE(program_.catcher().texts(), QStringList());
        QVERIFY(!Form2->isVisible());
        QVERIFY(holds_hash_of(stored, new_password));
    } else {
        QCOMPARE(program_.catcher().texts(), QStringList{message});
        QCOMPARE(program_.catcher().boxes().first().icon, QMessageBox::Critical);
        QVERIFY(Form2->isVisible());
        QCOMPARE(control<QLineEdit>(Form2, "Edit5")->text(), new_password);
        QCOMPARE(stored, old_password_file());
    }
    QCOMPARE(files_in(program_.dir().path(QString())), data_files);
    if (message.isEmpty())
        CHECKED(check_next_start(program_, new_password, old_password));
    else
        CHECKED(check_next_start(program_, old_password, new_password));
}

void PasswordFaultsTest::program_dies_during_the_save_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<bool>("after_the_call"); // dies once the call is done, or before it
    QTest::addColumn<bool>("new_password_taken");

    QTest::newRow("before creating the new file") << Step::create << false << false;
    QTest::newRow("after creating the new file") << Step::create << true << false;
    QTest::newRow("before writing") << Step::write << false << false;
    QTest::newRow("after writing") << Step::write << true << false;
    QTest::newRow("before syncing") << Step::sync << false << false;
    QTest::newRow("after syncing") << Step::sync << true << false;
    QTest::newRow("before closing") << Step::close << false << false;
    QTest::newRow("after closing") << Step::close << true << false;
    QTest::newRow("before renaming") << Step::rename << false << false;
    QTest::newRow("after renaming") << Step::rename << true << true;
}

// The save runs in a child process (a copy of this one, window set and all)
// that dies at the step, leaving the files as a killed program would.
void PasswordFaultsTest::program_dies_during_the_save()
{
    QFETCH(Step, step);
    QFETCH(bool, after_the_call);
    QFETCH(bool, new_password_taken);

    CHECKED(program_.dir().write(password_file, old_password_file()));
    program_.recreate();
    control<QAction>(Form_main, "N2")->trigger();
    type_into(control<QLineEdit>(Form2, "Edit5"), new_password);

    files::FileOps ops;
    const files::FileOps real;
    auto die = [] { ::_exit(0); };
    switch (step) {
    case Step::create:
        ops.open = [=](int folder, const char *name, int flags, mode_t mode) {
            if (!after_the_call)
                die();
            real.open(folder, name, flags, mode);
            die();
            return -1;
        };
        break;
    case Step::write:
        ops.write = [=](int fd, const void *data, std::size_t size) -> ssize_t {
            if (after_the_call)
                real.write(fd, data, size);
            die();
            return -1;
        };
        break;
    case Step::sync:
        ops.sync = [=](int fd) {
            if (after_the_call)
                real.sync(fd);
            die();
            return -1;
        };
        break;
    case Step::close:
        ops.close = [=](int fd) {
            if (after_the_call)
                real.close(fd);
            die();
            return -1;
        };
        break;
    case Step::rename:
        ops.rename = [=](int folder, const char *from, const char *to, unsigned flags) {
            if (after_the_call)
                real.rename(folder, from, to, flags);
            die();
            return -1;
        };
        break;
    }
    Form2->set_file_ops(ops);

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        control<QPushButton>(Form2, "BitBtn1")->click();
        ::_exit(1); // the save ended without reaching the step
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);

    const QByteArray stored = program_.dir().read(password_file);
    if (new_password_taken)
        QVERIFY(holds_hash_of(stored, new_password));
    else
        QCOMPARE(stored, old_password_file());
    QVERIFY(program_.catcher().boxes().isEmpty());

    if (new_password_taken)
        CHECKED(check_next_start(program_, new_password, old_password));
    else
        CHECKED(check_next_start(program_, old_password, new_password));

    // A new file left behind by the dead program is no obstacle to the next save.
    program_.recreate();
    CHECKED(save_through_password_window(QStringLiteral("third")));
    QCOMPARE(program_.catcher().texts(), QStringList());
    QVERIFY(holds_hash_of(program_.dir().read(password_file), QStringLiteral("third")));
}

void PasswordFaultsTest::full_file_system_keeps_the_old_password()
{
    SmallFileSystem file_system(old_password_file());
    if (!file_system.mounted())
        QSKIP("mounting a tmpfs needs root");
    QVERIFY(file_system.fill_up());
    program_.recreate();
    CHECKED(save_through_password_window(new_password));
    QCOMPARE(program_.catcher().texts(), QStringList{QStringLiteral("Disk full.")});
    QVERIFY(Form2->isVisible());
    QCOMPARE(control<QLineEdit>(Form2, "Edit5")->text(), new_password);
    QFile stored(file_system.path(password_file));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), old_password_file());
    QCOMPARE(QDir(file_system.path(QString())).entryList(QDir::Files),
        QStringList({"filler", "persent.txt", "textart.bmp", "topozn.txt"}));
    CHECKED(check_next_start(program_, old_password, new_password));
}

void PasswordFaultsTest::read_only_file_system_keeps_the_old_password()
{
    SmallFileSystem file_system(old_password_file());
    if (!file_system.mounted())
        QSKIP("mounting a tmpfs needs root");
    QVERIFY(file_system.make_read_only());
    program_.recreate();
    CHECKED(save_through_password_window(new_password));
    QCOMPARE(program_.catcher().texts(), QStringList{QStringLiteral("File access denied.")});
    QVERIFY(Form2->isVisible());
    QFile stored(file_system.path(password_file));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), old_password_file());
    CHECKED(check_next_start(program_, old_password, new_password));
}

QTEST_MAIN(PasswordFaultsTest)
#include "tst_password_faults.moc"
