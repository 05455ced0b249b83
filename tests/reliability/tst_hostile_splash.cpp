// A hostile splash picture: a "textart.bmp" of a thousand bytes whose
// run-length coded pixels declare the largest picture the loader takes. The
// login window still comes up and works, and showing the splash costs a
// bounded amount of memory, whatever size the file declares.

#include "controls.h"
#include "modal_catcher.h"
#include "test_environment.h"

#include "access/test1_2.h"
#include "shell/window_set.h"
#include "window_kit/window_operations.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <utility>

#include <sys/resource.h>

namespace {

// The splash may cost this much memory at most: the picture itself and its
// copy on screen at the largest size the loader takes (128 MB each), and a
// screenful more; not the picture stretched to its full shown size.
constexpr long memory_bound_kb = 512L * 1024;

void put(QByteArray &bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// An 8-bit run-length coded bitmap of width x height whose pixel stream ends
// at once: every pixel takes the first colour of the table.
QByteArray run_length_bitmap(int width, int height)
{
    QByteArray palette;
    for (int i = 0; i < 256; ++i)
        put(palette, qRgb(i, i, i), 4);
    const QByteArray stream("\x00\x01", 2);
    QByteArray info;
    const std::pair<quint32, int> fields[] = {
        {40, 4},   {quint32(width), 4}, {quint32(height), 4}, {1, 2}, // size, width, height, planes
        {8, 2},    {1, 4},              {quint32(stream.size()), 4},  // bits, RLE8, pixel bytes
        {2835, 4}, {2835, 4},           {0, 4}, {0, 4}};              // resolution, colours
    for (const auto &[value, size] : fields)
        put(info, value, size);
    const quint32 offset = 14 + info.size() + palette.size();
    QByteArray file("BM");
    put(file, offset + stream.size(), 4);
    put(file, 0, 4);
    put(file, offset, 4);
    return file + info + palette + stream;
}

long peak_memory_kb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

class HostileSplashTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { shell::prepare_application(); }
    void largest_declared_picture_costs_bounded_memory();
};

void HostileSplashTest::largest_declared_picture_costs_bounded_memory()
{
    WorkingDirectory dir;
    dir.write(QStringLiteral("textart.bmp"), run_length_bitmap(32768, 1024));
    ModalCatcher catcher;
    const long before = peak_memory_kb();

    shell::create_window_set();
    kit::show(shell::main_window());
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QCoreApplication::processEvents(); // the activation step: the splash
    Form1->grab();                     // the window painted, splash and all

    const long growth = peak_memory_kb() - before;
    QVERIFY2(growth <= memory_bound_kb,
             qPrintable(QStringLiteral("showing the splash took %1 MB").arg(growth / 1024)));
    QVERIFY(catcher.boxes().isEmpty());
    control<QPushButton>(Form1, "BitBtn2")->click();
    QVERIFY(control<QLineEdit>(Form1, "Edit3")->isVisible());
    shell::destroy_window_set();
}

QTEST_MAIN(HostileSplashTest)
#include "tst_hostile_splash.moc"
