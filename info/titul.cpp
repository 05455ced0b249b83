#include "info/titul.h"

#include "ui_titul.h"

#include "window_kit/design_window.h"
#include "window_kit/error_box.h"
#include "window_kit/window_operations.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>

TForm8 *Form8 = nullptr;

AboutCredits shipped_credits()
{
    AboutCredits credits;
    QFile file(QStringLiteral(":/info/about_credits.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return credits;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            credits.insert(line.left(equals), line.mid(equals + 1));
    }
    return credits;
}

TForm8::TForm8(QWidget *parent)
    : QWidget(parent)
    , ui(this, [this] { finish_design(); })
{
    setObjectName(QStringLiteral("Form8"));
}

// The controls are in place: fonts, colours, size and position, handlers.
void TForm8::finish_design()
{
    design::apply(this);
    // The panel keeps the button face on the window's menu colour.
    design::set_background(ui->Panel1, design::button_face());
    show_credits(shipped_credits());

    connect_handler(ui->BitBtn1, &QPushButton::clicked, this, &TForm8::BitBtn1Click);
    kit::close_on_escape(this);
}

TForm8::~TForm8() = default;

QList<QLabel *> TForm8::credit_labels() const
{
    return {ui->Label3, ui->Label1, ui->Label2, ui->Label8, ui->Label9, ui->Label13, ui->Label12};
}

void TForm8::show_credits(const AboutCredits &credits)
{
    for (QLabel *label : credit_labels()) {
        label->setTextFormat(Qt::PlainText);
        label->setText(credits.value(label->objectName()));
        const int text_width = label->sizeHint().width();
        if (text_width > label->width())
            label->resize(text_width, label->height());
    }
}

void TForm8::BitBtn1Click()
{
    close();
}
