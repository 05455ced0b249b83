#include "window_kit/window_printing.h"

#include "window_kit/design_window.h"

#include <QCoreApplication>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

#include <cups/cups.h>
#include <dlfcn.h>

namespace kit {

namespace {

const char *const no_default_printer = "There is no default printer currently selected";
const char *const printer_not_valid = "Printer selected is not valid";
const char *const printing_in_progress = "Printing in progress";

// The window designs are drawn at 96 pixels per inch; the paper copy keeps
// their size in inches.
constexpr double design_pixels_per_inch = 96.0;

// Qt tells nothing about a print under way, so the routine keeps its own mark.
bool print_under_way = false;

class PrintUnderWay
{
public:
    PrintUnderWay()
    {
        if (print_under_way)
            throw PrintError(printing_in_progress);
        print_under_way = true;
    }
    ~PrintUnderWay() { print_under_way = false; }

    PrintUnderWay(const PrintUnderWay &) = delete;
    PrintUnderWay &operator=(const PrintUnderWay &) = delete;
};

void set_read_only(const QList<QLineEdit *> &fields, bool read_only)
{
    for (QLineEdit *field : fields)
        field->setReadOnly(read_only);
}

// A panel shows the window's face through it; whitening the window must not
// whiten the panels (the output window's column separators print grey), so
// while the window prints each panel fills its own face.
class PanelFaces
{
public:
    explicit PanelFaces(QWidget *window)
    {
        const auto frames = window->findChildren<QFrame *>(Qt::FindDirectChildrenOnly);
        for (QFrame *frame : frames) {
            if (is_panel_showing_the_window(frame))
                panels_.append({frame, frame->palette(), frame->testAttribute(Qt::WA_SetPalette),
                                frame->autoFillBackground()});
        }
        const QColor face = window->palette().color(QPalette::Window);
        for (const Panel &panel : panels_)
            design::set_background(panel.frame, face);
    }
    ~PanelFaces()
    {
        for (const Panel &panel : panels_) {
            // An empty palette lets the panel inherit the window's again.
            panel.frame->setPalette(panel.own_palette ? panel.palette : QPalette());
            panel.frame->setAutoFillBackground(panel.auto_fill);
        }
    }

    PanelFaces(const PanelFaces &) = delete;
    PanelFaces &operator=(const PanelFaces &) = delete;

private:
    struct Panel
    {
        QFrame *frame;
        QPalette palette;
        bool own_palette;
        bool auto_fill;
    };

    static bool is_panel_showing_the_window(const QFrame *frame)
    {
        return frame->metaObject() == &QFrame::staticMetaObject
               && frame->frameShape() == QFrame::Panel && !frame->autoFillBackground();
    }

    QList<Panel> panels_;
};

// The caret and the focus frame of the field being typed in are no part of
// the window on paper: while this lives the window itself holds the focus.
// The focus is moved as when the window loses activation, so that the field
// keeps its selection.
class FocusAside
{
public:
    explicit FocusAside(QWidget *window)
    {
        QWidget *focused = window->focusWidget();
        if (focused == nullptr || focused == window)
            return;
        focused_ = focused;
        window->setFocus(Qt::ActiveWindowFocusReason);
    }
    ~FocusAside()
    {
        if (focused_ != nullptr)
            focused_->setFocus(Qt::ActiveWindowFocusReason);
    }

    FocusAside(const FocusAside &) = delete;
    FocusAside &operator=(const FocusAside &) = delete;

private:
    QPointer<QWidget> focused_;
};

// The window as it prints, while this lives: the row's fields editable, no
// button bar, the print size and a white background. Afterwards, also when
// the print fails, the window gets its face colour, its button bar, the
// afterwards size and read-only fields.
class WindowPrintState
{
public:
    WindowPrintState(QWidget *window, QWidget *button_bar, const PrintRow &row)
        : window_(window), button_bar_(button_bar), row_(row)
    {
        set_read_only(row_.fields, false);
        button_bar_->hide();
        design::set_outer_size(window_, row_.print_size);
        design::set_background(window_, Qt::white);
    }
    ~WindowPrintState()
    {
        design::set_background(window_, design::button_face());
        button_bar_->show();
        design::set_outer_size(window_, row_.afterwards_size);
        set_read_only(row_.fields, true);
    }

    WindowPrintState(const WindowPrintState &) = delete;
    WindowPrintState &operator=(const WindowPrintState &) = delete;

private:
    QWidget *window_;
    QWidget *button_bar_;
    const PrintRow &row_;
    FocusAside focus_aside_{window_};
    PanelFaces panel_faces_{window_};
};

// An open print job with its first page begun. Ending it ends the page and
// the job (which spools it); that also happens when drawing fails.
class PrintJob
{
public:
    explicit PrintJob(QPrinter &printer)
    {
        if (!painter_.begin(&printer))
            throw PrintError(printer_not_valid);
    }
    ~PrintJob() { painter_.end(); }

    PrintJob(const PrintJob &) = delete;
    PrintJob &operator=(const PrintJob &) = delete;

    QPainter &painter() { return painter_; }

private:
    QPainter painter_;
};

// The window's client area as it looks on screen: its background colour,
// then its visible controls.
QImage picture_of_client_area(QWidget *window)
{
    QImage picture(window->size(), QImage::Format_RGB32);
    picture.fill(window->palette().color(window->backgroundRole()));
    window->render(&picture);
    return picture;
}

// At the origin of the printable area, at its on-screen size in inches.
void draw_at_screen_size(QPainter &painter, const QPrinter &printer, const QImage &picture)
{
    const double scale_x = printer.logicalDpiX() / design_pixels_per_inch;
    const double scale_y = printer.logicalDpiY() / design_pixels_per_inch;
    painter.drawImage(QRectF(0, 0, picture.width() * scale_x, picture.height() * scale_y), picture);
}

// The print service's library as Qt's CUPS plugin loaded it for the job.
// It is looked up when a job has been spooled instead of being linked, so
// that the program does not load libcups and all it needs at every start.
class LoadedCups
{
public:
    LoadedCups()
        : handle_(dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD))
    {
    }
    ~LoadedCups()
    {
        if (handle_ != nullptr)
            dlclose(handle_);
    }
    LoadedCups(const LoadedCups &) = delete;
    LoadedCups &operator=(const LoadedCups &) = delete;

    template <typename Function>
    Function *function(const char *name) const
    {
        return handle_ == nullptr ? nullptr : reinterpret_cast<Function *>(dlsym(handle_, name));
    }

private:
    void *handle_;
};

// Qt hands the spooled job to CUPS without looking at the answer; a job the
// print service refused (a queue that rejects jobs) is reported here.
void check_print_service_took_the_job(const QPrinter &printer)
{
    if (printer.outputFormat() != QPrinter::NativeFormat)
        return;
    const LoadedCups cups;
    auto *last_error = cups.function<ipp_status_t()>("cupsLastError");
    auto *last_error_string = cups.function<const char *()>("cupsLastErrorString");
    auto *error_string = cups.function<const char *(ipp_status_t)>("ippErrorString");
    if (last_error == nullptr || last_error_string == nullptr || error_string == nullptr)
        return;
    const ipp_status_t status = last_error();
    if (status <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return;
    const char *message = last_error_string();
    throw PrintError(message != nullptr && *message != '\0' ? message : error_string(status));
}

void print_window(QWidget *window)
{
    // Without a default printer Qt would quietly take another queue or a PDF
    // file instead.
    const QPrinterInfo default_printer = QPrinterInfo::defaultPrinter();
    if (default_printer.isNull())
        throw PrintError(no_default_printer);

    QPrinter printer(default_printer, QPrinter::HighResolution);
    printer.setDocName(QString());
    {
        PrintJob job(printer);
        draw_at_screen_size(job.painter(), printer, picture_of_client_area(window));
        // While the page goes to the print service the program stays
        // responsive: pending events are handled, the window repaints in
        // its print state, and a print asked for meanwhile is refused.
        QCoreApplication::processEvents();
    }
    check_print_service_took_the_job(printer);
}

} // namespace

void print_window_routine(QWidget *window, QWidget *button_bar, const PrintRow &row)
{
    const PrintUnderWay under_way;
    const WindowPrintState print_state(window, button_bar, row);
    print_window(window);
}

} // namespace kit
