#include "window_kit/design_window.h"

#include <QApplication>
#include <QFont>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QVariant>
#include <QWidget>

namespace design {

QSize client_size_for_outer(QSize outer)
{
    return outer - QSize(2 * frame_border, caption_height + 2 * frame_border);
}

QSize outer_size_for_client(QSize client)
{
    return client + QSize(2 * frame_border, caption_height + 2 * frame_border);
}

void set_outer_size(QWidget *window, QSize outer)
{
    window->resize(client_size_for_outer(outer));
}

QSize outer_size(const QWidget *window)
{
    return outer_size_for_client(window->size());
}

QColor button_face()
{
    return QColor(0xd4, 0xd0, 0xc8);
}

QColor desktop_colour()
{
    return QColor(0x3a, 0x6e, 0xa5);
}

QColor menu_colour()
{
    return QColor(0xd4, 0xd0, 0xc8);
}

QColor maroon()
{
    return QColor(0x80, 0x00, 0x00);
}

QColor focus_colour()
{
    return QColor(0x1f, 0x6f, 0xb0);
}

void set_background(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

namespace {

// Qt's Fusion with the manners of the desktop the program comes from.
class DesignStyle : public QProxyStyle {
public:
    DesignStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
        QStyleHintReturn *returned) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    // A read-only field is filled with the face colour, as the desktop draws
    // a text box that cannot be typed into; Fusion draws both alike.
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget) const override
    {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        if (element == PE_PanelLineEdit && frame != nullptr && (frame->state & State_ReadOnly)) {
            QStyleOptionFrame read_only(*frame);
            read_only.palette.setBrush(QPalette::Base, frame->palette.brush(QPalette::Window));
            QProxyStyle::drawPrimitive(element, &read_only, painter, widget);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    // Enter presses the button that has the keyboard focus, so it shows at a
    // glance: a frame along its edge in the focus colour. Fusion's own focus
    // mark is too faint on the face colour.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget) const override
    {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element == CE_PushButton && (option->state & State_HasFocus)) {
            const QColor frame = focus_colour();
            const QRect edge = option->rect;
            const int width = focus_frame_width;
            painter->fillRect(QRect(edge.left(), edge.top(), edge.width(), width), frame);
            painter->fillRect(QRect(edge.left(), edge.bottom() - width + 1, edge.width(), width), frame);
            painter->fillRect(QRect(edge.left(), edge.top(), width, edge.height()), frame);
            painter->fillRect(QRect(edge.right() - width + 1, edge.top(), width, edge.height()), frame);
        }
    }

private:
    static constexpr int focus_frame_width = 2;
};

} // namespace

QStyle *create_style()
{
    return new DesignStyle;
}

// Liberation Sans (Arial's metrics) stands in for both design fonts: at the
// designs' pixel sizes its captions fit their controls, "MS Sans Serif" 10 and
// 11 px as well as the bold "System" 12 and 13 px. DejaVu Sans, the other
// installed family the program relies on for Cyrillic, is some 10 % wider
// ("Исполнитель:" in bold 12 px needs 95 of its label's 90 pixels), so it is
// only the last resort.
void install_font_substitutes()
{
    const QStringList installed = {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    for (const QString &design_family : {QStringLiteral("System"), QStringLiteral("MS Sans Serif")}) {
        QFont::removeSubstitutions(design_family);
        QFont::insertSubstitutions(design_family, installed);
    }
}

namespace {

QColor named_background(const QString &name)
{
    if (name == QLatin1String("desktop"))
        return desktop_colour();
    if (name == QLatin1String("menu"))
        return menu_colour();
    if (name == QLatin1String("maroon"))
        return maroon();
    return button_face();
}

void apply_pixel_font(QWidget *widget)
{
    const QVariant pixels = widget->property("fontPixelSize");
    if (!pixels.isValid())
        return;
    QFont font = widget->font();
    font.setPixelSize(pixels.toInt());
    widget->setFont(font);
}

} // namespace

void apply(QWidget *window)
{
    apply_pixel_font(window);
    const auto children = window->findChildren<QWidget *>();
    for (QWidget *child : children)
        apply_pixel_font(child);

    for (QPushButton *button : window->findChildren<QPushButton *>())
        button->setAutoDefault(true);

    set_background(window, named_background(window->property("designBackground").toString()));
    // A menu bar is drawn in the menu colour whatever the window's background.
    if (auto *main_window = qobject_cast<QMainWindow *>(window))
        main_window->menuBar()->setPalette(QApplication::palette());

    const QVariant outer = window->property("designOuterSize");
    if (outer.isValid())
        set_outer_size(window, outer.toSize());
    const QVariant position = window->property("designPosition");
    if (position.isValid())
        window->move(position.toPoint());
}

} // namespace design
