#include "shell/window_set.h"
#include "window_kit/window_operations.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    shell::prepare_application();
    shell::create_window_set();
    kit::show(shell::main_window());
    const int exit_code = QApplication::exec();
    shell::destroy_window_set();
    return exit_code;
}
