#pragma once

#include <QList>
#include <QString>

class CurrentCase;
class QWidget;

namespace shell {

// Prepares the toolkit for the window designs: style, system colours, font
// substitutes and the program icon. Called once before the window set.
void prepare_application();

// Creates the eight windows once, hidden, in their fixed order, and runs the
// FormCreate handlers of the password and main-menu windows; a failing one
// is reported and start-up goes on. The windows built in code are made the
// first time they are used (window_kit/window_on_demand.h).
void create_window_set();
void destroy_window_set();

// The windows in their order of creation.
QList<QWidget *> window_set();

// The windows built in code beside the eight (the firm details, the paid
// taxes, the sector's references, the report, the table of firms, the
// history window) that have been made so far, in the order they were made.
QList<QWidget *> case_windows();

// The case the windows hold, which the window set owns; null before the
// window set is created and after it is destroyed.
CurrentCase *current_case();

// Opens a case file right after the login (the program's command line).
void open_case_after_login(const QString &path);

// The program's entry window, shown when the event loop starts.
QWidget *main_window();

} // namespace shell
