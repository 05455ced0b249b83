#include "window_kit/window_printing.h"

#include "window_kit/design_window.h"

#include <QEventLoop>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPalette>
#include <QPdfWriter>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cups/cups.h>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace kit {

namespace {

const char *const no_default_printer = "There is no default printer currently selected";
const char *const printer_not_valid = "Printer selected is not valid";
const char *const printing_in_progress = "Printing in progress";
const char *const print_service_silent = "The print service does not answer";

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// How long a print waits for the print service in all: asking for the
// default printer and handing over the job.
constexpr std::chrono::seconds answer_bound{10};
// Within a wait, libcups asks after each such silence whether to go on.
constexpr double silence_check_seconds = 0.1;
// A worker that has not ended this long after the bound (a name lookup that
// hangs, say) is left to end by itself.
constexpr std::chrono::seconds worker_grace{2};
// How often the window's thread looks whether the worker has answered.
constexpr std::chrono::milliseconds answer_poll_interval{10};

// The page is drawn in the printer's units: dots of 1/1200 inch.
constexpr int printer_dots_per_inch = 1200;

// The window designs are drawn at 96 pixels per inch; the paper copy keeps
// their size in inches.
constexpr double design_pixels_per_inch = 96.0;

// Qt tells nothing about a print under way, so the routine keeps its own mark.
bool print_under_way = false;

class PrintUnderWay {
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
class PanelFaces {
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
    struct Panel {
        QFrame *frame;
        QPalette palette;
        bool own_palette;
        bool auto_fill;
    };

    static bool is_panel_showing_the_window(const QFrame *frame)
    {
        return frame->metaObject() == &QFrame::staticMetaObject && frame->frameShape() == QFrame::Panel
            && !frame->autoFillBackground();
    }

    QList<Panel> panels_;
};

// The caret and the focus frame of the field being typed in are no part of
// the window on paper: while this lives the window itself holds the focus.
// The focus is moved as when the window loses activation, so that the field
// keeps its selection.
class FocusAside {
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

// The window as it prints, while this lives: the geometry's fields editable,
// no button bar, the print size and a white background. Afterwards, also when
// the print fails, the window gets its face colour, its button bar, the
// afterwards size and read-only fields.
class WindowPrintState {
public:
    WindowPrintState(QWidget *window, QWidget *button_bar, const PrintGeometry &geometry)
        : window_(window)
        , button_bar_(button_bar)
        , geometry_(geometry)
    {
        set_read_only(geometry_.fields, false);
        button_bar_->hide();
        design::set_outer_size(window_, geometry_.print_size);
        design::set_background(window_, Qt::white);
    }
    ~WindowPrintState()
    {
        design::set_background(window_, design::button_face());
        button_bar_->show();
        design::set_outer_size(window_, geometry_.afterwards_size);
        set_read_only(geometry_.fields, true);
    }

    WindowPrintState(const WindowPrintState &) = delete;
    WindowPrintState &operator=(const WindowPrintState &) = delete;

private:
    QWidget *window_;
    QWidget *button_bar_;
    const PrintGeometry &geometry_;
    FocusAside focus_aside_{window_};
    PanelFaces panel_faces_{window_};
};

// The print service's client library. It is loaded when the program first
// prints instead of being linked, so that a start does not load libcups and
// the libraries it needs. Never unloaded: a worker left to end by itself may
// still use it.
struct CupsLibrary {
    decltype(&::cupsServer) server = nullptr;
    decltype(&::ippPort) port = nullptr;
    decltype(&::cupsEncryption) encryption = nullptr;
    decltype(&::httpConnect2) connect = nullptr;
    decltype(&::httpSetTimeout) set_timeout = nullptr;
    decltype(&::httpClose) close = nullptr;
    decltype(&::cupsGetNamedDest) get_named_dest = nullptr;
    decltype(&::cupsFreeDests) free_dests = nullptr;
    decltype(&::cupsCopyDestInfo) copy_dest_info = nullptr;
    decltype(&::cupsFreeDestInfo) free_dest_info = nullptr;
    decltype(&::cupsGetOption) get_option = nullptr;
    decltype(&::cupsFindDestDefault) find_dest_default = nullptr;
    decltype(&::ippGetString) ipp_get_string = nullptr;
    decltype(&::cupsGetDestMediaByName) get_dest_media_by_name = nullptr;
    decltype(&::cupsGetDestMediaDefault) get_dest_media_default = nullptr;
    decltype(&::cupsAddOption) add_option = nullptr;
    decltype(&::cupsFreeOptions) free_options = nullptr;
    decltype(&::cupsCreateDestJob) create_job = nullptr;
    decltype(&::cupsStartDestDocument) start_document = nullptr;
    decltype(&::cupsWriteRequestData) write_request_data = nullptr;
    decltype(&::cupsFinishDestDocument) finish_document = nullptr;
    decltype(&::cupsCancelJob2) cancel_job = nullptr;
    decltype(&::cupsLastError) last_error = nullptr;
    decltype(&::cupsLastErrorString) last_error_string = nullptr;
    decltype(&::ippErrorString) error_string = nullptr;

    // The library, or nullptr when it is not installed (then there is no
    // print service, and so no default printer).
    static const CupsLibrary *load();

    // The message of the last request of the calling thread that failed.
    std::string last_message() const
    {
        const char *message = last_error_string();
        return message != nullptr && *message != '\0' ? message : error_string(last_error());
    }
};

template <typename Function> bool look_up(void *library, const char *name, Function *&function)
{
    function = reinterpret_cast<Function *>(dlsym(library, name));
    return function != nullptr;
}

const CupsLibrary *CupsLibrary::load()
{
    static const std::optional<CupsLibrary> loaded = []() -> std::optional<CupsLibrary> {
        void *library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return std::nullopt;
        CupsLibrary cups;
        const bool complete = look_up(library, "cupsServer", cups.server)
            && look_up(library, "ippPort", cups.port) && look_up(library, "cupsEncryption", cups.encryption)
            && look_up(library, "httpConnect2", cups.connect)
            && look_up(library, "httpSetTimeout", cups.set_timeout)
            && look_up(library, "httpClose", cups.close)
            && look_up(library, "cupsGetNamedDest", cups.get_named_dest)
            && look_up(library, "cupsFreeDests", cups.free_dests)
            && look_up(library, "cupsCopyDestInfo", cups.copy_dest_info)
            && look_up(library, "cupsFreeDestInfo", cups.free_dest_info)
            && look_up(library, "cupsGetOption", cups.get_option)
            && look_up(library, "cupsFindDestDefault", cups.find_dest_default)
            && look_up(library, "ippGetString", cups.ipp_get_string)
            && look_up(library, "cupsGetDestMediaByName", cups.get_dest_media_by_name)
            && look_up(library, "cupsGetDestMediaDefault", cups.get_dest_media_default)
            && look_up(library, "cupsAddOption", cups.add_option)
            && look_up(library, "cupsFreeOptions", cups.free_options)
            && look_up(library, "cupsCreateDestJob", cups.create_job)
            && look_up(library, "cupsStartDestDocument", cups.start_document)
            && look_up(library, "cupsWriteRequestData", cups.write_request_data)
            && look_up(library, "cupsFinishDestDocument", cups.finish_document)
            && look_up(library, "cupsCancelJob2", cups.cancel_job)
            && look_up(library, "cupsLastError", cups.last_error)
            && look_up(library, "cupsLastErrorString", cups.last_error_string)
            && look_up(library, "ippErrorString", cups.error_string);
        if (!complete) {
            dlclose(library);
            return std::nullopt;
        }
        return cups;
    }();
    return loaded ? &*loaded : nullptr;
}

// A connection to the print service on which every wait ends at the
// deadline: connecting, and each wait for an answer, which libcups would
// otherwise let last a minute.
class ServiceConnection {
public:
    ServiceConnection(const CupsLibrary &cups, Deadline deadline)
        : cups_(cups)
        , deadline_(deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        http_ = cups_.connect(cups_.server(), cups_.port(), nullptr, AF_UNSPEC, cups_.encryption(), 1,
            static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1)), nullptr);
        if (http_ != nullptr)
            cups_.set_timeout(http_, silence_check_seconds, &ServiceConnection::keep_waiting, this);
    }
    ~ServiceConnection()
    {
        if (http_ != nullptr)
            cups_.close(http_);
    }
    ServiceConnection(const ServiceConnection &) = delete;
    ServiceConnection &operator=(const ServiceConnection &) = delete;

    // nullptr when the service could not be reached.
    http_t *http() const { return http_; }

    // Whether the service left the program waiting until the deadline.
    bool silent() const { return gave_up_ || (http_ == nullptr && Clock::now() >= deadline_); }

private:
    static int keep_waiting(http_t *, void *connection)
    {
        auto *self = static_cast<ServiceConnection *>(connection);
        if (Clock::now() < self->deadline_)
            return 1;
        self->gave_up_ = true;
        return 0;
    }

    const CupsLibrary &cups_;
    const Deadline deadline_;
    http_t *http_ = nullptr;
    bool gave_up_ = false;
};

// The default printer as the print service describes it, and its default
// paper: the paper's size and the margins around its printable area, in
// hundredths of a millimetre. The job is handed over with this description,
// so that the hand-over asks the service nothing more.
struct DefaultPrinter {
    struct FreeDestination {
        const CupsLibrary *cups;
        void operator()(cups_dest_t *destination) const { cups->free_dests(1, destination); }
    };
    struct FreeDetails {
        const CupsLibrary *cups;
        void operator()(cups_dinfo_t *details) const { cups->free_dest_info(details); }
    };

    std::unique_ptr<cups_dest_t, FreeDestination> destination;
    std::unique_ptr<cups_dinfo_t, FreeDetails> details;
    cups_size_t paper{};
};

bool is_usable(const cups_size_t &paper)
{
    return paper.width > 0 && paper.length > 0 && paper.left >= 0 && paper.right >= 0 && paper.top >= 0
        && paper.bottom >= 0 && paper.left + paper.right < paper.width
        && paper.top + paper.bottom < paper.length;
}

// The printer's default paper: the user's choice for the printer if one is
// set, else the printer's own default (its "media-default").
bool default_paper(const CupsLibrary &cups, http_t *http, cups_dest_t *destination, cups_dinfo_t *details,
    cups_size_t *paper)
{
    const char *media = cups.get_option("media", destination->num_options, destination->options);
    if (media == nullptr)
        media = cups.ipp_get_string(cups.find_dest_default(http, destination, details, "media"), 0, nullptr);
    if (media != nullptr)
        return cups.get_dest_media_by_name(http, destination, details, media, CUPS_MEDIA_FLAGS_DEFAULT, paper)
            != 0;
    // A printer that names no default: libcups' choice (Letter, A4, or the
    // first size the printer takes).
    return cups.get_dest_media_default(http, destination, details, CUPS_MEDIA_FLAGS_DEFAULT, paper) != 0;
}

// Asks the print service for the default printer (the user's choice if one
// is set, as every print client takes it) and its default paper. Runs on a
// worker.
DefaultPrinter ask_for_default_printer(const CupsLibrary &cups, Deadline deadline)
{
    ServiceConnection service(cups, deadline);
    const auto failure = [&service](const char *message) {
        return PrintError(service.silent() ? print_service_silent : message);
    };
    if (service.http() == nullptr)
        throw failure(no_default_printer);
    DefaultPrinter printer{
        {cups.get_named_dest(service.http(), nullptr, nullptr), {&cups}}, {nullptr, {&cups}}};
    if (printer.destination == nullptr)
        throw failure(no_default_printer);
    printer.details.reset(cups.copy_dest_info(service.http(), printer.destination.get()));
    if (printer.details == nullptr
        || !default_paper(
            cups, service.http(), printer.destination.get(), printer.details.get(), &printer.paper)
        || !is_usable(printer.paper))
        throw failure(printer_not_valid);
    return printer;
}

// The descriptor of a spooled job's file.
class SpooledJob {
public:
    explicit SpooledJob(int descriptor)
        : descriptor_(descriptor)
    {
    }
    SpooledJob(SpooledJob &&other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1))
    {
    }
    SpooledJob &operator=(SpooledJob &&) = delete;
    ~SpooledJob()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }

    // The next part of the job; empty at its end. False if it cannot be read.
    bool read(char *buffer, size_t size, size_t *length) const
    {
        ssize_t got;
        do
            got = ::read(descriptor_, buffer, size);
        while (got < 0 && errno == EINTR);
        *length = got > 0 ? static_cast<size_t>(got) : 0;
        return got >= 0;
    }

private:
    int descriptor_;
};

// Hands the spooled job to the default printer's queue, on its default
// paper, without a document name. A job the service refuses is reported with
// the service's own words, and a job not handed over whole is cancelled.
// Runs on a worker.
void hand_over(
    const CupsLibrary &cups, const DefaultPrinter &printer, const SpooledJob &job, Deadline deadline)
{
    ServiceConnection service(cups, deadline);
    const auto failure = [&] {
        return PrintError(service.silent() ? print_service_silent : cups.last_message());
    };
    if (service.http() == nullptr)
        throw failure();

    cups_option_t *options = nullptr;
    const int option_count = cups.add_option("media", printer.paper.media, 0, &options);
    const auto free_options = qScopeGuard([&] { cups.free_options(option_count, options); });
    cups_dest_t *destination = printer.destination.get();
    cups_dinfo_t *details = printer.details.get();
    int job_id = 0;
    const ipp_status_t created =
        cups.create_job(service.http(), destination, details, &job_id, "", option_count, options);
    if (created > IPP_STATUS_OK_EVENTS_COMPLETE || job_id == 0)
        throw failure();

    bool whole = cups.start_document(
                     service.http(), destination, details, job_id, nullptr, CUPS_FORMAT_PDF, 0, nullptr, 1)
        == HTTP_STATUS_CONTINUE;
    bool readable = true;
    while (whole) {
        char buffer[16384];
        size_t length = 0;
        readable = job.read(buffer, sizeof buffer, &length);
        if (!readable || length == 0)
            break;
        whole = cups.write_request_data(service.http(), buffer, length) == HTTP_STATUS_CONTINUE;
    }
    if (whole && readable
        && cups.finish_document(service.http(), destination, details) <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return;

    const PrintError error = readable ? failure() : PrintError(printer_not_valid);
    if (!service.silent())
        cups.cancel_job(service.http(), destination->name, job_id, 0);
    throw error;
}

// Runs `work` on a worker thread and waits for its answer (or its error)
// with the window's thread handling events meanwhile: the windows repaint,
// can be moved and take clicks, and a print asked for meanwhile is refused.
// The worker's waits end at the deadline; should it not have ended shortly
// after, it is left to end by itself and the print service counts as silent.
template <typename Work> auto answer_of(Work work, Deadline deadline) -> decltype(work())
{
    using Answer = decltype(work());
    std::packaged_task<Answer()> task(std::move(work));
    std::future<Answer> answer = task.get_future();
    std::thread worker(std::move(task));
    const auto answered = [&answer] {
        return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };

    QEventLoop loop;
    QTimer poll;
    poll.setInterval(answer_poll_interval);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (answered() || Clock::now() >= deadline + worker_grace)
            loop.quit();
    });
    poll.start();
    loop.exec();

    if (!answered()) {
        worker.detach();
        throw PrintError(print_service_silent);
    }
    worker.join();
    return answer.get();
}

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
void draw_at_screen_size(QPainter &painter, const QImage &picture)
{
    const double scale_x = painter.device()->logicalDpiX() / design_pixels_per_inch;
    const double scale_y = painter.device()->logicalDpiY() / design_pixels_per_inch;
    painter.drawImage(QRectF(0, 0, picture.width() * scale_x, picture.height() * scale_y), picture);
}

// The page on the printer's default paper, whose printable area begins at
// the painter's origin.
QPageLayout page_layout(const cups_size_t &paper)
{
    constexpr double millimetres = 100.0;
    return QPageLayout(
        QPageSize(QSizeF(paper.width / millimetres, paper.length / millimetres), QPageSize::Millimeter),
        QPageLayout::Portrait,
        QMarginsF(paper.left / millimetres, paper.top / millimetres, paper.right / millimetres,
            paper.bottom / millimetres),
        QPageLayout::Millimeter);
}

// The folder print clients spool their jobs in: TMPDIR as it is set (a
// folder that is not there is not replaced by another), else /tmp.
QString spool_folder()
{
    const QString folder = qEnvironmentVariable("TMPDIR");
    return folder.isEmpty() ? QStringLiteral("/tmp") : folder;
}

// Spools the page as a PDF file in the spool folder: one page, the picture
// drawn without lossy compression (a JPEG would blur the letters). The
// file's name is gone once the job is spooled; its descriptor keeps it for
// the hand-over.
SpooledJob spool_page(const cups_size_t &paper, const QImage &picture)
{
    QTemporaryFile file(spool_folder() + QStringLiteral("/kalventa-XXXXXX.pdf"));
    if (!file.open())
        throw PrintError(printer_not_valid);
    {
        QPdfWriter pdf(&file);
        pdf.setResolution(printer_dots_per_inch);
        if (!pdf.setPageLayout(page_layout(paper)))
            throw PrintError(printer_not_valid);
        QPainter painter;
        if (!painter.begin(&pdf))
            throw PrintError(printer_not_valid);
        painter.setRenderHint(QPainter::LosslessImageRendering);
        draw_at_screen_size(painter, picture);
        if (!painter.end())
            throw PrintError(printer_not_valid);
    }
    if (!file.flush())
        throw PrintError(printer_not_valid);
    const int descriptor = ::dup(file.handle());
    if (descriptor < 0)
        throw PrintError(printer_not_valid);
    SpooledJob job(descriptor);
    if (::lseek(descriptor, 0, SEEK_SET) != 0)
        throw PrintError(printer_not_valid);
    return job;
}

// The print service is asked on workers, the page is drawn here: first the
// default printer and its paper, then the page is spooled, then the job is
// handed over. The service is given ten seconds in all.
void print_window(QWidget *window)
{
    const CupsLibrary *cups = CupsLibrary::load();
    if (cups == nullptr)
        throw PrintError(no_default_printer);
    const Deadline deadline = Clock::now() + answer_bound;
    DefaultPrinter printer =
        answer_of([cups, deadline] { return ask_for_default_printer(*cups, deadline); }, deadline);
    SpooledJob job = spool_page(printer.paper, picture_of_client_area(window));
    answer_of([cups, printer = std::move(printer), job = std::move(job),
                  deadline] { hand_over(*cups, printer, job, deadline); },
        deadline);
}

} // namespace

void print_window_routine(QWidget *window, QWidget *button_bar, const PrintGeometry &geometry)
{
    const PrintUnderWay under_way;
    const WindowPrintState print_state(window, button_bar, geometry);
    print_window(window);
}

} // namespace kit
