// How long the report takes: from the main menu's "Отчет…" to the report
// window shown (its first frame exposed), and from there to its PDF
// written; and the PDF's size. Not a test; scripts/benchmark-report runs it
// under an X server.
//
//   bench_report RUNS FOLDER

#include "calc_windows/Unit20.h"
#include "calc_windows/Unit3.h"
#include "case_windows/firm_details_window.h"
#include "case_windows/sector_references_window.h"
#include "report/report_window.h"
#include "shell/Unitmenu.h"
#include "shell/window_set.h"
#include "window_kit/window_operations.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void wait_until_exposed(QWidget *window)
{
    while (window->windowHandle() == nullptr || !window->windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_report RUNS FOLDER\n");
        return 2;
    }
    const int runs = std::max(1, QString::fromLocal8Bit(argv[1]).toInt());
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    QDir::setCurrent(folder.path());
    shell::prepare_application();
    shell::create_window_set();
    firm_details_window->set_details(
        {"ООО «Ромашка»", "7707083893", "773601001", "03.2024", "Петрова А. В.", "", ""});
    sector_references_window->set_references({{"2023", "46", "", "12.5", "", "", "65000"}});
    kit::show(Form_main);
    wait_until_exposed(Form_main);
    QAction *report_item = Form_main->findChild<QAction *>(QStringLiteral("ReportItem"));

    std::vector<double> shown;
    std::vector<double> written;
    qint64 size = 0;
    for (int run = 0; run < runs; ++run) {
        report_window->hide();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        report_item->trigger();
        wait_until_exposed(report_window);
        const double to_window = clock.nsecsElapsed() / 1e6;
        const QString pdf = folder.filePath(QStringLiteral("report.pdf"));
        report_window->save_pdf(pdf);
        const double to_pdf = clock.nsecsElapsed() / 1e6;
        size = QFileInfo(pdf).size();
        std::printf("run %d: window shown %.1f ms, PDF written %.1f ms after \"Отчет…\"\n", run + 1,
            to_window, to_pdf);
        // The first run builds the window's controls and loads the fonts.
        if (run > 0 || runs == 1) {
            shown.push_back(to_window);
            written.push_back(to_pdf);
        }
    }
    std::printf("median of %zu warm runs: window shown %.1f ms, PDF written %.1f ms; PDF %lld bytes\n",
        shown.size(), median(shown), median(written), static_cast<long long>(size));
    shell::destroy_window_set();
    return 0;
}
