#pragma once

#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>

namespace kit {

// Calls a function once, when its window is first polished: just before it
// is first shown, or when ensurePolished() is called on it. The window is not
// polished earlier, while it is hidden.
class FirstPolishWatcher : public QObject {
public:
    FirstPolishWatcher(QWidget *window, std::function<void()> on_first_polish);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> on_first_polish_;
};

// The controls of a window's design (its generated Ui class), built when
// they are first needed: when the window is first polished, just before it
// is first shown, or when a control is first used, whichever comes first.
// A window that is never shown costs no controls. `finish` runs once, right
// after the generated setupUi, with the controls in place.
template <typename Ui, typename Window = QWidget> class DesignOnDemand {
public:
    DesignOnDemand(Window *window, std::function<void()> finish)
        : window_(window)
        , finish_(std::move(finish))
        , watcher_(window, [this] { build(); })
    {
    }

    DesignOnDemand(const DesignOnDemand &) = delete;
    DesignOnDemand &operator=(const DesignOnDemand &) = delete;

    Ui *operator->() const { return &build(); }

    bool is_built() const { return ui_ != nullptr; }

    Ui &build() const
    {
        if (ui_ == nullptr) {
            ui_ = std::make_unique<Ui>();
            ui_->setupUi(window_);
            finish_();
        }
        return *ui_;
    }

private:
    Window *window_;
    std::function<void()> finish_;
    mutable std::unique_ptr<Ui> ui_;
    FirstPolishWatcher watcher_;
};

} // namespace kit
