#pragma once

#include <QList>
#include <QSize>

class QLineEdit;
class QWidget;

namespace info {

// One window's row of the printing routine: the fields made editable while
// the window prints and read-only afterwards, and the window's outer sizes
// while printing and afterwards.
struct PrintRow
{
    QSize print_size;
    QSize afterwards_size;
    QList<QLineEdit *> fields;
};

// Prints a picture of the window's data area on the default printer: the
// button bar hidden, the window shrunk to `row.print_size` and whitened, then
// put back at `row.afterwards_size` with its fields read-only. Failures are
// thrown with their exact message after the window has been put back.
void print_window_routine(QWidget *window, QWidget *button_bar, const PrintRow &row);

} // namespace info
