#pragma once

#include "window_kit/print_error.h"
#include "window_kit/window_print_state.h"

class QWidget;

namespace kit {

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
