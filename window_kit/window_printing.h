#pragma once

#include <QList>
#include <QSize>

#include <stdexcept>

class QLineEdit;
class QWidget;

namespace kit {

// One window's row of the printing routine: the fields made editable while
// the window prints and read-only afterwards, and the window's outer sizes
// while printing and afterwards.
struct PrintRow
{
    QSize print_size;
    QSize afterwards_size;
    QList<QLineEdit *> fields;
};

// A print that could not be made; what() is the exact message for the
// standard error box.
class PrintError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Prints a picture of the window's data area on the default printer: the
// button bar hidden, the window shrunk to `row.print_size` and whitened, then
// put back at `row.afterwards_size` with its fields read-only. Failures are
// thrown as PrintError after the window has been put back; a print asked for
// while another is under way is refused before its window is changed.
void print_window_routine(QWidget *window, QWidget *button_bar, const PrintRow &row);

} // namespace kit
