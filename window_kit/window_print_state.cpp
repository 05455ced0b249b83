#include "window_kit/window_print_state.h"

#include "window_kit/design_window.h"

#include <QFrame>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QWidget>

namespace kit {

namespace {

void set_read_only(const QList<QLineEdit *> &fields, bool read_only)
{
    for (QLineEdit *field : fields)
        field->setReadOnly(read_only);
}

} // namespace

// The caret and the focus frame of the field being typed in are no part of
// the window on paper: while this lives the window itself holds the focus.
// The focus is moved as when the window loses activation, so that the field
// keeps its selection.
class WindowPrintState::FocusAside {
public:
    explicit FocusAside(QWidget *window)
    {
        QWidget *focused = window->focusWidget();
        if (focused == nullptr || focused == window)
            return;
        focused_ = focused;
        window->setFocus(Qt::ActiveWindowFocusReason);
    }
    ~FocusAside()
    {
        if (focused_ != nullptr)
            focused_->setFocus(Qt::ActiveWindowFocusReason);
    }

    FocusAside(const FocusAside &) = delete;
    FocusAside &operator=(const FocusAside &) = delete;

private:
    QPointer<QWidget> focused_;
};

// A panel shows the window's face through it; whitening the window must not
// whiten the panels (the output window's column separators print grey), so
// while the window prints each panel fills its own face.
class WindowPrintState::PanelFaces {
public:
    explicit PanelFaces(QWidget *window)
    {
        const auto frames = window->findChildren<QFrame *>(Qt::FindDirectChildrenOnly);
        for (QFrame *frame : frames) {
            if (is_panel_showing_the_window(frame))
                panels_.append({frame, frame->palette(), frame->testAttribute(Qt::WA_SetPalette),
                    frame->autoFillBackground()});
        }
        const QColor face = window->palette().color(QPalette::Window);
        for (const Panel &panel : panels_)
            design::set_background(panel.frame, face);
    }
    ~PanelFaces()
    {
        for (const Panel &panel : panels_) {
            // An empty palette lets the panel inherit the window's again.
            panel.frame->setPalette(panel.own_palette ? panel.palette : QPalette());
            panel.frame->setAutoFillBackground(panel.auto_fill);
        }
    }

    PanelFaces(const PanelFaces &) = delete;
    PanelFaces &operator=(const PanelFaces &) = delete;

private:
    struct Panel {
        QFrame *frame;
        QPalette palette;
        bool own_palette;
        bool auto_fill;
    };

    static bool is_panel_showing_the_window(const QFrame *frame)
    {
        return frame->metaObject() == &QFrame::staticMetaObject && frame->frameShape() == QFrame::Panel
            && !frame->autoFillBackground();
    }

    QList<Panel> panels_;
};

WindowPrintState::WindowPrintState(QWidget *window, QWidget *button_bar, const PrintGeometry &geometry)
    : window_(window)
    , button_bar_(button_bar)
    , geometry_(geometry)
    , focus_aside_(std::make_unique<FocusAside>(window))
    , panel_faces_(std::make_unique<PanelFaces>(window))
{
    set_read_only(geometry_.fields, false);
    button_bar_->hide();
    for (QWidget *control : geometry_.left_out)
        if (control->isVisible()) {
            control->hide();
            hidden_.append(control);
        }
    design::set_outer_size(window_, geometry_.print_size);
    design::set_background(window_, Qt::white);
}

// The panels get their own colours back, then the focus returns.
WindowPrintState::~WindowPrintState()
{
    design::set_background(window_, design::button_face());
    button_bar_->show();
    for (QWidget *control : hidden_)
        control->show();
    design::set_outer_size(window_, geometry_.afterwards_size);
    set_read_only(geometry_.fields, true);
}

} // namespace kit
