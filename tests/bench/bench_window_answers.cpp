// How long the table window does not answer, measured: not a test.
//
//   bench_window_answers TABLE [WORKBOOK]
//
// Opens TABLE in the window (offscreen) as "Открыть таблицу…" does, then
// sorts it by the firm's name and by the profitability as a click on the
// column header does, then (with WORKBOOK, a name ending in .xlsx) saves its
// results there as "Сохранить результаты…" does. Meanwhile a timer ticks
// every 10 ms on the window's thread; for each step it prints the time the
// step took and the longest time between two ticks, the longest the window
// did not answer. After opening it prints the peak resident size (VmHWM).
//
//   opened rows=N blank_lines=B wall_s=S longest_gap_ms=G vm_hwm_kib=K
//   sorted column="..." wall_s=S longest_gap_ms=G
//   saved wall_s=S longest_gap_ms=G bytes=B

#include "firm_table/firm_table_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

long peak_resident_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// The longest time between two ticks of a timer on the window's thread.
class Ticker {
public:
    Ticker()
    {
        QObject::connect(
            &timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, clock_.restart()); });
    }
    void start()
    {
        longest_ = 0;
        clock_.start();
        timer_.start(10);
    }
    qint64 stop()
    {
        timer_.stop();
        return std::max(longest_, clock_.elapsed());
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

template <typename Sender, typename Signal> void wait_for(const Sender *sender, Signal signal)
{
    QEventLoop waiting;
    QObject::connect(sender, signal, &waiting, &QEventLoop::quit);
    waiting.exec();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: bench_window_answers TABLE [WORKBOOK]\n");
        return 2;
    }
    FirmTableWindow window;
    window.open_step();
    QApplication::processEvents();
    Ticker ticker;
    QElapsedTimer wall;

    ticker.start();
    wall.start();
    window.open_table(QString::fromLocal8Bit(argv[1]));
    wait_for(&window, &FirmTableWindow::computationEnded);
    const qint64 open_gap = ticker.stop();
    const auto &table = window.table();
    if (!table) {
        std::fprintf(stderr, "bench_window_answers: the table was refused\n");
        return 1;
    }
    std::printf("opened rows=%zu blank_lines=%zu wall_s=%.3f longest_gap_ms=%lld vm_hwm_kib=%ld\n",
        table->size(), table->blank_lines(), double(wall.nsecsElapsed()) / 1e9,
        static_cast<long long>(open_gap), peak_resident_kib());
    std::fflush(stdout);

    auto *view = window.findChild<QTableView *>(QStringLiteral("FirmTable"));
    const FirmTableModel *model = window.model();
    for (const QString &header : {QStringLiteral("Фирма"), QStringLiteral("Рентабельность, %")}) {
        int column = -1;
        for (int k = 0; k < model->columnCount(); ++k)
            if (model->headerData(k, Qt::Horizontal).toString() == header)
                column = k;
        if (column < 0)
            continue;
        ticker.start();
        wall.start();
        view->sortByColumn(column, Qt::DescendingOrder);
        if (model->sorting())
            wait_for(model, &FirmTableModel::sorted);
        view->viewport()->repaint();
        const qint64 gap = ticker.stop();
        std::printf("sorted column=\"%s\" wall_s=%.3f longest_gap_ms=%lld\n", qPrintable(header),
            double(wall.nsecsElapsed()) / 1e9, static_cast<long long>(gap));
        std::fflush(stdout);
    }

    if (argc == 3) {
        const QString workbook = QString::fromLocal8Bit(argv[2]);
        ticker.start();
        wall.start();
        window.start_saving(workbook);
        wait_for(&window, &FirmTableWindow::savingEnded);
        const qint64 gap = ticker.stop();
        std::printf("saved wall_s=%.3f longest_gap_ms=%lld bytes=%lld\n", double(wall.nsecsElapsed()) / 1e9,
            static_cast<long long>(gap), static_cast<long long>(QFileInfo(workbook).size()));
    }
    return 0;
}
