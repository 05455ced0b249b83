// The floor of the start-up benchmark (scripts/benchmark-startup): the least a
// Qt Widgets program does to show one window.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Kalventa floor"));
    window.resize(527, 345);
    window.show();
    return QApplication::exec();
}
