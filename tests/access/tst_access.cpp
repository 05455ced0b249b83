#include "bitmap_builder.h"
#include "child_process.h"
#include "controls.h"
#include "event_loop.h"
#include "window_set_fixture.h"

#include "access/Unit_m.h"
#include "access/test1_2.h"
#include "files/file_ops.h"
#include "files/password_file.h"
#include "info/Unit4.h"
#include "shell/Unitmenu.h"
#include "shell/window_set.h"
#include "splash/splash_picture.h"
#include "window_kit/design_window.h"
#include "window_kit/error_box.h"
#include "window_kit/window_operations.h"

#include <QAction>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <functional>
#include <sys/stat.h>
#include <utility>

using Colours = QList<uint>;
using WidgetAction = std::function<void()>;
Q_DECLARE_METATYPE(WidgetAction)

namespace {

const QString login_caption = QStringLiteral("Кальвента ver3.1");
const QString entry_caption = QStringLiteral("Введите пароль :    ");
const QString wrong_password = QStringLiteral("Пароль неверен");

const QRgb red = qRgb(255, 0, 0);
const QRgb green = qRgb(0, 255, 0);
const QRgb blue = qRgb(0, 0, 255);
const QRgb white = qRgb(255, 255, 255);
const QRgb black = qRgb(0, 0, 0);

// ---- bitmap fixtures --------------------------------------------------

using bitmap::Bitmap;

// Red, green, blue, white as a colour table of four entries.
const QByteArray four_colours = bitmap::colour_table({red, green, blue, white});

// The usual fixture: 2 x 2 pixels, red and green on top, blue and white below.
Bitmap two_by_two(quint32 bits, const QByteArray &pixels)
{
    Bitmap file;
    file.bits = bits;
    file.pixels = pixels;
    return file;
}

Bitmap indexed_two_by_two(quint32 bits, quint32 compression, const QByteArray &pixels)
{
    Bitmap file = two_by_two(bits, pixels);
    file.compression = compression;
    file.colours_used = 4;
    file.after_header = four_colours;
    return file;
}

const QByteArray rows_24 = QByteArray::fromHex("ff0000ffffff0000"
                                               "0000ff00ff000000");
const QByteArray rows_32 = QByteArray::fromHex("ff000000ffffff00"
                                               "0000ff0000ff0000");

QByteArray picture_of_size(int width, int height)
{
    return bitmap::filled(width, height, qRgb(0, 128, 128)).bytes();
}

// What decoding bytes as a bitmap comes to: a picture of some size, or a
// picture error's message, or another exception.
struct DecodeOutcome {
    bool decoded = false;
    QSize size;
    QString message;

    QString described() const
    {
        return decoded ? QStringLiteral("decoded, %1 x %2").arg(size.width()).arg(size.height())
                       : QStringLiteral("\"%1\"").arg(message);
    }
};

DecodeOutcome decode_outcome(const QByteArray &bytes)
{
    try {
        return {true, splash::decode_bitmap(bytes).size(), {}};
    } catch (const splash::PictureError &error) {
        return {false, {}, QString::fromUtf8(error.what())};
    } catch (const std::exception &error) {
        return {false, {}, QStringLiteral("not a picture error: ") + QString::fromUtf8(error.what())};
    }
}

// The width and height a bitmap file's headers declare: 16-bit fields in a
// core header, signed 32-bit ones in the others (a negative height: the top
// row first).
std::pair<qint64, qint64> declared_size(const QByteArray &file)
{
    const auto field = [&file](int at, int size) {
        quint32 value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | quint8(file[at + i]);
        return value;
    };
    if (field(14, 4) == 12)
        return {field(18, 2), field(20, 2)};
    return {qint32(field(18, 4)), qAbs(qint64(qint32(field(22, 4))))};
}

// ---- the program ------------------------------------------------------

// Shows the login window as start-up does, up to its first display and
// what its activation brings (the splash, the password file read).
void show_login_window()
{
    kit::show(shell::main_window());
    QCoreApplication::processEvents();
}

// Types text key by key (QTest::keyClicks only types Latin-1 letters).
void type_into(QWidget *field, const QString &text)
{
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(character), Qt::NoModifier);
}

void enter_password(const QString &typed)
{
    control<QPushButton>(Form1, "BitBtn2")->click();
    type_into(control<QLineEdit>(Form1, "Edit3"), typed);
}

// Which part of start-up is running while a message box is up.
QString start_up_stage()
{
    if (Form_main == nullptr)
        return QStringLiteral("password window");
    if (!Form1->isVisible())
        return QStringLiteral("main menu");
    return QStringLiteral("login");
}

QColor text_colour(const QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}

QColor background(const QWidget *widget)
{
    return widget->autoFillBackground() ? widget->palette().color(QPalette::Window) : QColor();
}

QStringList texts_of(const QList<QLabel *> &labels)
{
    QStringList texts;
    for (const QLabel *label : labels)
        texts << label->text();
    return texts;
}

QByteArray first_line(const QByteArray &bytes)
{
    return bytes.left(bytes.indexOf("\r\n"));
}

// Whether the password file holds one hashed line that stands for typed.
bool holds_hash_of(const QByteArray &file, const QString &typed)
{
    const QByteArray line = first_line(file);
    return line.startsWith("$argon2id$") && file == line + "\r\n"
        && files::password_matches(line.toStdString(), typed.toStdString());
}

files::FileOps failing_rename(int error)
{
    files::FileOps ops;
    ops.rename = [error](int, const char *, const char *, unsigned) {
        errno = error;
        return -1;
    };
    return ops;
}

} // namespace

class AccessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { shell::prepare_application(); }
    void init() { CHECKED(program_.set_up()); }
    void cleanup() { program_.tear_down(); }

    // The splash picture reader.
    void shown_size_data();
    void shown_size();
    void decodes_bitmaps_data();
    void decodes_bitmaps();
    void refuses_what_is_no_whole_bitmap_data();
    void refuses_what_is_no_whole_bitmap();
    void cut_or_damaged_bitmaps_decode_or_are_refused_cleanly_data();
    void cut_or_damaged_bitmaps_decode_or_are_refused_cleanly();
    void empty_file_is_an_empty_picture();
    void file_that_cannot_be_opened_data();
    void file_that_cannot_be_opened();
    void picture_is_read_only_as_far_as_its_headers_say_data();
    void picture_is_read_only_as_far_as_its_headers_say();
    void picture_said_to_extend_beyond_the_largest_is_not_valid();

    // The login window.
    void login_controls_data();
    void login_controls();
    void login_window_frame_fonts_and_focus_order();
    void splash_with_the_shipped_files();
    void splash_lines_data();
    void splash_lines();
    void splash_picture_sizes_data();
    void splash_picture_sizes();
    void splash_picture_failures_data();
    void splash_picture_failures();
    void start_up_messages_in_order_data();
    void start_up_messages_in_order();
    void activation_step_runs_once();
    void entry_step_narrows_the_window_to_the_password_field();
    void password_check_data();
    void password_check();
    void wrong_then_right_password_passes_on_second_ok();
    void failed_upgrade_is_silent_and_login_stands();
    void program_ends_with_code_0_data();
    void program_ends_with_code_0();

    // The password window.
    void password_window_controls_and_mask();
    void saved_password_is_the_one_the_next_start_requires();
    void unedited_save_keeps_the_stored_password();
    void cleared_field_saves_an_empty_password();
    void failed_save_keeps_the_old_file_and_the_window();
    void close_box_hides_without_writing();
    void open_step_without_password_file_shows_no_window();

private:
    WindowSetFixture program_;
};

// ---- the splash picture reader -----------------------------------------

void AccessTest::shown_size_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("15 wide, tie to even") << QSize(15, 1) << QSize(64, 2);
    QTest::newRow("55 wide, above the tie") << QSize(55, 2) << QSize(237, 5);
    QTest::newRow("10 x 5") << QSize(10, 5) << QSize(43, 12);
    QTest::newRow("7 x 3") << QSize(7, 3) << QSize(30, 7);
    QTest::newRow("shipped picture") << QSize(122, 124) << QSize(525, 298);
    QTest::newRow("empty") << QSize(0, 0) << QSize(0, 0);
}

void AccessTest::shown_size()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);
    QCOMPARE(splash::shown_width(picture.width()), shown.width());
    QCOMPARE(splash::shown_height(picture.height()), shown.height());
}

void AccessTest::decodes_bitmaps_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Colours>("colours"); // top left, top right, bottom left, bottom right

    const Colours usual{red, green, blue, white};
    QTest::newRow("24 bits") << two_by_two(24, rows_24).bytes() << usual;
    Bitmap top_down = two_by_two(24,
        QByteArray::fromHex("0000ff00ff000000"
                            "ff0000ffffff0000"));
    top_down.height = -2;
    QTest::newRow("24 bits, top row first") << top_down.bytes() << usual;
    QTest::newRow("32 bits") << two_by_two(32, rows_32).bytes() << usual;
    QTest::newRow("16 bits, 5-5-5") << two_by_two(16,
        QByteArray::fromHex("1f00ff7f"
                            "007ce003"))
                                           .bytes()
                                    << usual;
    Bitmap fields_565 = two_by_two(16,
        QByteArray::fromHex("1f00ffff"
                            "00f8e007"));
    fields_565.compression = bitmap::bit_fields;
    fields_565.after_header = bitmap::masks(0xF800, 0x07E0, 0x001F);
    QTest::newRow("16 bits, bit fields 5-6-5") << fields_565.bytes() << usual;
    Bitmap v5 = two_by_two(32,
        QByteArray::fromHex("000000ff00ffffff"
                            "00ff00000000ff00"));
    v5.header_size = 124;
    v5.compression = bitmap::bit_fields;
    v5.header_tail = bitmap::masks(0x0000FF00, 0x00FF0000, 0xFF000000);
    QTest::newRow("32 bits, V5 header with masks") << v5.bytes() << usual;
    QTest::newRow("8 bits") << indexed_two_by_two(8, bitmap::uncompressed,
        QByteArray::fromHex("02030000"
                            "00010000"))
                                   .bytes()
                            << usual;
    QTest::newRow("4 bits") << indexed_two_by_two(4, bitmap::uncompressed,
        QByteArray::fromHex("23000000"
                            "01000000"))
                                   .bytes()
                            << usual;
    Bitmap mono = two_by_two(1,
        QByteArray::fromHex("80000000"
                            "40000000"));
    mono.after_header = bitmap::colour_table({black, white});
    QTest::newRow("1 bit") << mono.bytes() << Colours{black, white, white, black};
    QTest::newRow("8 bits, run lengths") << indexed_two_by_two(8, bitmap::run_lengths_8,
        QByteArray::fromHex("01020103"
                            "0000"
                            "01000101"
                            "0001"))
                                                .bytes()
                                         << usual;
    QTest::newRow("4 bits, run lengths") << indexed_two_by_two(4, bitmap::run_lengths_4,
        QByteArray::fromHex("0223"
                            "0000"
                            "0201"
                            "0001"))
                                                .bytes()
                                         << usual;
    Bitmap core = two_by_two(24, rows_24);
    core.header_size = 12;
    QTest::newRow("core header, 24 bits") << core.bytes() << usual;
    Bitmap core_mono = mono;
    core_mono.header_size = 12;
    core_mono.after_header = QByteArray::fromHex("000000"
                                                 "ffffff");
    QTest::newRow("core header, 1 bit") << core_mono.bytes() << Colours{black, white, white, black};
}

void AccessTest::decodes_bitmaps()
{
    QFETCH(QByteArray, file);
    QFETCH(Colours, colours);
    const QImage image = splash::decode_bitmap(file);
    QCOMPARE(image.size(), QSize(2, 2));
    QCOMPARE(Colours({image.pixel(0, 0), image.pixel(1, 0), image.pixel(0, 1), image.pixel(1, 1)}), colours);
}

void AccessTest::refuses_what_is_no_whole_bitmap_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");

    const QString invalid = QStringLiteral("Bitmap image is not valid");
    const QString ends_early = QStringLiteral("Stream read error");
    const QByteArray valid = two_by_two(24, rows_24).bytes();
    const QByteArray indexed = indexed_two_by_two(8, bitmap::uncompressed,
        QByteArray::fromHex("02030000"
                            "00010000"))
                                   .bytes();
    const QByteArray run_lengths = indexed_two_by_two(8, bitmap::run_lengths_8,
        QByteArray::fromHex("01020103"
                            "0000"
                            "01000101"
                            "0001"))
                                       .bytes();
    Bitmap fields = two_by_two(16,
        QByteArray::fromHex("1f00ffff"
                            "00f8e007"));
    fields.compression = bitmap::bit_fields;
    fields.after_header = bitmap::masks(0xF800, 0x07E0, 0x001F);

    QTest::newRow("text") << QByteArray("This file holds no picture at all.\r\n") << invalid;
    QTest::newRow("two bytes") << QByteArray("BM") << ends_early;
    QTest::newRow("shorter than a file header") << QByteArray("abc") << ends_early;
    QTest::newRow("file header only") << valid.left(14) << ends_early;
    QTest::newRow("info header cut") << valid.left(30) << ends_early;
    QTest::newRow("unknown header size") << bitmap::patched(valid, 14, 20) << invalid;
    QTest::newRow("two planes") << bitmap::patched(valid, 26, 2, 2) << invalid;
    QTest::newRow("7 bits per pixel") << bitmap::patched(valid, 28, 7, 2) << invalid;
    QTest::newRow("no width") << bitmap::patched(valid, 18, 0) << invalid;
    QTest::newRow("negative width") << bitmap::patched(valid, 18, 0xFFFFFFFE) << invalid;
    QTest::newRow("no height") << bitmap::patched(valid, 22, 0) << invalid;
    QTest::newRow("huge") << bitmap::patched(bitmap::patched(valid, 18, 100000), 22, 100000) << invalid;
    QTest::newRow("compressed as JPEG") << bitmap::patched(valid, 30, 4) << invalid;
    QTest::newRow("run lengths of 24 bits") << bitmap::patched(valid, 30, 1) << invalid;
    QTest::newRow("bit fields of 24 bits") << bitmap::patched(valid, 30, 3) << invalid;
    QTest::newRow("last pixel byte missing") << valid.chopped(1) << ends_early;
    QTest::newRow("pixel offset past the end") << bitmap::patched(valid, 10, 5000) << ends_early;
    QTest::newRow("colour table cut") << indexed.left(14 + 40 + 6) << ends_early;
    QTest::newRow("masks cut") << fields.bytes().left(14 + 40 + 8) << ends_early;
    QTest::newRow("run lengths announced past the end")
        << bitmap::patched(run_lengths, 34, 1000) << ends_early;
}

void AccessTest::refuses_what_is_no_whole_bitmap()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    try {
        splash::decode_bitmap(file);
        QFAIL("decoded");
    } catch (const splash::PictureError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

void AccessTest::cut_or_damaged_bitmaps_decode_or_are_refused_cleanly_data()
{
    decodes_bitmaps_data();
}

// Every prefix of a bitmap ends in "Stream read error". Every one-byte damage
// of it either decodes to the size its headers now declare or is refused
// with one of the reader's two messages; nothing else comes out.
void AccessTest::cut_or_damaged_bitmaps_decode_or_are_refused_cleanly()
{
    QFETCH(QByteArray, file);
    const QString invalid = QStringLiteral("Bitmap image is not valid");
    const QString ends_early = QStringLiteral("Stream read error");
    for (qsizetype length = 1; length < file.size(); ++length) {
        const QString what = QStringLiteral("cut to %1 bytes").arg(length);
        const DecodeOutcome outcome = decode_outcome(file.left(length));
        QVERIFY2(outcome.message == ends_early, qPrintable(what + ": " + outcome.described()));
    }
    for (qsizetype at = 0; at < file.size(); ++at) {
        QByteArray damaged = file;
        damaged[at] = char(damaged[at] ^ 0xFF);
        const QString what = QStringLiteral("byte %1 damaged").arg(at);
        const DecodeOutcome outcome = decode_outcome(damaged);
        if (outcome.decoded) {
            const auto [width, height] = declared_size(damaged);
            QVERIFY2(outcome.size.width() == width && outcome.size.height() == height,
                qPrintable(what
                    + QStringLiteral(": %1, declared %2 x %3")
                          .arg(outcome.described())
                          .arg(width)
                          .arg(height)));
        } else {
            QVERIFY2(outcome.message == invalid || outcome.message == ends_early,
                qPrintable(what + ": " + outcome.described()));
        }
    }
}

void AccessTest::empty_file_is_an_empty_picture()
{
    CHECKED(program_.dir().write(QStringLiteral("empty.bmp"), QByteArray()));
    const QImage picture = splash::load_picture("empty.bmp");
    QVERIFY(picture.isNull());
    QCOMPARE(picture.size(), QSize(0, 0));
}

void AccessTest::file_that_cannot_be_opened_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing file") << "missing"
                                  << "Cannot open file textart.bmp";
    QTest::newRow("link to a missing file") << "dangling link"
                                            << "Cannot open file textart.bmp";
    QTest::newRow("folder") << "folder"
                            << "File access denied";
    QTest::newRow("FIFO") << "FIFO"
                          << "File access denied";
    QTest::newRow("link to /dev/zero") << "/dev/zero"
                                       << "File access denied";
    QTest::newRow("link to /dev/null") << "/dev/null"
                                       << "File access denied";
}

// Only a regular file is read: a FIFO is not waited on, a device not read.
void AccessTest::file_that_cannot_be_opened()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    WorkingDirectory dir{QStringList()};
    const char *name = splash::picture_file_name;
    if (kind == "dangling link")
        QCOMPARE(::symlink("missing.bmp", name), 0);
    else if (kind == "folder")
        QCOMPARE(::mkdir(name, 0755), 0);
    else if (kind == "FIFO")
        QCOMPARE(::mkfifo(name, 0644), 0);
    else if (kind != "missing")
        QCOMPARE(::symlink(kind.toUtf8().constData(), name), 0);

    try {
        splash::load_picture(name);
        QFAIL("opened");
    } catch (const splash::PictureError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

void AccessTest::picture_is_read_only_as_far_as_its_headers_say_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QSize>("size");

    QTest::newRow("24 bits") << two_by_two(24, rows_24).bytes() << QSize(2, 2);
    // Without an image size the run-length stream may run to the end of the
    // file, but no further than the longest stream of its picture's size.
    Bitmap run_lengths = indexed_two_by_two(8, 1,
        QByteArray::fromHex("0200"
                            "0000"
                            "0201"));
    const QByteArray run_lengths_file =
        bitmap::patched(run_lengths.bytes(), 34, 0); // image size 0, no end of picture
    QTest::newRow("run lengths without image size") << run_lengths_file << QSize(2, 2);
}

// A picture file followed by a gigabyte (which takes no room on the disk):
// only the bytes its headers say the picture takes are read.
void AccessTest::picture_is_read_only_as_far_as_its_headers_say()
{
    QFETCH(QByteArray, file);
    QFETCH(QSize, size);
    WorkingDirectory dir{QStringList()};
    dir.write(QStringLiteral("textart.bmp"), file);
    QCOMPARE(::truncate(splash::picture_file_name, off_t{1} << 30), 0);

    const long own_rss = own_peak_rss_kb();
    const ChildRun run = run_in_child(
        [] {
            try {
                const QImage picture = splash::load_picture(splash::picture_file_name);
                return QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height());
            } catch (const splash::PictureError &error) {
                return QString::fromUtf8(error.what());
            }
        },
        20000);

    QVERIFY2(run.ended, "the picture did not load within 20 s");
    QCOMPARE(run.result, QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()));
    QVERIFY2(run.max_rss_kb - own_rss < 32 * 1024,
        qPrintable(QStringLiteral("%1 kB more").arg(run.max_rss_kb - own_rss)));
    QVERIFY2(run.cpu_seconds < 1, qPrintable(QStringLiteral("%1 s of processor time").arg(run.cpu_seconds)));
}

// Pixels said to begin four gigabytes into the file: no picture the reader
// takes reaches so far, whatever the file holds.
void AccessTest::picture_said_to_extend_beyond_the_largest_is_not_valid()
{
    const QByteArray file = bitmap::patched(two_by_two(24, rows_24).bytes(), 10, 0xFFFFFF00u);
    try {
        splash::decode_bitmap(file);
        QFAIL("decoded");
    } catch (const splash::PictureError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Bitmap image is not valid"));
    }
    WorkingDirectory dir{QStringList()};
    dir.write(QStringLiteral("textart.bmp"), file);
    try {
        splash::load_picture(splash::picture_file_name);
        QFAIL("loaded");
    } catch (const splash::PictureError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Bitmap image is not valid"));
    }
}

// ---- the login window ---------------------------------------------------

void AccessTest::login_controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("class_name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hidden");

    QTest::newRow("Label4") << "Label4"
                            << "QLabel"
                            << "Form1" << QRect(56, 296, 44, 16) << "Label4" << false;
    QTest::newRow("Label5") << "Label5"
                            << "QLabel"
                            << "Form1" << QRect(32, 55, 44, 16) << "Label5" << false;
    QTest::newRow("Image1") << "Image1"
                            << "QLabel"
                            << "Form1" << QRect(32, 115, 25, 22) << "" << false;
    QTest::newRow("Label6") << "Label6"
                            << "QLabel"
                            << "Form1" << QRect(32, 8, 44, 16) << "Label6" << false;
    QTest::newRow("Label7") << "Label7"
                            << "QLabel"
                            << "Form1" << QRect(32, 32, 44, 16) << "Label7" << false;
    QTest::newRow("Label8") << "label8"
                            << "QLabel"
                            << "Form1" << QRect(56, 320, 44, 16) << "Label8" << false;
    QTest::newRow("Label9") << "Label9"
                            << "QLabel"
                            << "Form1" << QRect(96, 368, 44, 16) << "Label9" << false;
    QTest::newRow("Label10") << "Label10"
                             << "QLabel"
                             << "Form1" << QRect(136, 368, 52, 16) << "Label10" << false;
    QTest::newRow("RadioButton5") << "RadioButton5"
                                  << "QRadioButton"
                                  << "Form1" << QRect(229, 367, 15, 17) << "RadioButton5" << false;
    QTest::newRow("Panel1") << "Panel1"
                            << "QFrame"
                            << "Form1" << QRect(0, 299, 527, 46) << "" << false;
    QTest::newRow("BitBtn1") << "BitBtn1"
                             << "QPushButton"
                             << "Panel1" << QRect(40, 8, 121, 33) << "Выход" << false;
    QTest::newRow("BitBtn2") << "BitBtn2"
                             << "QPushButton"
                             << "Panel1" << QRect(360, 8, 121, 33) << "Вход" << false;
    QTest::newRow("Edit3") << "Edit3"
                           << "QLineEdit"
                           << "Form1" << QRect(240, 0, 121, 24) << "Edit3" << true;
}

void AccessTest::login_controls()
{
    QFETCH(QString, name);
    QFETCH(QString, class_name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, hidden);

    auto *control = Form1->findChild<QWidget *>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), class_name);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->property("text").toString(), text);
    QCOMPARE(control->isHidden(), hidden);
}

void AccessTest::login_window_frame_fonts_and_focus_order()
{
    QCOMPARE(shell::main_window(), static_cast<QWidget *>(Form1));
    QCOMPARE(Form1->windowTitle(), login_caption);
    QCOMPARE(Form1->size(), QSize(527, 345));
    QCOMPARE(Form1->minimumSize(), Form1->maximumSize());
    QVERIFY(Form1->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(Form1->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(background(control<QFrame>(Form1, "Panel1")), design::desktop_colour());

    QCOMPARE(control<QLabel>(Form1, "Label4")->font().pixelSize(), 19);
    QCOMPARE(control<QLabel>(Form1, "Label5")->font().pixelSize(), 19);
    QVERIFY(control<QLabel>(Form1, "Label4")->wordWrap() && control<QLabel>(Form1, "Label5")->wordWrap());
    QCOMPARE(control<QLabel>(Form1, "Label6")->font().pixelSize(), 13);
    QVERIFY(control<QLabel>(Form1, "label8")->font().bold());
    QCOMPARE(control<QLabel>(Form1, "Label4")->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(control<QLabel>(Form1, "label8")->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(control<QLabel>(Form1, "Image1")->cursor().shape(), Qt::WhatsThisCursor);
    QCOMPARE(control<QPushButton>(Form1, "BitBtn2")->cursor().shape(), Qt::ForbiddenCursor);
    QVERIFY(!control<QPushButton>(Form1, "BitBtn1")->icon().isNull()
        && !control<QPushButton>(Form1, "BitBtn2")->icon().isNull());

    QCOMPARE(control<QLineEdit>(Form1, "Edit3")->echoMode(), QLineEdit::Password);
    QCOMPARE(control<QLineEdit>(Form1, "Edit3")->accessibleName(), QStringLiteral("Пароль"));
    QCOMPARE(control<QPushButton>(Form1, "BitBtn1")->nextInFocusChain(),
        static_cast<QWidget *>(control<QPushButton>(Form1, "BitBtn2")));
    QCOMPARE(control<QPushButton>(Form1, "BitBtn2")->nextInFocusChain(),
        static_cast<QWidget *>(control<QLineEdit>(Form1, "Edit3")));
    QCOMPARE(control<QRadioButton>(Form1, "RadioButton5")->focusPolicy(), Qt::ClickFocus);

    // The first display puts the focus on "Вход"; Enter there leads to the
    // password, never out of the program.
    kit::show(Form1);
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(control<QPushButton>(Form1, "BitBtn2")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(Form1->button_mode(), int(TForm1::entry_mode));
    QVERIFY(Form1->isVisible());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(control<QLineEdit>(Form1, "Edit3")));
}

void AccessTest::splash_with_the_shipped_files()
{
    show_login_window();
    QVERIFY2(program_.catcher().boxes().isEmpty(), qPrintable(program_.catcher().texts().join(u'|')));
    QCOMPARE(Form1->button_mode(), int(TForm1::exit_mode));

    QCOMPARE(background(Form1), QColor(Qt::black));
    QCOMPARE(background(control<QFrame>(Form1, "Panel1")), QColor(Qt::black));
    QVERIFY(control<QLabel>(Form1, "Image1")->isVisible());
    QCOMPARE(control<QLabel>(Form1, "Image1")->geometry(), QRect(0, 0, 525, 298));
    QCOMPARE(control<QLabel>(Form1, "Image1")->pixmap().size(), QSize(525, 298)); // 122 x 124, stretched

    for (QLabel *label : {control<QLabel>(Form1, "Label4"), control<QLabel>(Form1, "Label5"),
             control<QLabel>(Form1, "Label6"), control<QLabel>(Form1, "Label7")})
        QVERIFY2(!label->isVisible(), qPrintable(label->objectName()));
    QCOMPARE(texts_of({control<QLabel>(Form1, "Label4"), control<QLabel>(Form1, "Label6"),
                 control<QLabel>(Form1, "Label7")}),
        QStringList({"", "", ""}));
    QCOMPARE(control<QLabel>(Form1, "Label4")->width(), 527 - 56 - 5);
    QCOMPARE(control<QLabel>(Form1, "Label6")->width(), 527 - 32 - 5);
    QCOMPARE(control<QLabel>(Form1, "Label7")->width(), 527 - 32 - 5);

    const QList<QLabel *> lines{control<QLabel>(Form1, "label8"), control<QLabel>(Form1, "Label9"),
        control<QLabel>(Form1, "Label10")};
    const QList<QPoint> places{{2, 312}, {2, 328}, {15, 344}};
    for (int i = 0; i < lines.size(); ++i) {
        QLabel *label = lines[i];
        QVERIFY(label->isVisible());
        QCOMPARE(label->pos(), places[i]);
        QCOMPARE(text_colour(label), QColor(Qt::white));
        QCOMPARE(background(label), QColor(Qt::black));
        // The button bar lies above the lines and hides them.
        QWidget *on_top = Form1->childAt(label->geometry().topLeft());
        QVERIFY(on_top == control<QFrame>(Form1, "Panel1")
            || control<QFrame>(Form1, "Panel1")->isAncestorOf(on_top));
    }
    QVERIFY(control<QLabel>(Form1, "label8")->text().startsWith(QStringLiteral("Кальвента ver3.1")));
    QCOMPARE(control<QLabel>(Form1, "Label9")->text(), QStringLiteral("Для налоговых инспекторов"));
    QCOMPARE(control<QLabel>(Form1, "Label10")->text(), QStringLiteral("Kalventa project"));
    QVERIFY(Form1->splash_text_open());
}

void AccessTest::splash_lines_data()
{
    QTest::addColumn<QByteArray>("splash_text");
    QTest::addColumn<QStringList>("captions");

    QTest::newRow("one line") << QByteArray("\xcf\xe5\xf0\xe2\xe0\xff\r\n")
                              << QStringList({"Первая", "", ""});
    QTest::newRow("150 characters") << QByteArray(150, 'x') + "\r\n"
                                    << QStringList({QString(100, u'x'), "", ""});
    QTest::newRow("four lines") << QByteArray("1\r\n2\r\n3\r\n4\r\n") << QStringList({"1", "2", "3"});
    QTest::newRow("LF alone inside a line") << QByteArray("a\nb\r\nc") << QStringList({"a\nb", "c", ""});
    QTest::newRow("Ctrl+Z ends the file") << QByteArray("a\r\n\x1a"
                                                        "b\r\n")
                                          << QStringList({"a", "", ""});
    QTest::newRow("empty file") << QByteArray() << QStringList({"", "", ""});
}

void AccessTest::splash_lines()
{
    QFETCH(QByteArray, splash_text);
    QFETCH(QStringList, captions);
    CHECKED(program_.dir().write(QStringLiteral("topozn.txt"), splash_text));
    program_.recreate();
    show_login_window();
    QVERIFY(program_.catcher().boxes().isEmpty());
    QCOMPARE(texts_of({control<QLabel>(Form1, "label8"), control<QLabel>(Form1, "Label9"),
                 control<QLabel>(Form1, "Label10")}),
        captions);
}

void AccessTest::splash_picture_sizes_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QSize>("drawn"); // the part of the stretched picture inside the window
    QTest::newRow("15 x 1") << QSize(15, 1) << QSize(64, 2) << QSize(64, 2);
    QTest::newRow("55 x 2") << QSize(55, 2) << QSize(237, 5) << QSize(237, 5);
    QTest::newRow("10 x 5") << QSize(10, 5) << QSize(43, 12) << QSize(43, 12);
    QTest::newRow("7 x 3") << QSize(7, 3) << QSize(30, 7) << QSize(30, 7);
    QTest::newRow("larger than the window") << QSize(2000, 1000) << QSize(8600, 2400) << QSize(527, 345);
}

void AccessTest::splash_picture_sizes()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);
    QFETCH(QSize, drawn);
    CHECKED(program_.dir().write(
        QStringLiteral("textart.bmp"), picture_of_size(picture.width(), picture.height())));
    program_.recreate();
    show_login_window();
    QVERIFY(program_.catcher().boxes().isEmpty());
    QCOMPARE(control<QLabel>(Form1, "Image1")->geometry(), QRect(QPoint(0, 0), shown));
    QCOMPARE(control<QLabel>(Form1, "Image1")->pixmap().size(), drawn);
}

void AccessTest::splash_picture_failures_data()
{
    QTest::addColumn<QByteArray>("picture"); // a null array: no picture file
    QTest::addColumn<QString>("message"); // empty: no message

    const QByteArray valid = picture_of_size(10, 5);
    QTest::newRow("missing") << QByteArray() << "Cannot open file textart.bmp.";
    QTest::newRow("not a bitmap") << QByteArray("This is no picture.\r\n") << "Bitmap image is not valid.";
    QTest::newRow("ends too early") << valid.chopped(10) << "Stream read error.";
    QTest::newRow("0 bytes") << QByteArray("") << "";
}

void AccessTest::splash_picture_failures()
{
    QFETCH(QByteArray, picture);
    QFETCH(QString, message);
    if (picture.isNull())
        CHECKED(program_.dir().remove(QStringLiteral("textart.bmp")));
    else
        CHECKED(program_.dir().write(QStringLiteral("textart.bmp"), picture));
    program_.recreate();
    show_login_window();

    const bool splash_goes_on = message.isEmpty();
    QCOMPARE(program_.catcher().texts(), splash_goes_on ? QStringList() : QStringList({message}));
    if (!splash_goes_on)
        QCOMPARE(program_.catcher().boxes().first().icon, QMessageBox::Critical);
    QCOMPARE(background(Form1), splash_goes_on ? QColor(Qt::black) : design::desktop_colour());
    QCOMPARE(control<QLabel>(Form1, "label8")->isVisible(), splash_goes_on);
    QCOMPARE(control<QLabel>(Form1, "Label6")->isVisible(), !splash_goes_on);
    if (splash_goes_on) {
        QCOMPARE(control<QLabel>(Form1, "Image1")->geometry(), QRect(0, 0, 0, 0));
        QVERIFY(control<QLabel>(Form1, "label8")->text().startsWith(QStringLiteral("Кальвента")));
    }
}

void AccessTest::start_up_messages_in_order_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("messages");

    const QString password = QStringLiteral("persent.txt");
    const QString text = QStringLiteral("topozn.txt");
    const QString picture = QStringLiteral("textart.bmp");
    const QString not_found = QStringLiteral(": File not found.");
    const QStringList not_found_three_times{
        "password window" + not_found, "main menu" + not_found, "login" + not_found};

    QTest::newRow("all files") << QStringList({password, text, picture}) << QStringList();
    QTest::newRow("no password file") << QStringList({text, picture}) << not_found_three_times;
    QTest::newRow("no splash text") << QStringList({password, picture})
                                    << QStringList({"password window" + not_found});
    QTest::newRow("no splash picture")
        << QStringList({password, text}) << QStringList({"login: Cannot open file textart.bmp."});
    QTest::newRow("only the password file")
        << QStringList({password}) << QStringList({"password window" + not_found});
    QTest::newRow("only the splash text") << QStringList({text}) << not_found_three_times;
    QTest::newRow("no file") << QStringList() << not_found_three_times;
}

void AccessTest::start_up_messages_in_order()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, messages);
    CHECKED(program_.dir().keep_only(files));
    QStringList seen;
    program_.catcher().on_box([&seen](QMessageBox *box) { seen << start_up_stage() + ": " + box->text(); });
    program_.recreate();
    show_login_window();
    QCoreApplication::processEvents();
    QCOMPARE(seen, messages);
    QVERIFY(Form1->isVisible());
}

void AccessTest::activation_step_runs_once()
{
    CHECKED(program_.dir().remove(QStringLiteral("textart.bmp")));
    CHECKED(program_.dir().write(QStringLiteral("persent.txt"), "k\r\n"));
    program_.recreate();
    QCOMPARE(control<QLabel>(Form1, "Label4")->text(), QStringLiteral("Label4"));
    kit::show(Form1);
    QCoreApplication::processEvents();
    QCOMPARE(program_.catcher().texts(), QStringList({"Cannot open file textart.bmp."}));
    QCOMPARE(control<QLabel>(Form1, "Label4")->text(), QString());

    enter_password(QStringLiteral("x"));
    // Focus comes back after the message box, from another window and from
    // another application: none of it repeats the step.
    control<QPushButton>(Form1, "BitBtn1")->click();
    kit::show(Form4);
    QCoreApplication::processEvents();
    kit::show(Form1);
    QEvent activation(QEvent::ActivationChange);
    QCoreApplication::sendEvent(Form1, &activation);
    Form1->hide();
    kit::show(Form1);
    QCoreApplication::processEvents();

    QCOMPARE(program_.catcher().texts(), QStringList({"Cannot open file textart.bmp.", wrong_password}));
    QCOMPARE(Form1->button_mode(), int(TForm1::entry_mode));
    QCOMPARE(Form1->windowTitle(), entry_caption);
    QCOMPARE(control<QLineEdit>(Form1, "Edit3")->text(), QStringLiteral("x"));
}

void AccessTest::entry_step_narrows_the_window_to_the_password_field()
{
    show_login_window();
    control<QPushButton>(Form1, "BitBtn2")->click();

    QCOMPARE(design::outer_size(Form1), QSize(280, 130));
    QCOMPARE(Form1->minimumSize(), Form1->maximumSize());
    QCOMPARE(Form1->windowTitle(), entry_caption);
    QVERIFY(control<QLineEdit>(Form1, "Edit3")->isVisible());
    QCOMPARE(control<QLineEdit>(Form1, "Edit3")->pos(), QPoint(70, 15));
    QCOMPARE(control<QLineEdit>(Form1, "Edit3")->text(), QString());
    QVERIFY(control<QLabel>(Form1, "Label6")->isVisible());
    QCOMPARE(control<QLabel>(Form1, "Label6")->y(), 20);
    QCOMPARE(text_colour(control<QLabel>(Form1, "Label6")), QColor(Qt::white));
    QCOMPARE(control<QPushButton>(Form1, "BitBtn1")->text(), QStringLiteral("ОК"));
    QCOMPARE(Form1->button_mode(), int(TForm1::entry_mode));
    QCOMPARE(Form1->focusWidget(), static_cast<QWidget *>(control<QLineEdit>(Form1, "Edit3")));
    QCOMPARE(
        control<QFrame>(Form1, "Panel1")->geometry(), QRect(0, Form1->height() - 46, Form1->width(), 46));
    QVERIFY(program_.catcher().boxes().isEmpty());
}

void AccessTest::password_check_data()
{
    QTest::addColumn<QByteArray>("password_file"); // a null array: no password file
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    const QByteArray hashed = QByteArray::fromStdString(files::hash_password("neu")) + "\r\n";
    QTest::newRow("initial password") << QByteArray("k\r\n") << "k" << true;
    QTest::newRow("wrong password") << QByteArray("k\r\n") << "x" << false;
    QTest::newRow("letter case differs") << QByteArray("k\r\n") << "K" << false;
    QTest::newRow("trailing space typed") << QByteArray("pass \r\n") << "pass " << true;
    QTest::newRow("trailing space left out") << QByteArray("pass \r\n") << "pass" << false;
    QTest::newRow("empty password") << QByteArray("\r\n") << "" << true;
    QTest::newRow("empty file") << QByteArray("") << "" << true;
    QTest::newRow("first of two lines") << QByteArray("one\r\ntwo\r\n") << "one" << true;
    QTest::newRow("second of two lines") << QByteArray("one\r\ntwo\r\n") << "two" << false;
    QTest::newRow("cyrillic") << QByteArray("\xef\xe0\xf0\xee\xeb\xfc\r\n") << "пароль" << true;
    QTest::newRow("hashed password") << hashed << "neu" << true;
    QTest::newRow("hashed, wrong password") << hashed << "k" << false;
    QTest::newRow("no password file, empty entry") << QByteArray() << "" << false;
}

void AccessTest::password_check()
{
    QFETCH(QByteArray, password_file);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    if (password_file.isNull())
        CHECKED(program_.dir().remove(QStringLiteral("persent.txt")));
    else
        CHECKED(program_.dir().write(QStringLiteral("persent.txt"), password_file));
    program_.recreate();
    show_login_window();
    program_.catcher().clear();

    enter_password(typed);
    QTest::keyClick(control<QLineEdit>(Form1, "Edit3"), Qt::Key_Return);

    const QByteArray file_after = program_.dir().read(QStringLiteral("persent.txt"));
    if (!accepted) {
        QCOMPARE(program_.catcher().texts(), QStringList({wrong_password}));
        QCOMPARE(program_.catcher().boxes().first().icon, QMessageBox::NoIcon);
        QCOMPARE(program_.catcher().boxes().first().title, ::program_title());
        QVERIFY(Form1->isVisible());
        QVERIFY(!Form_main->isVisible());
        QCOMPARE(Form1->button_mode(), int(TForm1::entry_mode));
        QCOMPARE(control<QLineEdit>(Form1, "Edit3")->text(), typed);
        // Back in the field with the refused text selected, to be typed over.
        QCOMPARE(Form1->focusWidget(), static_cast<QWidget *>(control<QLineEdit>(Form1, "Edit3")));
        QCOMPARE(control<QLineEdit>(Form1, "Edit3")->selectedText(), typed);
        QCOMPARE(control<QPushButton>(Form1, "BitBtn1")->text(), QStringLiteral("ОК"));
        QCOMPARE(file_after, password_file);
        return;
    }
    QVERIFY2(program_.catcher().boxes().isEmpty(), qPrintable(program_.catcher().texts().join(u'|')));
    QVERIFY(!Form1->isVisible());
    QVERIFY(Form_main->isVisible());
    QCOMPARE(Form1->button_mode(), int(TForm1::done_mode));
    QVERIFY(control<QLineEdit>(Form1, "Edit3")->isHidden());
    QCOMPARE(control<QLineEdit>(Form1, "Edit3")->text(), QString());
    QVERIFY(!Form1->splash_text_open());
    // A plain password line is replaced by its hash; a hash stays as it was.
    if (password_file.startsWith("$argon2id$"))
        QCOMPARE(file_after, password_file);
    else
        QVERIFY(holds_hash_of(file_after, typed));
}

void AccessTest::wrong_then_right_password_passes_on_second_ok()
{
    CHECKED(program_.dir().write(QStringLiteral("persent.txt"), "k\r\n"));
    program_.recreate();
    show_login_window();
    enter_password(QStringLiteral("x"));
    control<QPushButton>(Form1, "BitBtn1")->click();
    QVERIFY(Form1->splash_text_open());
    QVERIFY(Form1->isVisible());

    // The right password typed at once replaces the refused one.
    QCOMPARE(Form1->focusWidget(), static_cast<QWidget *>(control<QLineEdit>(Form1, "Edit3")));
    type_into(Form1->focusWidget(), QStringLiteral("k"));
    QCOMPARE(control<QLineEdit>(Form1, "Edit3")->text(), QStringLiteral("k"));
    QTest::keyClick(Form1->focusWidget(), Qt::Key_Return);
    QCOMPARE(program_.catcher().texts(), QStringList({wrong_password}));
    QVERIFY(!Form1->isVisible());
    QVERIFY(Form_main->isVisible());
    QVERIFY(!Form1->splash_text_open());
}

void AccessTest::failed_upgrade_is_silent_and_login_stands()
{
    CHECKED(program_.dir().write(QStringLiteral("persent.txt"), "k\r\n"));
    program_.recreate();
    show_login_window();
    Form2->set_file_ops(failing_rename(ENOSPC));
    enter_password(QStringLiteral("k"));
    control<QPushButton>(Form1, "BitBtn1")->click();
    QCOMPARE(program_.catcher().texts(), QStringList());
    QVERIFY(Form_main->isVisible());
    QCOMPARE(Form1->button_mode(), int(TForm1::done_mode));
    QCOMPARE(program_.dir().read(QStringLiteral("persent.txt")), QByteArray("k\r\n"));
}

void AccessTest::program_ends_with_code_0_data()
{
    QTest::addColumn<WidgetAction>("action");
    QTest::newRow("Выход on the splash")
        << WidgetAction([] { control<QPushButton>(Form1, "BitBtn1")->click(); });
    QTest::newRow("close box on the splash") << WidgetAction([] { Form1->close(); });
    QTest::newRow("close box in password entry") << WidgetAction([] {
        control<QPushButton>(Form1, "BitBtn2")->click();
        Form1->close();
    });
    QTest::newRow("main menu's Выход after login") << WidgetAction([] {
        enter_password(QStringLiteral("k"));
        control<QPushButton>(Form1, "BitBtn1")->click();
        control<QAction>(Form_main, "N3")->trigger();
    });
}

void AccessTest::program_ends_with_code_0()
{
    QFETCH(WidgetAction, action);
    CHECKED(program_.dir().write(QStringLiteral("persent.txt"), "k\r\n"));
    program_.recreate();
    show_login_window();
    QCOMPARE(exit_code_of_event_loop_running(action), 0);
    QVERIFY(program_.catcher().boxes().isEmpty());
}

// ---- the password window ------------------------------------------------

void AccessTest::password_window_controls_and_mask()
{
    QCOMPARE(control<QLabel>(Form2, "Label5")->geometry(), QRect(32, 40, 53, 16));
    QCOMPARE(control<QLabel>(Form2, "Label5")->text(), QStringLiteral("Пароль:"));
    QCOMPARE(control<QLabel>(Form2, "Label5")->font().pixelSize(), 12);
    QVERIFY(control<QLabel>(Form2, "Label5")->font().bold());
    QCOMPARE(control<QLineEdit>(Form2, "Edit5")->geometry(), QRect(96, 32, 49, 21));
    QCOMPARE(control<QLineEdit>(Form2, "Edit5")->echoMode(), QLineEdit::Password);
    QCOMPARE(control<QLineEdit>(Form2, "Edit5")->accessibleName(), QStringLiteral("Пароль"));
    QCOMPARE(control<QPushButton>(Form2, "BitBtn1")->geometry(), QRect(192, 80, 97, 25));
    QCOMPARE(control<QPushButton>(Form2, "BitBtn1")->text(), QStringLiteral("Закрыть"));
    QCOMPARE(control<QPushButton>(Form2, "BitBtn1")->font().pixelSize(), 12);
    QVERIFY(control<QPushButton>(Form2, "BitBtn1")->isDefault());
    QVERIFY(!control<QPushButton>(Form2, "BitBtn1")->icon().isNull());

    // Opened, the field shows a mask of fixed length, never the password.
    CHECKED(program_.dir().write(QStringLiteral("persent.txt"), "secret password\r\n"));
    control<QAction>(Form_main, "N2")->trigger();
    QVERIFY(Form2->isVisible());
    QCOMPARE(control<QLineEdit>(Form2, "Edit5")->text(), QString());
    // The mask is of "*", as the typed password shows, and fits the field
    // whole, so that it never looks cut.
    auto *field = control<QLineEdit>(Form2, "Edit5");
    const QString mask = field->placeholderText();
    QVERIFY(!mask.isEmpty() && mask.size() <= 8);
    QCOMPARE(mask, QString(mask.size(), u'*'));
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QCOMPARE(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field), int(u'*'));
    QCOMPARE(
        control<QLineEdit>(Form1, "Edit3")
            ->style()
            ->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, control<QLineEdit>(Form1, "Edit3")),
        int(u'*'));
    QVERIFY(field->fontMetrics().horizontalAdvance(mask) <= field->width() - 8);
    QVERIFY(!Form2->field_edited());
    QCOMPARE(Form2->focusWidget(), static_cast<QWidget *>(control<QLineEdit>(Form2, "Edit5")));
    QVERIFY(program_.catcher().boxes().isEmpty());
}

void AccessTest::saved_password_is_the_one_the_next_start_requires()
{
    CHECKED(program_.dir().write(QStringLiteral("persent.txt"), "k\r\n"));
    program_.recreate();
    control<QAction>(Form_main, "N2")->trigger();
    type_into(control<QLineEdit>(Form2, "Edit5"), QStringLiteral("Neu 1"));
    QTest::keyClick(control<QLineEdit>(Form2, "Edit5"), Qt::Key_Return);
    QVERIFY(!Form2->isVisible());
    QVERIFY(holds_hash_of(program_.dir().read(QStringLiteral("persent.txt")), QStringLiteral("Neu 1")));
    QVERIFY(program_.catcher().boxes().isEmpty());

    for (const QString &typed : {QStringLiteral("k"), QStringLiteral("neu 1"), QStringLiteral("Neu 1")}) {
        program_.recreate();
        show_login_window();
        enter_password(typed);
        control<QPushButton>(Form1, "BitBtn1")->click();
        const bool taken = typed == QStringLiteral("Neu 1");
        QVERIFY2(Form_main->isVisible() == taken, qPrintable(typed));
        QCOMPARE(program_.catcher().texts(), taken ? QStringList() : QStringList({wrong_password}));
    }
}

void AccessTest::unedited_save_keeps_the_stored_password()
{
    CHECKED(program_.dir().write(QStringLiteral("persent.txt"), "k\r\n"));
    program_.recreate();
    control<QAction>(Form_main, "N2")->trigger();
    control<QPushButton>(Form2, "BitBtn1")->click();
    QVERIFY(!Form2->isVisible());
    QCOMPARE(program_.dir().read(QStringLiteral("persent.txt")), QByteArray("k\r\n"));
    QVERIFY(program_.catcher().boxes().isEmpty());
}

void AccessTest::cleared_field_saves_an_empty_password()
{
    CHECKED(program_.dir().write(QStringLiteral("persent.txt"), "k\r\n"));
    program_.recreate();
    control<QAction>(Form_main, "N2")->trigger();
    // One Backspace visibly replaces the whole mask: the field shows what a
    // save would write, an empty password.
    QTest::keyClick(control<QLineEdit>(Form2, "Edit5"), Qt::Key_Backspace);
    QVERIFY(Form2->field_edited());
    QCOMPARE(control<QLineEdit>(Form2, "Edit5")->placeholderText(), QString());
    QCOMPARE(control<QLineEdit>(Form2, "Edit5")->displayText(), QString());
    QTest::keyClick(control<QLineEdit>(Form2, "Edit5"), Qt::Key_Return);
    QVERIFY(holds_hash_of(program_.dir().read(QStringLiteral("persent.txt")), QString()));
    QVERIFY(program_.catcher().boxes().isEmpty());

    program_.recreate();
    show_login_window();
    enter_password(QString());
    control<QPushButton>(Form1, "BitBtn1")->click();
    QVERIFY(Form_main->isVisible());
    QVERIFY(program_.catcher().boxes().isEmpty());
}

void AccessTest::failed_save_keeps_the_old_file_and_the_window()
{
    CHECKED(program_.dir().write(QStringLiteral("persent.txt"), "k\r\n"));
    program_.recreate();
    Form2->set_file_ops(failing_rename(ENOSPC));
    control<QAction>(Form_main, "N2")->trigger();
    type_into(control<QLineEdit>(Form2, "Edit5"), QStringLiteral("neu"));
    control<QPushButton>(Form2, "BitBtn1")->click();

    QCOMPARE(program_.catcher().texts(), QStringList({"Disk full."}));
    QVERIFY(Form2->isVisible());
    QCOMPARE(control<QLineEdit>(Form2, "Edit5")->text(), QStringLiteral("neu"));
    QCOMPARE(program_.dir().read(QStringLiteral("persent.txt")), QByteArray("k\r\n"));
    QStringList left = QDir(program_.dir().path(QString())).entryList(QDir::Files);
    left.sort();
    QCOMPARE(left, QStringList({"persent.txt", "textart.bmp", "topozn.txt"}));
}

void AccessTest::close_box_hides_without_writing()
{
    CHECKED(program_.dir().write(QStringLiteral("persent.txt"), "k\r\n"));
    program_.recreate();
    control<QAction>(Form_main, "N2")->trigger();
    type_into(control<QLineEdit>(Form2, "Edit5"), QStringLiteral("neu"));
    QVERIFY(Form2->close());
    QVERIFY(!Form2->isVisible());
    QCOMPARE(program_.dir().read(QStringLiteral("persent.txt")), QByteArray("k\r\n"));

    control<QAction>(Form_main, "N2")->trigger();
    QCOMPARE(control<QLineEdit>(Form2, "Edit5")->text(), QString());
    QVERIFY(!Form2->field_edited());
    QVERIFY(program_.catcher().boxes().isEmpty());
}

void AccessTest::open_step_without_password_file_shows_no_window()
{
    CHECKED(program_.dir().remove(QStringLiteral("persent.txt")));
    control<QAction>(Form_main, "N2")->trigger();
    QCOMPARE(program_.catcher().texts(), QStringList({"File not found."}));
    QVERIFY(!Form2->isVisible());
}

QTEST_MAIN(AccessTest)
#include "tst_access.moc"
