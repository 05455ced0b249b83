#pragma once

#include <QApplication>
#include <QObject>
#include <QString>
#include <QWidget>
#include <QtGlobal>

// A window's control by its name in the window's design, reached as a user
// or a screen reader would find it. A window builds its controls when it is
// first polished (before it is first shown); so does this. A missing control
// ends the test program at once with the names: every later check would be
// meaningless.
template <typename Control> Control *control(const QWidget *window, const char *name)
{
    window->ensurePolished();
    auto *found = window->findChild<Control *>(QString::fromLatin1(name));
    if (found == nullptr)
        qFatal("%s has no control %s of the expected kind", qPrintable(window->objectName()), name);
    return found;
}

// The window of the program's window set with this object name ("Form20",
// "Form_main", ...), or any other top-level window of the test so named;
// nullptr when there is none.
inline QWidget *window_named(const QString &name)
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->objectName() == name)
            return window;
    return nullptr;
}

// A window's control by the window's object name and the control's name,
// found as control() finds it.
template <typename Control> Control *control_of(const QString &window, const QString &name)
{
    const QWidget *owner = window_named(window);
    if (owner == nullptr)
        qFatal("there is no window %s", qPrintable(window));
    return control<Control>(owner, name.toLatin1().constData());
}
