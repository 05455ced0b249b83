#include "files/temporary_cleanup.h"
#include "shell/window_set.h"
#include "window_kit/window_operations.h"
#include "window_kit/worker_thread.h"

#include <QApplication>
#include <QStringList>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

const char usage[] = "Использование: kalventa [ФАЙЛ]\n"
                     "ФАЙЛ — расчет (таблица CSV), который откроется сразу после входа по паролю.\n";

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Qt has set the C library's locale from the desktop's. The program's
    // own number texts never go through it, but the libraries below it do
    // (libxlsxwriter and libcups print numbers with printf): their numbers
    // are written with a decimal point whatever the desktop's language.
    std::setlocale(LC_NUMERIC, "C");
    // Qt has taken its own options; what is left is at most a case file.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (!arguments.isEmpty()
        && (arguments.first() == QLatin1String("--help") || arguments.first() == QLatin1String("-h"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("--"))
        arguments.removeFirst();
    else if (!arguments.isEmpty() && arguments.first().startsWith(u'-')
        && arguments.first() != QLatin1String("-")) {
        std::fprintf(stderr, "kalventa: неизвестный параметр «%s»\n%s", qPrintable(arguments.first()), usage);
        return 2;
    }
    if (arguments.size() > 1) {
        std::fprintf(stderr, "kalventa: открывается только один расчет\n%s", usage);
        return 2;
    }

    shell::prepare_application();
    shell::create_window_set();
    if (!arguments.isEmpty())
        shell::open_case_after_login(arguments.first());
    kit::show(shell::main_window());
    const int exit_code = QApplication::exec();
    // The windows stop their work and wait for it, a bounded time.
    shell::destroy_window_set();
    if (kit::work_left_running() > 0) {
        // A thread that did not stop in time (a read the system does not
        // give back, a workbook being put together) is not waited for: the
        // program ends now, leaving no temporary file of a save behind.
        files::temporaries::remove_known();
        std::fflush(nullptr);
        std::_Exit(exit_code);
    }
    return exit_code;
}
