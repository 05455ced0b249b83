// The text floor of the start-up benchmark (scripts/benchmark-startup): the
// least a Qt Widgets program does to show one window with a line of text,
// which, beside the empty window, takes a font found, loaded and laid out,
// as every window of the program does.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Kalventa text floor"));
    window.resize(527, 345);
    QLabel line(QStringLiteral("Расчет налоговых платежей и рентабельности"), &window);
    line.move(16, 16);
    window.show();
    return QApplication::exec();
}
