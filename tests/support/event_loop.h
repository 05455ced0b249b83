#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <functional>

// Runs the application's event loop as the program does, with `action` done
// inside it, and returns the loop's exit code: 99 if nothing ended the loop
// within ten seconds. Running the loop also clears the exit request that
// QCoreApplication::exit() leaves behind for later modal loops.
inline int exit_code_of_event_loop_running(const std::function<void()> &action)
{
    QTimer::singleShot(0, qApp, action);
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    watchdog.start(10000);
    return QCoreApplication::exec();
}
