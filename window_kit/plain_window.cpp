#include "window_kit/plain_window.h"

#include "window_kit/design_window.h"

#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

namespace kit {

void finish_plain_window(QWidget *window, const QString &title)
{
    window->setWindowTitle(title);
    design::set_background(window, design::button_face());
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(plain_window_font_pixels);
    window->setFont(font);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

QPushButton *glyph_button(const QString &caption, const QString &glyph, QWidget *parent)
{
    auto *button =
        new QPushButton(QIcon(QStringLiteral(":/images/glyph_%1.png").arg(glyph)), caption, parent);
    button->setAutoDefault(true);
    return button;
}

QLabel *text_label(QWidget *parent, const QString &object_name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(object_name);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setOpenExternalLinks(false);
    return label;
}

QString plain_tooltip(const QString &text)
{
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QLineEdit *captioned_field(QLabel *caption, const QString &object_name)
{
    auto *field = new QLineEdit(caption->parentWidget());
    field->setObjectName(object_name);
    caption->setBuddy(field);
    field->setAccessibleName(QString(caption->text()).remove(QLatin1Char('&')));
    return field;
}

void set_field_width(QLineEdit *field, int characters)
{
    const int frame =
        field->sizeHint().width() - field->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 17;
    field->setFixedWidth(
        field->fontMetrics().horizontalAdvance(QLatin1Char('0')) * characters + std::max(frame, 8));
}

void set_tab_order(std::initializer_list<QWidget *> controls)
{
    QWidget *previous = nullptr;
    for (QWidget *control : controls) {
        if (previous != nullptr)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

OkCancelRow ok_cancel_row(QWidget *window)
{
    OkCancelRow row;
    row.ok = glyph_button(QStringLiteral("ОК"), QStringLiteral("ok"), window);
    row.ok->setObjectName(QStringLiteral("OkButton"));
    row.ok->setDefault(true);
    row.cancel = glyph_button(QStringLiteral("Отмена"), QStringLiteral("close"), window);
    row.cancel->setObjectName(QStringLiteral("CancelButton"));
    row.layout = new QHBoxLayout;
    row.layout->addStretch();
    row.layout->addWidget(row.ok);
    row.layout->addWidget(row.cancel);
    return row;
}

void set_paper(QWidget *view)
{
    QPalette paper = view->palette();
    paper.setColor(QPalette::Base, Qt::white);
    paper.setColor(QPalette::Text, Qt::black);
    view->setPalette(paper);
}

void resize_within_screen(QWidget *window, const QSize &wanted)
{
    QSize size = wanted;
    if (window->screen() != nullptr)
        size = size.boundedTo(window->screen()->availableGeometry().size() * 9 / 10);
    window->resize(size);
}

} // namespace kit
