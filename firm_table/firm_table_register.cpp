// The table of firms and the register of cases: the table stored as a
// period ("Занести в журнал…"), and the criteria 2 and 4 of its firms read
// from the register.

#include "firm_table/firm_table_register.h"

#include "case_register/case_register.h"
#include "case_register/program_register.h"
#include "files/quoted.h"
#include "firm_table/firm_table_window.h"
#include "window_kit/error_box.h"
#include "window_kit/plain_window.h"
#include "window_kit/worker_thread.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <new>
#include <stdexcept>
#include <unordered_map>

namespace {

// How many refused rows the box lists; the rest are counted.
constexpr std::size_t refused_rows_listed = 10;

std::string trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Asks for the period of every row of a table without a "Период" column;
// nothing when the user cancels.
std::optional<std::string> ask_period(QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("RegisterPeriodDialog"));
    kit::finish_plain_window(&dialog, QStringLiteral("Занести в журнал"));
    auto *caption = new QLabel(QStringLiteral("&Период всех строк таблицы (ММ.ГГГГ):"), &dialog);
    QLineEdit *field = kit::captioned_field(caption, QStringLiteral("PeriodField"));
    field->setPlaceholderText(QStringLiteral("ММ.ГГГГ"));
    kit::set_field_width(field, 9);
    auto *note =
        new QLabel(QStringLiteral("В таблице нет столбца «Период»: каждая ее строка будет записана в "
                                  "журнал как расчет своей фирмы за этот месяц."),
            &dialog);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    const kit::OkCancelRow buttons = kit::ok_cancel_row(&dialog);
    buttons.ok->setEnabled(false);
    QObject::connect(field, &QLineEdit::textChanged, &dialog, [ok = buttons.ok](const QString &text) {
        ok->setEnabled(case_register::Period::of(text.trimmed().toStdString()).has_value());
    });
    QObject::connect(buttons.ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(buttons.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(caption);
    layout->addWidget(field);
    layout->addWidget(note);
    layout->addLayout(buttons.layout);
    kit::set_tab_order({field, buttons.ok, buttons.cancel});
    field->setFocus(Qt::OtherFocusReason);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return case_register::Period::of(field->text().trimmed().toStdString())->text();
}

// What the box says after a table was stored.
QString stored_text(const case_register::ImportSummary &summary, const std::optional<std::string> &period,
    const std::string &address)
{
    std::string text = "В журнал расчетов " + files::quoted(address)
        + " записано расчетов: " + std::to_string(summary.stored);
    text += period ? " за период " + *period : std::string(" по периодам столбца «Период»");
    if (summary.failed > 0)
        text += " (из них с остановленным расчетом: " + std::to_string(summary.failed) + ")";
    text += ".";
    if (!summary.refused.empty()) {
        text += "\nНе записано строк: " + std::to_string(summary.refused.size())
            + " — нет верного ИНН или периода:";
        for (std::size_t k = 0; k < summary.refused.size() && k < refused_rows_listed; ++k)
            text += "\nстрока " + std::to_string(summary.refused[k].line) + ": " + summary.refused[k].reason;
        if (summary.refused.size() > refused_rows_listed)
            text += "\n… и еще строк: " + std::to_string(summary.refused.size() - refused_rows_listed) + ".";
    }
    return QString::fromStdString(text);
}

} // namespace

namespace {

struct ReadingCancelled { };

} // namespace

void FirmTableWindow::RegisterReading::run()
{
    try {
        std::vector<std::string> inns(table->size());
        std::unordered_map<std::string, PeriodAnswers> firms;
        if (const std::optional<std::size_t> column = table->columns().firm.inn)
            for (std::size_t row = 0; row < table->size(); ++row) {
                inns[row] = trimmed(table->field(row, *column));
                if (!inns[row].empty())
                    firms.emplace(inns[row], PeriodAnswers{});
            }
        if (!firms.empty()) {
            case_register::Register reader(location);
            reader.for_each_firm([this, &firms](const case_register::FirmSummary &firm) {
                if (cancel)
                    throw ReadingCancelled{};
                const auto found = firms.find(firm.inn);
                if (found != firms.end())
                    found->second = {firm.criteria.losses.answer, firm.criteria.growth.answer};
            });
        }
        auto read = std::make_shared<std::vector<PeriodAnswers>>(table->size());
        for (std::size_t row = 0; row < inns.size(); ++row)
            if (!inns[row].empty())
                (*read)[row] = firms[inns[row]];
        answers = std::move(read);
    } catch (const ReadingCancelled &) {
    } catch (const std::bad_alloc &) {
        error = "не хватает памяти";
    } catch (const std::exception &failure) {
        error = failure.what();
    }
}

void FirmTableWindow::set_register(case_register::ProgramRegister *register_of_cases)
{
    register_ = register_of_cases;
}

void FirmTableWindow::read_register_criteria()
{
    stop_register_reading();
    const std::shared_ptr<const tables::ComputedTable> table = model_->table();
    if (!table || !table->layout().criteria)
        return;
    const auto none = [this, &table](const std::string &why) {
        model_->set_period_answers(std::make_shared<const std::vector<PeriodAnswers>>(table->size()));
        if (!why.empty()) {
            warnings_->setText((warnings_->text().isEmpty() ? QString() : warnings_->text() + u'\n')
                + QStringLiteral("Критерии 2 и 4 не прочитаны из журнала расчетов: ")
                + QString::fromStdString(why));
            warnings_->show();
        }
        show_summary();
        emit registerCriteriaRead();
    };
    auto reading = std::make_shared<RegisterReading>();
    reading->table = table;
    try {
        // A register that is not there holds no firm: none is made for it.
        if (register_ == nullptr || !table->columns().firm.inn || !register_->exists())
            return none({});
        reading->location = register_->location();
    } catch (const std::exception &error) {
        return none(error.what());
    }
    register_reading_ = reading;
    register_thread_ = std::make_unique<kit::WorkerThread>(
        this, [reading] { reading->run(); }, [this] { register_reading_done(); });
}

void FirmTableWindow::register_reading_done()
{
    if (!register_thread_)
        return;
    register_thread_.reset();
    const std::shared_ptr<RegisterReading> done = std::move(register_reading_);
    // A table opened meanwhile is read again by then.
    if (done->table != model_->table())
        return;
    if (!done->error.empty()) {
        warnings_->setText((warnings_->text().isEmpty() ? QString() : warnings_->text() + u'\n')
            + QStringLiteral("Критерии 2 и 4 не прочитаны из журнала расчетов: ")
            + QString::fromStdString(done->error));
        warnings_->show();
        model_->set_period_answers(std::make_shared<const std::vector<PeriodAnswers>>(done->table->size()));
    } else if (done->answers) {
        model_->set_period_answers(std::move(done->answers));
    }
    show_summary();
    emit registerCriteriaRead();
}

// A reading of an earlier table is told to stop and let go: what it reads
// is no longer wanted.
void FirmTableWindow::stop_register_reading()
{
    if (!register_thread_)
        return;
    register_reading_->cancel = true;
    register_thread_->finish_within(QDeadlineTimer(kit::work_stop_wait_ms));
    register_thread_.reset();
    register_reading_.reset();
}

void FirmTableWindow::store_in_register(const std::optional<std::string> &period)
{
    const std::shared_ptr<const tables::ComputedTable> table = model_->table();
    if (!table)
        throw std::runtime_error("Таблица в журнал не занесена: таблица не открыта");
    case_register::ImportSummary summary;
    std::string address;
    try {
        case_register::Register &register_of_cases = register_->get();
        address = register_of_cases.location().address;
        // The register is one connection: nothing else may use it until the
        // table is stored, so the progress holds the whole program.
        QProgressDialog progress(QStringLiteral("Запись таблицы в журнал расчетов…"),
            QStringLiteral("Отмена"), 0, static_cast<int>(std::min<std::size_t>(table->size(), 1 << 30)),
            this);
        progress.setWindowTitle(QStringLiteral("Занести в журнал"));
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(500);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        summary = register_of_cases.import_computed(*table, period, [&progress](std::size_t rows) {
            if (rows % 512 == 0)
                progress.setValue(static_cast<int>(std::min<std::size_t>(rows, 1 << 30)));
            return !progress.wasCanceled();
        });
    } catch (const case_register::ImportCancelled &) {
        summary_->setText(QStringLiteral("Занесение таблицы в журнал отменено: ничего не записано"));
        return;
    } catch (const std::bad_alloc &) {
        throw std::runtime_error("Таблица в журнал не занесена: не хватает памяти");
    } catch (const std::exception &error) {
        throw std::runtime_error("Таблица в журнал не занесена: " + std::string(error.what()));
    }
    register_->changed();
    read_register_criteria();
    show_plain_message(stored_text(summary, period, address));
}

void FirmTableWindow::StoreClick()
{
    const std::shared_ptr<const tables::ComputedTable> table = model_->table();
    if (!table || computing() || saving())
        return;
    // A table with its own periods is stored by them; another is one period.
    std::optional<std::string> period;
    if (!table->columns().firm.period) {
        period = ask_period(this);
        if (!period)
            return;
    }
    store_in_register(period);
}
