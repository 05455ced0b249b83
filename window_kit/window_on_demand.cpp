#include "window_kit/window_on_demand.h"

#include <QWidget>

#include <utility>
#include <vector>

namespace kit {

namespace {

struct Registry {
    std::vector<std::function<void()>> forget;
    QList<QWidget *> made;
};

Registry &registry()
{
    static Registry windows;
    return windows;
}

} // namespace

namespace windows_on_demand {

void add(std::function<void()> forget)
{
    registry().forget.push_back(std::move(forget));
}

void made(QWidget *window)
{
    registry().made.append(window);
}

} // namespace windows_on_demand

QList<QWidget *> windows_made_on_demand()
{
    return registry().made;
}

void destroy_windows_on_demand()
{
    Registry &windows = registry();
    // Forgotten first: while the windows are deleted, none is made anew.
    for (const auto &forget : std::exchange(windows.forget, {}))
        forget();
    const QList<QWidget *> made = std::exchange(windows.made, {});
    for (auto window = made.rbegin(); window != made.rend(); ++window)
        delete *window;
}

} // namespace kit
