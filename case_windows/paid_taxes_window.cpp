#include "case_windows/paid_taxes_window.h"

#include "cases/case_figures.h"
#include "window_kit/error_box.h"
#include "window_kit/plain_window.h"
#include "window_kit/window_operations.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

kit::WindowOnDemand<PaidTaxesWindow> paid_taxes_window;

namespace {

// The captions, with the letters Alt selects.
const char *const captions[calc::paid_tax_count] = {
    "Уплачено &НДС, руб.:",
    "Уплачено налог на &прибыль, руб.:",
    "Уплачено налог на &имущество, руб.:",
    "Уплачено НД&ФЛ, руб.:",
    "Уплачено &страховые взносы, руб.:",
    "Уплачено п&рочие налоги, руб.:",
};
const char *const field_names[calc::paid_tax_count] = {"PaidVatEdit", "PaidProfitTaxEdit",
    "PaidPropertyTaxEdit", "PaidIncomeTaxEdit", "PaidContributionsEdit", "PaidOtherTaxesEdit"};

} // namespace

PaidTaxesWindow::PaidTaxesWindow(QWidget *parent)
    : QDialog(parent)
    , watcher_(this, [this] { build(); })
{
    setObjectName(QStringLiteral("paid_taxes_window"));
    kit::finish_plain_window(this, QStringLiteral("Уплаченные налоги"));
}

PaidTaxesWindow::~PaidTaxesWindow() = default;

// The controls, built when the window is first polished.
void PaidTaxesWindow::build()
{
    if (built_)
        return;
    built_ = true;
    auto *form = new QFormLayout;
    for (std::size_t tax = 0; tax < calc::paid_tax_count; ++tax) {
        auto *label = new QLabel(QString::fromUtf8(captions[tax]), this);
        fields_[tax] = kit::captioned_field(label, QString::fromLatin1(field_names[tax]));
        kit::set_field_width(fields_[tax], 16);
        form->addRow(label, fields_[tax]);
    }
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);

    auto *note =
        new QLabel(QStringLiteral("Суммы, уплаченные за период расчета (месяц), по декларациям фирмы. "
                                  "Незаполненная сумма — налог не уплачивался; если не заполнена ни одна, "
                                  "фактические показатели не рассчитываются. Числа можно писать "
                                  "с пробелами между разрядами и десятичной запятой."),
            this);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setFixedWidth(note->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 60);

    const kit::OkCancelRow buttons = kit::ok_cancel_row(this);
    connect_handler(buttons.ok, &QPushButton::clicked, this, &PaidTaxesWindow::OkClick);
    connect_handler(buttons.cancel, &QPushButton::clicked, this, &PaidTaxesWindow::CancelClick);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addStretch();
    layout->addLayout(buttons.layout);
    QWidget::setTabOrder(fields_.back(), buttons.ok);
    QWidget::setTabOrder(buttons.ok, buttons.cancel);
}

void PaidTaxesWindow::fill_fields()
{
    if (!built_)
        return;
    for (std::size_t tax = 0; tax < calc::paid_tax_count; ++tax) {
        fields_[tax]->setText(QString::fromStdString(paid_[tax]));
        fields_[tax]->setCursorPosition(0);
    }
}

void PaidTaxesWindow::set_paid(const PaidTexts &paid)
{
    paid_ = paid;
    fill_fields();
}

void PaidTaxesWindow::open_step()
{
    ensurePolished();
    if (!isVisible()) {
        fill_fields();
        fields_.front()->setFocus(Qt::OtherFocusReason);
    }
    kit::show(this);
}

// Each amount typed must be a number; one that is not is named in the error
// box, and the user is taken back to it.
void PaidTaxesWindow::OkClick()
{
    PaidTexts typed;
    for (std::size_t tax = 0; tax < calc::paid_tax_count; ++tax) {
        typed[tax] = fields_[tax]->text().trimmed().toStdString();
        if (!typed[tax].empty() && !cases::paid_amount(typed[tax])) {
            const std::string_view column = calc::paid_tax_columns[tax];
            show_error_box(QStringLiteral("«%1»: «%2» — не число; суммы пишутся цифрами, например 125 000,50")
                               .arg(QString::fromUtf8(column.data(), static_cast<qsizetype>(column.size())),
                                   QString::fromStdString(typed[tax])));
            fields_[tax]->setFocus(Qt::OtherFocusReason);
            fields_[tax]->selectAll();
            return;
        }
    }
    paid_ = typed;
    close();
}

void PaidTaxesWindow::CancelClick()
{
    close();
}
