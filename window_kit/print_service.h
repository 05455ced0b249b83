#pragma once

#include <chrono>
#include <cups/cups.h>
#include <memory>
#include <string>

// The print service's client: the default printer and its paper, and
// handing a spooled job over to it. Every wait for the service ends at a
// deadline. These calls block; printing runs them on workers (print_job.h).
namespace kit::print_service {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

struct CupsLibrary;

// The default printer as the print service describes it, and its default
// paper: the paper's size and the margins around its printable area, in
// hundredths of a millimetre. A job is handed over with this description, so
// that the hand-over asks the service nothing more.
class DefaultPrinter {
public:
    DefaultPrinter(const CupsLibrary &cups, cups_dest_t *destination);
    ~DefaultPrinter();
    DefaultPrinter(DefaultPrinter &&other) noexcept;
    DefaultPrinter &operator=(DefaultPrinter &&) = delete;
    DefaultPrinter(const DefaultPrinter &) = delete;
    DefaultPrinter &operator=(const DefaultPrinter &) = delete;

    const cups_size_t &paper() const { return paper_; }

private:
    friend DefaultPrinter ask_for_printer(
        const std::string &name, const std::string &media, Deadline deadline);
    friend void hand_over(const DefaultPrinter &printer, int job_file, int copies, Deadline deadline);

    const CupsLibrary *cups_;
    cups_dest_t *destination_;
    cups_dinfo_t *details_ = nullptr;
    cups_size_t paper_{};
    // Whether the paper was asked for by name rather than the default.
    bool paper_chosen_ = false;
};

// Asks the print service for the default printer (the user's choice if one
// is set, as every print client takes it) and its default paper. Throws
// PrintError: no service or no default printer, a printer or paper that
// cannot be used, or a service silent until the deadline.
DefaultPrinter ask_for_default_printer(Deadline deadline);

// The same for a printer chosen by its queue's name (the default printer
// when empty) and its paper by the print service's name of it
// ("iso_a4_210x297mm"; the printer's default paper when empty). A printer
// or paper the service does not know is "Printer selected is not valid".
DefaultPrinter ask_for_printer(const std::string &name, const std::string &media, Deadline deadline);

// Hands the PDF file open at job_file (read from its start) to the default
// printer's queue, on its default paper, without a document name. A job the
// service refuses is reported with the service's own words, and a job not
// handed over whole is cancelled. Throws PrintError.
void hand_over(const DefaultPrinter &printer, int job_file, Deadline deadline);
// The same, `copies` copies of it.
void hand_over(const DefaultPrinter &printer, int job_file, int copies, Deadline deadline);

} // namespace kit::print_service
