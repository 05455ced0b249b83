#include "window_kit/design_on_demand.h"

#include <QEvent>

namespace kit {

FirstPolishWatcher::FirstPolishWatcher(QWidget *window, std::function<void()> on_first_polish)
    : QObject(window)
    , on_first_polish_(std::move(on_first_polish))
{
    window->installEventFilter(this);
    // The design gives the window its size when it is built, which happens
    // while Qt shows the window; without this mark Qt would then fit the
    // window to its contents, as for a window nobody sized.
    window->setAttribute(Qt::WA_Resized);
}

bool FirstPolishWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // Qt asks every new widget to polish itself once the event loop runs; a
    // hidden window declines, so that it is polished when it is first shown.
    if (event->type() == QEvent::PolishRequest)
        return true;
    if (event->type() == QEvent::Polish) {
        watched->removeEventFilter(this);
        on_first_polish_();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kit
