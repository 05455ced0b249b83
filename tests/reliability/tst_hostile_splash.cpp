// A hostile splash picture: a "textart.bmp" of a thousand bytes whose
// run-length coded pixels declare the largest picture the loader takes. The
// login window still comes up and works, and showing the splash costs a
// bounded amount of memory, whatever size the file declares.

#include "bitmap_builder.h"
#include "controls.h"
#include "window_set_fixture.h"

#include "access/test1_2.h"
#include "shell/window_set.h"
#include "window_kit/window_operations.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sys/resource.h>

namespace {

// The splash may cost this much memory at most: the picture itself and its
// copy on screen at the largest size the loader takes (128 MB each), and a
// screenful more; not the picture stretched to its full shown size.
constexpr long memory_bound_kb = 512L * 1024;

// An 8-bit run-length coded bitmap of width x height with 256 greys whose
// pixel stream ends at once: every pixel takes the first colour of the table.
QByteArray run_length_bitmap(int width, int height)
{
    QList<QRgb> greys;
    for (int i = 0; i < 256; ++i)
        greys << qRgb(i, i, i);
    bitmap::Bitmap file;
    file.width = width;
    file.height = height;
    file.bits = 8;
    file.compression = bitmap::run_lengths_8;
    file.after_header = bitmap::colour_table(greys);
    file.pixels = QByteArray("\x00\x01", 2); // the end of the picture
    return file.bytes();
}

long peak_memory_kb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

class HostileSplashTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { shell::prepare_application(); }
    void init() { CHECKED(program_.set_up()); }
    void cleanup() { program_.tear_down(); }

    void largest_declared_picture_costs_bounded_memory();

private:
    WindowSetFixture program_;
};

void HostileSplashTest::largest_declared_picture_costs_bounded_memory()
{
    CHECKED(program_.dir().write(QStringLiteral("textart.bmp"), run_length_bitmap(32768, 1024)));
    const long before = peak_memory_kb();

    program_.recreate();
    kit::show(shell::main_window());
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QCoreApplication::processEvents(); // the window's activation: the splash
    Form1->grab(); // the window painted, splash and all

    const long growth = peak_memory_kb() - before;
    QVERIFY2(growth <= memory_bound_kb,
        qPrintable(QStringLiteral("showing the splash took %1 MB").arg(growth / 1024)));
    QVERIFY(program_.catcher().boxes().isEmpty());
    control<QPushButton>(Form1, "BitBtn2")->click();
    QVERIFY(control<QLineEdit>(Form1, "Edit3")->isVisible());
}

QTEST_MAIN(HostileSplashTest)
#include "tst_hostile_splash.moc"
