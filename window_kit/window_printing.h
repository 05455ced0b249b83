#pragma once

#include <QList>
#include <QSize>

#include <stdexcept>

class QLineEdit;
class QWidget;

namespace kit {

// One window's print geometry: its outer sizes while printing and
// afterwards, and the fields made editable while the window prints and
// read-only afterwards.
struct PrintGeometry {
    QSize print_size;
    QSize afterwards_size;
    QList<QLineEdit *> fields;
};

// A print that could not be made; what() is the exact message for the
// standard error box.
class PrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Prints a picture of the window's data area on the default printer, on its
// default paper: the button bar hidden, the window shrunk to
// `geometry.print_size` and whitened, then put back at
// `geometry.afterwards_size` with its fields read-only. While the print
// service is asked, the program's windows stay responsive; the print service
// is waited for about ten seconds at most. Failures are thrown as PrintError
// after the window has been put back; a print asked for while another is
// under way is refused before its window is changed.
void print_window_routine(QWidget *window, QWidget *button_bar, const PrintGeometry &geometry);

} // namespace kit
