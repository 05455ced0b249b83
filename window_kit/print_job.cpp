#include "window_kit/print_job.h"

#include "window_kit/print_service.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPromise>
#include <QSizeF>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace kit {

namespace {

using print_service::Clock;
using print_service::Deadline;

// How long a print waits for the print service in all: asking for the
// default printer and handing over the job.
constexpr std::chrono::seconds answer_bound{10};
// A worker that has not ended this long after the bound (a name lookup that
// hangs, say) is left to end by itself.
constexpr std::chrono::seconds worker_grace{2};

// Qt tells nothing about a print under way, so printing keeps its own mark.
bool print_under_way = false;

// What a worker hands back: its answer, or the error it ended with.
template <typename Answer> struct WorkerOutcome {
    std::conditional_t<std::is_void_v<Answer>, bool, std::optional<Answer>> answer{};
    std::exception_ptr error;
};

// Runs `work` on a worker thread and waits for its answer (or its error)
// with the window's thread handling events meanwhile: the windows repaint,
// can be moved and take clicks, and a print asked for meanwhile is refused.
// The wait ends when the worker reports that it has finished, or at the
// deadline and its grace; a worker that has not finished by then (its own
// waits end at the deadline) is left to end by itself, and the print service
// counts as silent.
template <typename Work> auto answer_of(Work work, Deadline deadline) -> decltype(work())
{
    using Answer = decltype(work());
    auto outcome = std::make_shared<WorkerOutcome<Answer>>();
    QPromise<void> finished;
    const QFuture<void> done = finished.future();
    QFutureWatcher<void> watcher;
    watcher.setFuture(done);
    finished.start();
    std::thread worker([finished = std::move(finished), outcome, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Answer>) {
                work();
                outcome->answer = true;
            } else {
                outcome->answer.emplace(work());
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
        finished.finish();
    });

    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    QTimer give_up;
    give_up.setSingleShot(true);
    QObject::connect(&give_up, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline + worker_grace - Clock::now());
    give_up.start(std::max(left, std::chrono::milliseconds(0)));
    if (!done.isFinished())
        loop.exec();

    if (!done.isFinished()) {
        worker.detach();
        throw PrintError(print_messages::print_service_silent);
    }
    worker.join();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<Answer>)
        return std::move(*outcome->answer);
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

} // namespace

PrintUnderWay::PrintUnderWay()
{
    if (print_under_way)
        throw PrintError(print_messages::printing_in_progress);
    print_under_way = true;
}

PrintUnderWay::~PrintUnderWay()
{
    print_under_way = false;
}

void print_document(const PrintUnderWay &under_way, const PdfDrawing &draw)
{
    print_document(under_way, draw, PrintChoice{});
}

void print_document(const PrintUnderWay &, const PdfDrawing &draw, const PrintChoice &choice)
{
    const Deadline deadline = Clock::now() + answer_bound;
    print_service::DefaultPrinter printer =
        answer_of([deadline, name = choice.printer,
                      paper = choice.paper] { return print_service::ask_for_printer(name, paper, deadline); },
            deadline);
    files::Descriptor job = spool_pdf(page_layout(printer.paper()), draw);
    answer_of([printer = std::move(printer), job = std::move(job), copies = std::max(choice.copies, 1),
                  deadline] { print_service::hand_over(printer, job.get(), copies, deadline); },
        deadline);
}

} // namespace kit
