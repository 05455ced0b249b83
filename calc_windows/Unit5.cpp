#include "calc_windows/Unit5.h"

#include "ui_Unit5.h"

#include "calc/number_text.h"
#include "calc/tax_computation.h"
#include "calc_windows/Unit20.h"
#include "calc_windows/Unit3.h"
#include "window_kit/design_window.h"
#include "window_kit/error_box.h"
#include "window_kit/window_operations.h"
#include "window_kit/window_printing.h"

TForm5 *Form5 = nullptr;

TForm5::TForm5(QWidget *parent)
    : QWidget(parent)
    , ui(this, [this] { finish_design(); })
{
    setObjectName(QStringLiteral("Form5"));
}

// The controls are in place: fonts, colours, size and position, handlers.
void TForm5::finish_design()
{
    design::apply(this);

    connect_handler(ui->BitBtn4, &QPushButton::clicked, this, &TForm5::BitBtn4Click);
    connect_handler(ui->BitBtn2, &QPushButton::clicked, this, &TForm5::BitBtn2Click);
    connect_handler(ui->BitBtn1, &QPushButton::clicked, this, &TForm5::BitBtn1Click);
    connect_handler(ui->BitBtn3, &QPushButton::clicked, this, &TForm5::BitBtn3Click);
    // "&Просмотр" and "&Повторить ввод входных данных" both underline П;
    // Alt+П computes (BitBtn4Click) rather than moving the focus between them.
    ui->BitBtn2->setShortcut(QKeySequence());
    kit::close_on_escape(this);
}

TForm5::~TForm5() = default;

QList<QLineEdit *> TForm5::result_fields() const
{
    return {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit5, ui->Edit6, ui->Edit7, ui->Edit8, ui->Edit9,
        ui->Edit10, ui->Edit11, ui->Edit12, ui->Edit13, ui->Edit14, ui->Edit15, ui->Edit16, ui->Edit17,
        ui->Edit18, ui->Edit19, ui->Edit20, ui->Edit21, ui->Edit22, ui->Edit23, ui->Edit24, ui->Edit25,
        ui->Edit26, ui->Edit27};
}

void TForm5::open_step()
{
    kit::show(this);
    ui->BitBtn4->setFocus(Qt::OtherFocusReason);
}

void TForm5::BitBtn4Click()
{
    compute();
}

// Each quantity is shown the moment it is computed: when the computation
// stops on an error, the positions before it already show their new texts.
// The fields this run did not write are emptied before the box appears, so
// that no figure of an earlier run stands beside the new ones.
void TForm5::compute()
{
    std::size_t written = 0;
    try {
        calc::compute(
            Form20->input_texts(), Form3->rate_texts(), [this, &written](std::size_t position, double value) {
                show_result(position, value);
                written = position;
            });
    } catch (const calc::InvalidNumberText &refusal) {
        empty_results_after(0);
        // The box first; then the user is taken to the text at fault.
        show_error_box(QString::fromUtf8(refusal.what()));
        show_refused_field(refusal.field_index());
    } catch (...) {
        empty_results_after(written);
        throw;
    }
}

void TForm5::empty_results_after(std::size_t last_written)
{
    const QList<QLineEdit *> fields = result_fields();
    for (qsizetype i = static_cast<qsizetype>(last_written); i < fields.size(); ++i)
        fields[i]->clear();
}

// The window that holds the field comes to the front, with the field
// focused and its text selected, ready to be typed over.
void TForm5::show_refused_field(std::size_t field_index)
{
    if (field_index < calc::input_count) {
        kit::show(Form20);
        Form20->select_input(field_index);
    } else if (field_index < calc::input_count + calc::rate_count) {
        kit::show(Form3);
        Form3->select_rate(field_index - calc::input_count);
    }
}

void TForm5::show_result(std::size_t position, double value)
{
    QLineEdit *field = result_fields().at(static_cast<qsizetype>(position - 1));
    field->setText(QString::fromStdString(calc::format_number(value)));
    // A text longer than its field shows its start, as every field does.
    field->setCursorPosition(0);
}

void TForm5::BitBtn2Click()
{
    close();
    Form20->open_step();
}

void TForm5::BitBtn1Click()
{
    close();
}

namespace {

// This window's print geometry: its outer size while printing
// and afterwards; the result fields are read-only after a print.
constexpr QSize print_size(740, 465);
constexpr QSize size_after_printing(745, 515);

} // namespace

void TForm5::BitBtn3Click()
{
    kit::print_window_routine(
        this, ui->Panel1, kit::PrintGeometry{print_size, size_after_printing, result_fields()});
}
