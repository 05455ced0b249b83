#pragma once

#include <QList>

#include <functional>
#include <type_traits>
#include <utility>

class QWidget;

namespace kit {

// The windows built in code beside the eight designed ones are made the
// first time they are used, after the login, rather than at start-up. Each
// has a global instance of this type in place of the pointer it would have
// (`extern kit::WindowOnDemand<FooWindow> foo_window;`), which code uses as
// that pointer: `foo_window->open_step()`, `QWidget *window = foo_window`.
// The first such use makes the window, once the window set has said how
// (make_on_demand()); before that, and after the window set is destroyed,
// the pointer is null.
template <typename Window> class WindowOnDemand {
public:
    WindowOnDemand() = default;
    WindowOnDemand(const WindowOnDemand &) = delete;
    WindowOnDemand &operator=(const WindowOnDemand &) = delete;

    // The window, made now if it is not yet.
    Window *get()
    {
        if (window_ == nullptr && make_) {
            window_ = make_();
            if (prepare_)
                prepare_(*window_);
        }
        return window_;
    }
    Window *operator->() { return get(); }
    operator Window *() { return get(); }

    // Whether the window has been made (asking makes nothing).
    bool made() const { return window_ != nullptr; }

    // How the window is made, and what it is given once made (which may
    // use this window again).
    void make_with(std::function<Window *()> make, std::function<void(Window &)> prepare)
    {
        make_ = std::move(make);
        prepare_ = std::move(prepare);
    }
    // Forgets the window and how to make it (the window is deleted by
    // destroy_windows_on_demand()).
    void forget()
    {
        window_ = nullptr;
        make_ = nullptr;
        prepare_ = nullptr;
    }

private:
    Window *window_ = nullptr;
    std::function<Window *()> make_;
    std::function<void(Window &)> prepare_;
};

namespace windows_on_demand {
// What make_on_demand() tells the window set: a window that may be made,
// by how to forget it, and a window made.
void add(std::function<void()> forget);
void made(QWidget *window);
} // namespace windows_on_demand

// The window set's one line for a window made on first use: `new Window`
// (hidden, with its parent and size as its constructor gives them), then
// `prepare` gives it what it needs.
template <typename Window>
void make_on_demand(
    WindowOnDemand<Window> &window, std::function<void(std::type_identity_t<Window> &)> prepare = {})
{
    window.make_with(
        [] {
            auto *made = new Window;
            windows_on_demand::made(made);
            return made;
        },
        std::move(prepare));
    windows_on_demand::add([&window] { window.forget(); });
}

// The windows made on first use so far, in the order they were made.
QList<QWidget *> windows_made_on_demand();

// Deletes the windows made on first use, the last made first, and forgets
// every window make_on_demand() was told of.
void destroy_windows_on_demand();

} // namespace kit
