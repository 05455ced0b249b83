#include "info/Unit4.h"

#include "ui_Unit4.h"

#include "window_kit/design_window.h"
#include "window_kit/error_box.h"
#include "window_kit/window_operations.h"

#include <QFile>
#include <QPushButton>

TForm4 *Form4 = nullptr;

QString help_text()
{
    QFile file(QStringLiteral(":/info/help_text.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // The file ends its last line with a newline; the box holds no empty 71st line.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

TForm4::TForm4(QWidget *parent)
    : QWidget(parent)
    , ui(this, [this] { finish_design(); })
{
    setObjectName(QStringLiteral("Form4"));
}

// The controls are in place: fonts, colours, size and position, handlers.
void TForm4::finish_design()
{
    design::apply(this);
    ui->Memo1->setPlainText(help_text());

    connect_handler(ui->BitBtn1, &QPushButton::clicked, this, &TForm4::BitBtn1Click);
    kit::close_on_escape(this);
}

TForm4::~TForm4() = default;

void TForm4::BitBtn1Click()
{
    close();
}
