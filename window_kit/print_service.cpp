#include "window_kit/print_service.h"

#include "files/io.h"
#include "window_kit/print_error.h"

#include <dlfcn.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace kit::print_service {

using namespace print_messages;

namespace {

// Within a wait, libcups asks after each such silence whether to go on.
constexpr double silence_check_seconds = 0.1;

} // namespace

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
    decltype(&::pwgMediaForPWG) media_for_pwg = nullptr;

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

namespace {

template <typename Function> bool look_up(void *library, const char *name, Function *&function)
{
    function = reinterpret_cast<Function *>(dlsym(library, name));
    return function != nullptr;
}

} // namespace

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
            && look_up(library, "ippErrorString", cups.error_string)
            && look_up(library, "pwgMediaForPWG", cups.media_for_pwg);
        if (!complete) {
            dlclose(library);
            return std::nullopt;
        }
        return cups;
    }();
    return loaded ? &*loaded : nullptr;
}

namespace {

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

// The next part of the job file; empty at its end. False if it cannot be read.
bool read_job(int job_file, char *buffer, size_t size, size_t *length)
{
    const ssize_t got = files::read_some(job_file, buffer, size);
    *length = got > 0 ? static_cast<size_t>(got) : 0;
    return got >= 0;
}

} // namespace

DefaultPrinter::DefaultPrinter(const CupsLibrary &cups, cups_dest_t *destination)
    : cups_(&cups)
    , destination_(destination)
{
}

DefaultPrinter::~DefaultPrinter()
{
    if (details_ != nullptr)
        cups_->free_dest_info(details_);
    if (destination_ != nullptr)
        cups_->free_dests(1, destination_);
}

DefaultPrinter::DefaultPrinter(DefaultPrinter &&other) noexcept
    : cups_(other.cups_)
    , destination_(std::exchange(other.destination_, nullptr))
    , details_(std::exchange(other.details_, nullptr))
    , paper_(other.paper_)
    , paper_chosen_(other.paper_chosen_)
{
}

DefaultPrinter ask_for_default_printer(Deadline deadline)
{
    return ask_for_printer({}, {}, deadline);
}

DefaultPrinter ask_for_printer(const std::string &name, const std::string &media, Deadline deadline)
{
    const CupsLibrary *cups = CupsLibrary::load();
    if (cups == nullptr)
        throw PrintError(no_default_printer);
    ServiceConnection service(*cups, deadline);
    const auto failure = [&service](const char *message) {
        return PrintError(service.silent() ? print_service_silent : message);
    };
    if (service.http() == nullptr)
        throw failure(no_default_printer);
    DefaultPrinter printer(
        *cups, cups->get_named_dest(service.http(), name.empty() ? nullptr : name.c_str(), nullptr));
    if (printer.destination_ == nullptr)
        throw failure(name.empty() ? no_default_printer : printer_not_valid);
    printer.details_ = cups->copy_dest_info(service.http(), printer.destination_);
    const bool paper_found = printer.details_ != nullptr
        && (media.empty() ? default_paper(
                *cups, service.http(), printer.destination_, printer.details_, &printer.paper_)
                          : cups->get_dest_media_by_name(service.http(), printer.destination_,
                                printer.details_, media.c_str(), CUPS_MEDIA_FLAGS_DEFAULT, &printer.paper_)
                    != 0);
    if (!paper_found || !is_usable(printer.paper_))
        throw failure(printer_not_valid);
    printer.paper_chosen_ = !media.empty();
    return printer;
}

void hand_over(const DefaultPrinter &printer, int job_file, Deadline deadline)
{
    hand_over(printer, job_file, 1, deadline);
}

void hand_over(const DefaultPrinter &printer, int job_file, int copies, Deadline deadline)
{
    const CupsLibrary &cups = *printer.cups_;
    ServiceConnection service(cups, deadline);
    const auto failure = [&] {
        return PrintError(service.silent() ? print_service_silent : cups.last_message());
    };
    if (service.http() == nullptr)
        throw failure();

    cups_option_t *options = nullptr;
    int option_count = cups.add_option("media", printer.paper_.media, 0, &options);
    // A paper chosen in a dialog is also named as printer descriptions name
    // it, so that it wins over a default paper the queue was given that way.
    if (const pwg_media_t *paper = printer.paper_chosen_ ? cups.media_for_pwg(printer.paper_.media) : nullptr;
        paper != nullptr && paper->ppd != nullptr)
        option_count = cups.add_option("PageSize", paper->ppd, option_count, &options);
    if (copies > 1)
        option_count = cups.add_option("copies", std::to_string(copies).c_str(), option_count, &options);
    struct FreeOptions {
        const CupsLibrary &cups;
        int count;
        cups_option_t *&options;
        ~FreeOptions() { cups.free_options(count, options); }
    } free_options{cups, option_count, options};
    cups_dest_t *destination = printer.destination_;
    cups_dinfo_t *details = printer.details_;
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
        readable = read_job(job_file, buffer, sizeof buffer, &length);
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

} // namespace kit::print_service
