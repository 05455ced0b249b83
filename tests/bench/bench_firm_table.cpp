// The table window's computation of a table of firms, measured: not a test;
// scripts/benchmark-batch runs it.
//
//   bench_firm_table TABLE
//
// Opens the table in the window (offscreen) as "Открыть таблицу…" does,
// waits until every row is computed, and prints one line of figures:
//   rows=N wall=S cpu=S threads=T table_bytes=B rss_growth=B scroll_pages=P scroll_ms=M number_sort_ms=M
//   text_sort_ms=M
// table_bytes is what the computed table takes; rss_growth the growth of
// the resident size over the computation. The view is then paged from the
// top down and then across the whole table: scroll_ms is the time per page
// painted (the view reads what the table keeps; nothing is computed). Then
// it is sorted by the profitability and by the firm's name: the time of
// each sort with the page painted after it.

#include "firm_table/firm_table_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScrollBar>
#include <QTableView>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

double processor_seconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long resident_bytes()
{
    std::ifstream status("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    status >> pages >> resident;
    return resident * 4096;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_firm_table TABLE\n");
        return 2;
    }
    FirmTableWindow window;
    window.open_step();
    QApplication::processEvents();
    // Waits as the program's event loop does, asleep until the window has
    // something to do.
    QEventLoop waiting;
    QObject::connect(&window, &FirmTableWindow::computationEnded, &waiting, &QEventLoop::quit);

    const long resident_before = resident_bytes();
    const double cpu_before = processor_seconds();
    QElapsedTimer wall;
    wall.start();
    window.open_table(QString::fromLocal8Bit(argv[1]));
    waiting.exec();
    const double wall_seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu_seconds = processor_seconds() - cpu_before;
    const long resident_growth = resident_bytes() - resident_before;
    const auto &table = window.table();
    if (!table) {
        std::fprintf(stderr, "bench_firm_table: the table was refused\n");
        return 1;
    }

    auto *view = window.findChild<QTableView *>(QStringLiteral("FirmTable"));
    QScrollBar *bar = view->verticalScrollBar();
    QElapsedTimer scrolling;
    scrolling.start();
    int pages = 0;
    // Down a page at a time through the first and last thousand pages, then
    // jumps across the whole table: each page painted as the user sees it.
    for (int step = 0; step < 1000 && bar->value() < bar->maximum(); ++step, ++pages) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        view->viewport()->repaint();
    }
    for (int step = 0; step <= 100; ++step, ++pages) {
        bar->setValue(int(qint64(bar->maximum()) * step / 100));
        view->viewport()->repaint();
    }
    const double scroll_ms = double(scrolling.nsecsElapsed()) / 1e6 / pages;

    // Sorted by a number and by a text, as a click on the column header does.
    const auto sort_ms = [view](const QString &header) {
        const QAbstractItemModel *model = view->model();
        for (int column = 0; column < model->columnCount(); ++column) {
            if (model->headerData(column, Qt::Horizontal).toString() != header)
                continue;
            QElapsedTimer sorting;
            sorting.start();
            view->sortByColumn(column, Qt::DescendingOrder);
            view->viewport()->repaint();
            return double(sorting.nsecsElapsed()) / 1e6;
        }
        return -1.0;
    };
    const double number_sort_ms = sort_ms(QStringLiteral("Рентабельность, %"));
    const double text_sort_ms = sort_ms(QStringLiteral("Фирма"));

    std::printf("rows=%zu wall=%.3f cpu=%.3f threads=%u table_bytes=%zu rss_growth=%ld scroll_pages=%d "
                "scroll_ms=%.3f number_sort_ms=%.1f text_sort_ms=%.1f\n",
        table->firms(), wall_seconds, cpu_seconds, tables::computing_threads(), table->memory_bytes(),
        resident_growth, pages, scroll_ms, number_sort_ms, text_sort_ms);
    return 0;
}
