#include "info/window_printing.h"

#include <stdexcept>

// Provisional: replaced by the printing routine.
namespace info {
void print_window_routine(QWidget *, QWidget *, const PrintRow &)
{
    throw std::runtime_error("There is no default printer currently selected");
}
} // namespace info
