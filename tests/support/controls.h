#pragma once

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
