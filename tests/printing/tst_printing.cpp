#include "controls.h"
#include "modal_catcher.h"
#include "printing_fixture.h"
#include "test_environment.h"

#include "calc_windows/Unit20.h"
#include "calc_windows/Unit3.h"
#include "calc_windows/Unit5.h"
#include "shell/window_set.h"
#include "window_kit/design_window.h"
#include "window_kit/error_box.h"
#include "window_kit/window_operations.h"
#include "window_kit/window_printing.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The printed page is rasterised at this resolution; the windows are drawn
// at 96 pixels per inch.
constexpr double raster_dpi = 200.0;
constexpr double screen_dpi = 96.0;
constexpr double inch_tolerance = 0.01;

// A window of the tests' own, plainer than the real ones: a field, black
// marks at the corners of its client area at the print size, and a red
// button bar that reaches into that area (clear of the marks).
class MarkedWindow : public QWidget {
public:
    static constexpr QSize print_size{260, 180};
    static constexpr QSize afterwards_size{320, 250};

    MarkedWindow()
    {
        setObjectName(QStringLiteral("MarkedWindow"));
        design::set_background(this, design::button_face());
        design::set_outer_size(this, QSize(300, 240));
        field_->setGeometry(20, 20, 121, 21);
        field_->setReadOnly(true);
        for (const QRect &mark : marks())
            add_mark(mark);
        Panel1->setObjectName(QStringLiteral("Panel1"));
        Panel1->setGeometry(0, 120, 240, 93);
        design::set_background(Panel1, Qt::red);
        print_button_->setObjectName(QStringLiteral("BitBtn3"));
        print_button_->setGeometry(10, 60, 80, 25);
        connect(print_button_, &QPushButton::clicked, this, [this] {
            guarded([this] {
                kit::print_window_routine(this, Panel1, {print_size, afterwards_size, {field_}});
            });
        });
    }

    // The corner marks, in the window's pixels.
    static QList<QRect> marks()
    {
        const QSize client = design::client_size_for_outer(print_size);
        const QSize mark(6, 6);
        return {QRect(QPoint(0, 0), mark),
            QRect(QPoint(client.width() - mark.width(), client.height() - mark.height()), mark)};
    }

    QFrame *Panel1 = new QFrame(this);

private:
    void add_mark(const QRect &geometry)
    {
        auto *mark = new QFrame(this);
        mark->setGeometry(geometry);
        design::set_background(mark, Qt::black);
    }

    QLineEdit *field_ = new QLineEdit(this);
    QPushButton *print_button_ = new QPushButton(QStringLiteral("Печать"), Panel1);
};

// The page that arrived on the default printer, rasterised on transparent
// paper so that the picture shows its edges even where it is white.
struct PrintedPage {
    int pages = 0;
    QSizeF points; // the paper, in points
    QString job_name;
    QImage raster;
    QRect picture; // the opaque part of the raster

    // A rectangle of the window (in its pixels) on the raster.
    QRect on_paper(const QRect &in_window) const
    {
        const double k = raster_dpi / screen_dpi;
        const QPoint top_left(
            picture.left() + qRound(in_window.left() * k), picture.top() + qRound(in_window.top() * k));
        const QPoint past_bottom_right(picture.left() + qRound((in_window.right() + 1) * k),
            picture.top() + qRound((in_window.bottom() + 1) * k));
        return QRect(top_left, past_bottom_right - QPoint(1, 1));
    }

    // The pixels of a window rectangle, less a rim of two raster pixels
    // (where neighbouring pixels blend).
    template <typename Test> int count(const QRect &in_window, Test test) const
    {
        const QRect area = on_paper(in_window).adjusted(2, 2, -2, -2);
        int found = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                found += test(raster.pixel(x, y)) ? 1 : 0;
        return found;
    }
    int pixels(const QRect &in_window) const
    {
        const QRect area = on_paper(in_window).adjusted(2, 2, -2, -2);
        return area.width() * area.height();
    }
};

bool is_white(QRgb pixel)
{
    return qAlpha(pixel) == 255 && qRed(pixel) >= 245 && qGreen(pixel) >= 245 && qBlue(pixel) >= 245;
}

bool is_dark(QRgb pixel)
{
    return qAlpha(pixel) == 255 && qGray(pixel) < 110;
}

bool is_face(QRgb pixel)
{
    const QColor face = design::button_face();
    return qAlpha(pixel) == 255 && qAbs(qRed(pixel) - face.red()) <= 8
        && qAbs(qGreen(pixel) - face.green()) <= 8 && qAbs(qBlue(pixel) - face.blue()) <= 8;
}

QRect opaque_part(const QImage &raster)
{
    int left = raster.width();
    int right = -1;
    int top = raster.height();
    int bottom = -1;
    for (int y = 0; y < raster.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(raster.constScanLine(y));
        for (int x = 0; x < raster.width(); ++x) {
            if (qAlpha(line[x]) < 128)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

bool run_tool(const QString &program, const QStringList &arguments, QByteArray *output, QString *why)
{
    QProcess process;
    process.start(program, arguments);
    const bool ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (output != nullptr)
        *output = process.readAllStandardOutput();
    if (!ok)
        *why = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    return ok;
}

// Waits for the job printed after `previous_job` and rasterises its page.
bool fetch_printed_page(const PrivateCups &cups, int previous_job, PrintedPage *page, QString *why)
{
    QList<int> new_jobs;
    for (int id : cups.job_ids())
        if (id > previous_job)
            new_jobs << id;
    if (new_jobs.size() != 1) {
        *why = QStringLiteral("expected one new job after job %1, found %2")
                   .arg(previous_job)
                   .arg(new_jobs.size());
        return false;
    }
    const int job = new_jobs.first();
    if (!cups.wait_for_job(job, &page->job_name, why))
        return false;

    QByteArray info;
    if (!run_tool(QStringLiteral("pdfinfo"), {cups.output_file()}, &info, why))
        return false;
    static const QRegularExpression pages_line(QStringLiteral("Pages:\\s+(\\d+)"));
    page->pages = pages_line.match(QString::fromLatin1(info)).captured(1).toInt();
    static const QRegularExpression size_line(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"));
    const QRegularExpressionMatch size = size_line.match(QString::fromLatin1(info));
    page->points = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());

    QTemporaryDir rasters;
    const QString stem = rasters.filePath(QStringLiteral("page"));
    if (!run_tool(QStringLiteral("pdftocairo"),
            {QStringLiteral("-png"), QStringLiteral("-transp"), QStringLiteral("-singlefile"),
                QStringLiteral("-r"), QString::number(raster_dpi), cups.output_file(), stem},
            nullptr, why))
        return false;
    page->raster = QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_ARGB32);
    page->picture = opaque_part(page->raster);
    if (page->picture.isEmpty()) {
        *why = QStringLiteral("the page is blank");
        return false;
    }
    return true;
}

// The images of a PDF file as `pdfimages -list` lists them: their encodings
// ("image" for Flate, "jpeg" for DCT, ...).
bool image_encodings(const QString &pdf, QStringList *encodings, QString *why)
{
    QByteArray list;
    if (!run_tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}, &list, why))
        return false;
    const QList<QByteArray> lines = list.split('\n');
    for (qsizetype i = 2; i < lines.size(); ++i) { // past the heading and its rule
        const QStringList columns = QString::fromLatin1(lines[i]).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (columns.size() > 8)
            *encodings << columns[8];
    }
    return true;
}

// The first image of a PDF file, as it is stored there.
bool first_image(const QString &pdf, QImage *image, QString *why)
{
    QTemporaryDir images;
    const QString stem = images.filePath(QStringLiteral("image"));
    const QStringList arguments{QStringLiteral("-png"), QStringLiteral("-f"), QStringLiteral("1"), pdf, stem};
    if (!run_tool(QStringLiteral("pdfimages"), arguments, nullptr, why))
        return false;
    *image = QImage(stem + QStringLiteral("-000.png"));
    if (image->isNull())
        *why = QStringLiteral("the PDF holds no image");
    return !image->isNull();
}

// The printable area's top left corner on the paper of the default printer.
QPointF printable_origin_inches()
{
    const QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    return printer.pageLayout().paintRect(QPageLayout::Inch).topLeft();
}

QAbstractButton *button(QWidget *window, const QString &name)
{
    window->ensurePolished();
    auto *found = window->findChild<QAbstractButton *>(name);
    if (found == nullptr)
        qFatal("no button %s in %s", qPrintable(name), qPrintable(window->objectName()));
    return found;
}

QWidget *button_bar(QWidget *window)
{
    window->ensurePolished();
    return window->findChild<QWidget *>(QStringLiteral("Panel1"), Qt::FindDirectChildrenOnly);
}

QList<bool> read_only_flags(QWidget *window)
{
    QList<bool> flags;
    window->ensurePolished();
    const auto fields = window->findChildren<QLineEdit *>();
    for (const QLineEdit *field : fields)
        flags << field->isReadOnly();
    return flags;
}

// What the printing routine changes in a window and puts back.
struct WindowLook {
    QSize outer_size;
    bool button_bar_visible;
    QColor background;
    QList<bool> read_only;

    static WindowLook of(QWidget *window)
    {
        return {design::outer_size(window), button_bar(window)->isVisible(),
            window->palette().color(QPalette::Window), read_only_flags(window)};
    }
    bool operator==(const WindowLook &) const = default;
};

char *describe(const WindowLook &look)
{
    QStringList flags;
    for (bool flag : look.read_only)
        flags << (flag ? QStringLiteral("r") : QStringLiteral("w"));
    return qstrdup(qPrintable(QStringLiteral("outer %1x%2, button bar %3, background %4, fields %5")
                                  .arg(look.outer_size.width())
                                  .arg(look.outer_size.height())
                                  .arg(look.button_bar_visible ? "shown" : "hidden")
                                  .arg(look.background.name())
                                  .arg(flags.join(QString()))));
}

// The look of a window put back after a print.
WindowLook put_back(QWidget *window, QSize afterwards_size, bool fields_read_only)
{
    return {afterwards_size, true, design::button_face(),
        QList<bool>(read_only_flags(window).size(), fields_read_only)};
}

} // namespace

// QCOMPARE prints both looks when they differ.
namespace QTest {
template <> char *toString(const WindowLook &look)
{
    return describe(look);
}
} // namespace QTest

class PrintingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void prints_one_page_at_screen_size_data();
    void prints_one_page_at_screen_size();
    void output_window_before_view_prints_captions_with_empty_fields();
    void failed_print_reports_and_puts_window_back_data();
    void failed_print_reports_and_puts_window_back();
    void print_asked_for_during_a_print_is_refused();
    void picture_reaches_the_printer_losslessly();
    void job_takes_the_default_printers_default_paper_data();
    void job_takes_the_default_printers_default_paper();

private:
    // The window a test row names: one of the window set, or the tests' own.
    QWidget *printed_window(const QString &name);

    PrintingFixture printing_;
    std::unique_ptr<MarkedWindow> marked_window_;
};

void PrintingTest::initTestCase()
{
    CHECKED(printing_.attach());
}

void PrintingTest::cleanupTestCase()
{
    printing_.detach();
}

void PrintingTest::init()
{
    CHECKED(printing_.set_up());
    marked_window_ = std::make_unique<MarkedWindow>();
}

void PrintingTest::cleanup()
{
    marked_window_.reset();
    printing_.tear_down();
}

QWidget *PrintingTest::printed_window(const QString &name)
{
    return name == QLatin1String("MarkedWindow") ? marked_window_.get() : window_named(name);
}

void PrintingTest::prints_one_page_at_screen_size_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("print_button");
    QTest::addColumn<QString>("pressed_before");
    QTest::addColumn<QSize>("print_size");
    QTest::addColumn<QSize>("afterwards_size");
    QTest::addColumn<bool>("fields_read_only_afterwards");
    QTest::addColumn<QList<QRect>>("black_marks");

    QTest::newRow("input window") << "Form20"
                                  << "BitBtn3"
                                  << "" << QSize(235, 325) << QSize(255, 415) << false << QList<QRect>();
    QTest::newRow("rate table window, editing")
        << "Form3"
        << "BitBtn2"
        << "BitBtn3" << QSize(665, 315) << QSize(665, 370) << true << QList<QRect>();
    QTest::newRow("output window") << "Form5"
                                   << "BitBtn3"
                                   << "" << QSize(740, 465) << QSize(745, 515) << true << QList<QRect>();
    QTest::newRow("marked window") << "MarkedWindow"
                                   << "BitBtn3"
                                   << "" << MarkedWindow::print_size << MarkedWindow::afterwards_size << true
                                   << MarkedWindow::marks();
}

void PrintingTest::prints_one_page_at_screen_size()
{
    QFETCH(QString, window);
    QFETCH(QString, print_button);
    QFETCH(QString, pressed_before);
    QFETCH(QSize, print_size);
    QFETCH(QSize, afterwards_size);
    QFETCH(bool, fields_read_only_afterwards);
    QFETCH(QList<QRect>, black_marks);

    QWidget *printed = printed_window(window);
    kit::show(printed);
    QVERIFY(QTest::qWaitForWindowExposed(printed));
    if (!pressed_before.isEmpty())
        QTest::mouseClick(button(printed, pressed_before), Qt::LeftButton);
    const QRect bar_area = button_bar(printed)->geometry();
    ModalCatcher &catcher = printing_.fresh_catcher();
    const int previous_job = printing_.cups().newest_job();

    QTest::mouseClick(button(printed, print_button), Qt::LeftButton);

    QCOMPARE(catcher.texts(), QStringList());
    PrintedPage page;
    QString why;
    QVERIFY2(fetch_printed_page(printing_.cups(), previous_job, &page, &why), qPrintable(why));
    QCOMPARE(page.pages, 1);
    QCOMPARE(page.job_name, QString());

    // The picture: the client area at the print size, at its size on screen
    // in inches, at the origin of the printable area.
    const QSize client = design::client_size_for_outer(print_size);
    QVERIFY2(qAbs(page.picture.width() / raster_dpi - client.width() / screen_dpi) <= inch_tolerance,
        qPrintable(QStringLiteral("picture %1 px wide at %2 dpi").arg(page.picture.width()).arg(raster_dpi)));
    QVERIFY2(qAbs(page.picture.height() / raster_dpi - client.height() / screen_dpi) <= inch_tolerance,
        qPrintable(
            QStringLiteral("picture %1 px high at %2 dpi").arg(page.picture.height()).arg(raster_dpi)));
    const QPointF origin = printable_origin_inches();
    QVERIFY(qAbs(page.picture.left() / raster_dpi - origin.x()) <= inch_tolerance);
    QVERIFY(qAbs(page.picture.top() / raster_dpi - origin.y()) <= inch_tolerance);
    for (const QRect &mark : black_marks)
        QCOMPARE(page.count(mark, is_dark), page.pixels(mark));

    // The button bar's place within the picture is white paper.
    const QRect bar_on_paper = bar_area & QRect(QPoint(0, 0), client);
    if (!bar_on_paper.isEmpty())
        QCOMPARE(page.count(bar_on_paper, is_white), page.pixels(bar_on_paper));

    QCOMPARE(WindowLook::of(printed), put_back(printed, afterwards_size, fields_read_only_afterwards));
}

void PrintingTest::output_window_before_view_prints_captions_with_empty_fields()
{
    kit::show(Form5);
    QVERIFY(QTest::qWaitForWindowExposed(Form5));
    ModalCatcher &catcher = printing_.fresh_catcher();
    const int previous_job = printing_.cups().newest_job();

    QTest::mouseClick(button(Form5, QStringLiteral("BitBtn3")), Qt::LeftButton);

    QCOMPARE(catcher.texts(), QStringList());
    PrintedPage page;
    QString why;
    QVERIFY2(fetch_printed_page(printing_.cups(), previous_job, &page, &why), qPrintable(why));

    const auto fields = Form5->findChildren<QLineEdit *>();
    QCOMPARE(fields.size(), 27);
    for (const QLineEdit *field : fields) {
        const QRect inside = field->geometry().adjusted(3, 3, -3, -3);
        QVERIFY2(page.count(inside, is_dark) == 0, qPrintable(field->objectName() + " is not empty"));
        QVERIFY2(page.count(inside, is_white) == page.pixels(inside),
            qPrintable(field->objectName() + " is not white"));
    }
    const auto captions = Form5->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    QVERIFY(captions.size() >= 27);
    for (const QLabel *caption : captions)
        QVERIFY2(
            page.count(caption->geometry(), is_dark) > 0, qPrintable(caption->objectName() + " is missing"));
    for (const char *separator : {"Panel2", "Panel3"}) {
        const QRect face = Form5->findChild<QWidget *>(separator)->geometry().adjusted(1, 1, -1, -1);
        QVERIFY2(page.count(face, is_face) == page.pixels(face), separator);
    }
    // Around the captions the paper is white.
    const QRect below_captions(0, 430, 700, 8);
    QCOMPARE(page.count(below_captions, is_white), page.pixels(below_captions));
}

void PrintingTest::failed_print_reports_and_puts_window_back_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("print_button");
    QTest::addColumn<QSize>("afterwards_size");
    QTest::addColumn<bool>("fields_read_only_afterwards");
    QTest::addColumn<QString>("message");

    const QString no_default = QStringLiteral("There is no default printer currently selected.");
    QTest::newRow("no default queue, output window") << "no-default"
                                                     << "Form5"
                                                     << "BitBtn3" << QSize(745, 515) << true << no_default;
    QTest::newRow("scheduler stopped, rate table window")
        << "stop"
        << "Form3"
        << "BitBtn2" << QSize(665, 370) << true << no_default;
    QTest::newRow("no spool folder, input window")
        << "no spool folder"
        << "Form20"
        << "BitBtn3" << QSize(255, 415) << false << "Printer selected is not valid.";
    QTest::newRow("queue rejects jobs, output window")
        << "reject"
        << "Form5"
        << "BitBtn3" << QSize(745, 515) << true << "Destination \"kalventa\" is not accepting jobs.";
}

void PrintingTest::failed_print_reports_and_puts_window_back()
{
    QFETCH(QString, failure);
    QFETCH(QString, window);
    QFETCH(QString, print_button);
    QFETCH(QSize, afterwards_size);
    QFETCH(bool, fields_read_only_afterwards);
    QFETCH(QString, message);

    QWidget *printed = printed_window(window);
    kit::show(printed);
    QVERIFY(QTest::qWaitForWindowExposed(printed));
    ModalCatcher &catcher = printing_.fresh_catcher();
    const int previous_job = printing_.cups().newest_job();

    QString why;
    std::function<void()> repair;
    if (failure == QLatin1String("no spool folder")) {
        // Qt has CUPS make the job's spool file in TMPDIR.
        const QByteArray tmpdir = qgetenv("TMPDIR");
        const bool had_tmpdir = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(printing_.dir().path(QStringLiteral("missing"))));
        repair = [=] { had_tmpdir ? qputenv("TMPDIR", tmpdir) : qunsetenv("TMPDIR"); };
    } else {
        QVERIFY2(printing_.cups().command(failure, &why), qPrintable(why));
        const QString remedy = failure == QLatin1String("no-default") ? QStringLiteral("restore-default")
            : failure == QLatin1String("stop")                        ? QStringLiteral("start")
                                                                      : QStringLiteral("accept");
        repair = [this, remedy] { printing_.cups().command(remedy); };
    }
    auto repaired = qScopeGuard([&] { repair(); });

    QTest::mouseClick(button(printed, print_button), Qt::LeftButton);

    repaired.dismiss();
    repair();
    QCOMPARE(catcher.texts(), QStringList{message});
    QCOMPARE(catcher.boxes().first().icon, QMessageBox::Critical);
    QCOMPARE(WindowLook::of(printed), put_back(printed, afterwards_size, fields_read_only_afterwards));
    QVERIFY(printing_.cups().newest_job() <= previous_job);
}

void PrintingTest::print_asked_for_during_a_print_is_refused()
{
    kit::show(Form20);
    kit::show(Form3);
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QTest::mouseClick(button(Form3, QStringLiteral("BitBtn3")), Qt::LeftButton); // editing
    const WindowLook rate_table_before = WindowLook::of(Form3);
    WindowLook rate_table_during{};
    QSize input_window_during;
    ModalCatcher &catcher = printing_.fresh_catcher();
    catcher.on_box([&](QMessageBox *) {
        rate_table_during = WindowLook::of(Form3);
        input_window_during = design::outer_size(Form20);
    });
    const int previous_job = printing_.cups().newest_job();

    // The rate table window's "Печать" is pressed while the input window prints.
    QAbstractButton *second_print = button(Form3, QStringLiteral("BitBtn2"));
    QMetaObject::invokeMethod(
        second_print, [second_print] { second_print->click(); }, Qt::QueuedConnection);
    QTest::mouseClick(button(Form20, QStringLiteral("BitBtn3")), Qt::LeftButton);

    QCOMPARE(catcher.texts(), QStringList{QStringLiteral("Printing in progress.")});
    QCOMPARE(input_window_during, QSize(235, 325));
    QCOMPARE(rate_table_during, rate_table_before);
    QCOMPARE(WindowLook::of(Form3), rate_table_before);
    QCOMPARE(WindowLook::of(Form20), put_back(Form20, QSize(255, 415), false));
    PrintedPage page;
    QString why;
    QVERIFY2(fetch_printed_page(printing_.cups(), previous_job, &page, &why), qPrintable(why));
    QCOMPARE(page.pages, 1);
}

void PrintingTest::picture_reaches_the_printer_losslessly()
{
    kit::show(Form5);
    QVERIFY(QTest::qWaitForWindowExposed(Form5));
    // "&Просмотр": letters and digits in the fields.
    QTest::mouseClick(button(Form5, QStringLiteral("BitBtn4")), Qt::LeftButton);
    ModalCatcher &catcher = printing_.fresh_catcher();
    const int previous_job = printing_.cups().newest_job();

    // The window as it looks while it prints: whitened, at its print size.
    QImage on_screen;
    QTimer::singleShot(0, Form5, [&on_screen] { on_screen = Form5->grab().toImage(); });
    QTest::mouseClick(button(Form5, QStringLiteral("BitBtn3")), Qt::LeftButton);

    QCOMPARE(catcher.texts(), QStringList());
    QVERIFY(!on_screen.isNull());
    PrintedPage page;
    QString why;
    QVERIFY2(fetch_printed_page(printing_.cups(), previous_job, &page, &why), qPrintable(why));

    // The page reaching the printer holds the picture Flate-compressed, and
    // nothing in it is a JPEG.
    QStringList encodings;
    QVERIFY2(image_encodings(printing_.cups().output_file(), &encodings, &why), qPrintable(why));
    QCOMPARE(encodings, QStringList{QStringLiteral("image")});
    QFile pdf(printing_.cups().output_file());
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.contains("/FlateDecode"));
    QVERIFY(!bytes.contains("/DCTDecode"));

    // Every pixel as on screen: no halos around the letters.
    QImage printed;
    QVERIFY2(first_image(printing_.cups().output_file(), &printed, &why), qPrintable(why));
    QCOMPARE(printed.size(), on_screen.size());
    const QImage expected = on_screen.convertToFormat(QImage::Format_RGB32);
    printed = printed.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            differing += printed.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
    QCOMPARE(differing, 0);
}

void PrintingTest::job_takes_the_default_printers_default_paper_data()
{
    QTest::addColumn<QString>("setting"); // an option of lpadmin on the default queue
    QTest::addColumn<QSizeF>("paper"); // in points

    // The queue's printer description says Letter.
    QTest::newRow("A5 as the printer's page size") << "PageSize=A5" << QSizeF(420, 595);
    QTest::newRow("A4 as the queue's media default") << "media-default=iso_a4_210x297mm" << QSizeF(595, 842);
}

void PrintingTest::job_takes_the_default_printers_default_paper()
{
    QFETCH(QString, setting);
    QFETCH(QSizeF, paper);

    QString why;
    QVERIFY2(printing_.cups().set_default_paper(setting, &why), qPrintable(why));
    auto plain_paper = qScopeGuard([this] { printing_.cups().command(QStringLiteral("plain-paper")); });
    QWidget *printed = marked_window_.get();
    kit::show(printed);
    QVERIFY(QTest::qWaitForWindowExposed(printed));
    ModalCatcher &catcher = printing_.fresh_catcher();
    const int previous_job = printing_.cups().newest_job();

    QTest::mouseClick(button(printed, QStringLiteral("BitBtn3")), Qt::LeftButton);

    QCOMPARE(catcher.texts(), QStringList());
    PrintedPage page;
    QVERIFY2(fetch_printed_page(printing_.cups(), previous_job, &page, &why), qPrintable(why));
    QCOMPARE(page.pages, 1);
    QVERIFY2(
        qAbs(page.points.width() - paper.width()) <= 1 && qAbs(page.points.height() - paper.height()) <= 1,
        qPrintable(QStringLiteral("page of %1 x %2 pt").arg(page.points.width()).arg(page.points.height())));
    // The whole picture, at its size on screen.
    const QSize client = design::client_size_for_outer(MarkedWindow::print_size);
    QVERIFY(qAbs(page.picture.width() / raster_dpi - client.width() / screen_dpi) <= inch_tolerance);
    QVERIFY(qAbs(page.picture.height() / raster_dpi - client.height() / screen_dpi) <= inch_tolerance);
    for (const QRect &mark : MarkedWindow::marks())
        QCOMPARE(page.count(mark, is_dark), page.pixels(mark));
}

QTEST_MAIN(PrintingTest)
#include "tst_printing.moc"
