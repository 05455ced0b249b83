// The roads by which the password file is written, on real read-only folders
// and files (read-only mounts; the test runs as root, whom file permissions
// do not stop): the upgrade of a plain password line at login, and the save
// of the password window. Where the folder takes new files, the new file is
// written beside the old one and renamed over it; where only the file itself
// can be written, it is rewritten in place; where neither, the login stands
// silently with the line as it was, and the password window reports the
// refusal. The windows' controls are reached by their names.

#include "controls.h"
#include "modal_catcher.h"
#include "scratch_mount.h"

#include "files/password_file.h"
#include "shell/window_set.h"
#include "window_kit/window_operations.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <sys/stat.h>

namespace {

const QString password_file = QStringLiteral("persent.txt");
const QByteArray plain_line = "k\r\n";

// Which parts of the working directory can be written.
enum class Writable { folder_and_file, file_only, folder_only, nothing };

// The working directory on a file system of the test's own, with the data
// files, the password file holding `password_bytes`, and the given parts
// left writable. It stays current while it lives.
class DataFolder {
public:
    DataFolder(const QByteArray &password_bytes, Writable writable)
    {
        if (!mount_.mounted())
            return;
        for (const QString &name : {QStringLiteral("topozn.txt"), QStringLiteral("textart.bmp")})
            QFile::copy(QStringLiteral(KALVENTA_DATA_DIR "/") + name, mount_.path(name));
        QFile file(mount_.path(password_file));
        if (!file.open(QIODevice::WriteOnly) || file.write(password_bytes) != password_bytes.size())
            return;
        file.close();
        QFile::setPermissions(mount_.path(password_file),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        switch (writable) {
        case Writable::folder_and_file:
            ready_ = true;
            break;
        case Writable::file_only:
            ready_ = mount_.keep_file_writable(password_file) && mount_.make_folder_read_only();
            break;
        case Writable::folder_only:
            ready_ = mount_.make_file_read_only(password_file);
            break;
        case Writable::nothing:
            ready_ = mount_.make_folder_read_only();
            break;
        }
        ready_ = ready_ && QDir::setCurrent(mount_.path());
    }

    bool ready() const { return ready_; }

    QByteArray password_bytes() const
    {
        QFile file(mount_.path(password_file));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    struct stat status() const
    {
        struct stat result { };
        ::stat(QFile::encodeName(mount_.path(password_file)).constData(), &result);
        return result;
    }

    QStringList files() const
    {
        return QDir(mount_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private:
    ScratchMount mount_;
    bool ready_ = false;
};

// Starts the program's windows, as at start-up, up to the login window's
// splash.
void start_program()
{
    shell::create_window_set();
    kit::show(shell::main_window());
    QCoreApplication::processEvents(); // the login window's FormActivate
}

// "Вход", the password typed, "ОК"; true when the main menu comes up.
bool log_in(const QString &typed)
{
    auto *entry = control_of<QPushButton>(QStringLiteral("Form1"), QStringLiteral("BitBtn2"));
    auto *field = control_of<QLineEdit>(QStringLiteral("Form1"), QStringLiteral("Edit3"));
    auto *left_button = control_of<QPushButton>(QStringLiteral("Form1"), QStringLiteral("BitBtn1"));
    entry->click();
    QTest::keyClicks(field, typed);
    left_button->click();
    const QWidget *main_menu = window_named(QStringLiteral("Form_main"));
    return main_menu != nullptr && main_menu->isVisible();
}

// Whether the file holds exactly one hash line, CR LF ended, that stands for typed.
bool holds_hash_of(const QByteArray &file, const QString &typed)
{
    const QByteArray line = file.left(file.indexOf("\r\n"));
    return line.startsWith("$argon2id$") && file == line + "\r\n"
        && files::password_matches(line.toStdString(), typed.toStdString());
}

const QStringList data_files{
    QStringLiteral("persent.txt"), QStringLiteral("textart.bmp"), QStringLiteral("topozn.txt")};

} // namespace

Q_DECLARE_METATYPE(Writable)

class PasswordRoadsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { shell::prepare_application(); }
    void cleanup() { shell::destroy_window_set(); }

    void plain_line_stays_where_it_cannot_be_upgraded_data();
    void plain_line_stays_where_it_cannot_be_upgraded();
    void plain_line_is_upgraded_where_the_file_can_be_written_data();
    void plain_line_is_upgraded_where_the_file_can_be_written();
    void password_window_saves_by_the_road_the_folder_allows_data();
    void password_window_saves_by_the_road_the_folder_allows();
};

void PasswordRoadsTest::plain_line_stays_where_it_cannot_be_upgraded_data()
{
    QTest::addColumn<Writable>("writable");
    QTest::newRow("read-only folder") << Writable::nothing;
    QTest::newRow("read-only file in a writable folder") << Writable::folder_only;
}

// The correct password logs in: the main menu comes up, no box is shown, and
// the plain line stays as it was, at this start as at every later one.
void PasswordRoadsTest::plain_line_stays_where_it_cannot_be_upgraded()
{
    QFETCH(Writable, writable);
    DataFolder folder(plain_line, writable);
    if (!folder.ready())
        QSKIP("read-only mounts need root");

    for (int start = 1; start <= 2; ++start) {
        ModalCatcher catcher;
        start_program();
        QVERIFY2(log_in(QStringLiteral("k")), qPrintable(QStringLiteral("start %1").arg(start)));
        QVERIFY(!window_named(QStringLiteral("Form1"))->isVisible());
        QCOMPARE(catcher.texts(), QStringList());
        QCOMPARE(folder.password_bytes(), plain_line);
        QCOMPARE(folder.files(), data_files);
        shell::destroy_window_set();
    }
}

void PasswordRoadsTest::plain_line_is_upgraded_where_the_file_can_be_written_data()
{
    QTest::addColumn<Writable>("writable");
    QTest::addColumn<bool>("in_place");
    QTest::newRow("writable folder: a new file renamed over the old") << Writable::folder_and_file << false;
    QTest::newRow("read-only folder, writable file: rewritten in place") << Writable::file_only << true;
}

void PasswordRoadsTest::plain_line_is_upgraded_where_the_file_can_be_written()
{
    QFETCH(Writable, writable);
    QFETCH(bool, in_place);
    DataFolder folder(plain_line, writable);
    if (!folder.ready())
        QSKIP("read-only mounts need root");
    const ino_t inode = folder.status().st_ino;

    ModalCatcher catcher;
    start_program();
    QVERIFY(log_in(QStringLiteral("k")));

    QCOMPARE(catcher.texts(), QStringList());
    QVERIFY(holds_hash_of(folder.password_bytes(), QStringLiteral("k")));
    QCOMPARE(folder.status().st_ino == inode, in_place);
    QCOMPARE(folder.status().st_mode & 07777, mode_t(0600));
    QCOMPARE(folder.files(), data_files);
}

void PasswordRoadsTest::password_window_saves_by_the_road_the_folder_allows_data()
{
    QTest::addColumn<Writable>("writable");
    QTest::addColumn<QString>("message"); // empty: saved
    QTest::addColumn<bool>("in_place");

    QTest::newRow("writable folder: a new file renamed over the old")
        << Writable::folder_and_file << QString() << false;
    QTest::newRow("read-only folder, writable file: rewritten in place")
        << Writable::file_only << QString() << true;
    QTest::newRow("read-only file in a writable folder: refused")
        << Writable::folder_only << QStringLiteral("File access denied.") << true;
    QTest::newRow("read-only folder and file: refused")
        << Writable::nothing << QStringLiteral("File access denied.") << true;
}

// "Пароль", a new password typed, "Закрыть": saved, owner only, by the road
// the folder allows, or refused with the window left open and the file as it
// was; either way the next start takes the password the file holds.
void PasswordRoadsTest::password_window_saves_by_the_road_the_folder_allows()
{
    QFETCH(Writable, writable);
    QFETCH(QString, message);
    QFETCH(bool, in_place);
    const QByteArray old_file = QByteArray::fromStdString(files::hash_password("alt 1")) + "\r\n";
    DataFolder folder(old_file, writable);
    if (!folder.ready())
        QSKIP("read-only mounts need root");
    const ino_t inode = folder.status().st_ino;

    {
        ModalCatcher catcher;
        start_program();
        QVERIFY(log_in(QStringLiteral("alt 1")));
        control_of<QAction>(QStringLiteral("Form_main"), QStringLiteral("N2"))->trigger();
        QWidget *password_window = window_named(QStringLiteral("Form2"));
        QVERIFY(password_window->isVisible());
        QTest::keyClicks(
            control_of<QLineEdit>(QStringLiteral("Form2"), QStringLiteral("Edit5")), QStringLiteral("neu 2"));
        control_of<QPushButton>(QStringLiteral("Form2"), QStringLiteral("BitBtn1"))->click();

        if (message.isEmpty()) {
            QCOMPARE(catcher.texts(), QStringList());
            QVERIFY(!password_window->isVisible());
            QVERIFY(holds_hash_of(folder.password_bytes(), QStringLiteral("neu 2")));
            QCOMPARE(folder.status().st_mode & 07777, mode_t(0600));
        } else {
            QCOMPARE(catcher.texts(), QStringList{message});
            QVERIFY(password_window->isVisible());
            QCOMPARE(folder.password_bytes(), old_file);
        }
        QCOMPARE(folder.status().st_ino == inode, in_place);
        QCOMPARE(folder.files(), data_files);
        shell::destroy_window_set();
    }

    ModalCatcher catcher;
    start_program();
    QCOMPARE(log_in(message.isEmpty() ? QStringLiteral("neu 2") : QStringLiteral("alt 1")), true);
    QCOMPARE(catcher.texts(), QStringList());
}

QTEST_MAIN(PasswordRoadsTest)
#include "tst_password_roads.moc"
