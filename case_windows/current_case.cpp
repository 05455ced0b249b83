#include "case_windows/current_case.h"

#include "calc_windows/Unit20.h"
#include "calc_windows/Unit3.h"
#include "calc_windows/Unit5.h"
#include "case_windows/firm_details_window.h"
#include "case_windows/paid_taxes_window.h"
#include "case_windows/sector_references_window.h"
#include "window_kit/error_box.h"
#include "window_kit/file_dialogs.h"
#include "window_kit/window_operations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QShortcut>

#include <exception>
#include <stdexcept>
#include <string>

namespace {

const QString case_filter = QStringLiteral("Расчеты (*.csv)");

std::string file_system_path(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

CurrentCase::CurrentCase(const Windows &windows, QObject *parent)
    : QObject(parent)
    , windows_(windows)
{
    watch_part(windows_.inputs);
    watch_part(windows_.rates);
}

// A part of the case is kept as it stands when its window is first
// polished, just before it is first shown and before the user can change
// it; a window never shown costs no controls. A part whose window has not
// been made cannot have changed.
void CurrentCase::watch_part(QWidget *window)
{
    if (window != nullptr)
        window->installEventFilter(this);
}

bool CurrentCase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Polish)
        return QObject::eventFilter(watched, event);
    watched->removeEventFilter(this);
    // Told apart by their kinds: asking for a window made on first use
    // would make it.
    if (watched == windows_.inputs && !kept_.inputs)
        kept_.inputs = windows_.inputs->input_texts();
    else if (watched == windows_.rates && !kept_.rates)
        kept_.rates = windows_.rates->rate_texts();
    else if (const auto *details = qobject_cast<FirmDetailsWindow *>(watched); details && !kept_.details)
        kept_.details = details->details();
    else if (const auto *paid = qobject_cast<PaidTaxesWindow *>(watched); paid && !kept_.paid)
        kept_.paid = paid->paid();
    return QObject::eventFilter(watched, event);
}

cases::Case CurrentCase::value() const
{
    cases::Case current;
    current.details = windows_.details()->details();
    current.inputs = windows_.inputs->input_texts();
    current.rates = windows_.rates->rate_texts();
    current.rate_set = windows_.rates->rate_set_name();
    current.paid = windows_.paid()->paid();
    current.sector = recorded_sector_;
    current.sector = cases::reference_of(current, references()).row;
    return current;
}

const tables::SectorReferenceTable &CurrentCase::references() const
{
    return windows_.sector()->references();
}

std::shared_ptr<const tables::SectorReferenceTable> CurrentCase::shared_references() const
{
    return windows_.sector()->shared_references();
}

void CurrentCase::show(const cases::Case &shown)
{
    windows_.details()->set_details(shown.details);
    windows_.inputs->set_input_texts(shown.inputs);
    windows_.rates->set_rate_texts(shown.rates, shown.rate_set);
    windows_.paid()->set_paid(shown.paid);
    recorded_sector_ = shown.sector;
    file_.clear();
    keep_parts();
    kit::show(windows_.output);
    windows_.output->compute();
}

void CurrentCase::open(const QString &path)
{
    cases::Case opened;
    try {
        opened = cases::read_case(file_system_path(path));
    } catch (const std::exception &error) {
        throw std::runtime_error("Расчет не открыт: " + std::string(error.what()));
    }
    show(opened);
    file_ = QFileInfo(path).absoluteFilePath();
}

void CurrentCase::save(const QString &path)
{
    const cases::Case current = value();
    try {
        cases::write_case(file_system_path(path), current);
    } catch (const std::exception &error) {
        throw std::runtime_error("Расчет не сохранен: " + std::string(error.what()));
    }
    file_ = QFileInfo(path).absoluteFilePath();
    keep_parts();
    emit saved(file_);
}

QString CurrentCase::dialog_folder() const
{
    return kit::dialog_folder({file_});
}

void CurrentCase::open_chosen(QWidget *parent)
{
    if (!offer_to_save(parent))
        return;
    const QString path = kit::open_file_name(parent, QStringLiteral("Открыть расчет"), dialog_folder(),
        case_filter + QStringLiteral(";;Все файлы (*)"));
    if (!path.isEmpty())
        open(path);
}

bool CurrentCase::save_chosen(QWidget *parent)
{
    const QString offered =
        file_.isEmpty() ? QDir(dialog_folder()).filePath(suggested_case_file_name(value().details)) : file_;
    const QString path = kit::save_file_name(
        parent, QStringLiteral("Сохранить расчет"), offered, {{case_filter, QStringLiteral("csv")}});
    if (path.isEmpty())
        return false;
    save(path);
    return true;
}

void CurrentCase::keep_parts()
{
    kept_ = {windows_.details()->details(), windows_.inputs->input_texts(), windows_.rates->rate_texts(),
        windows_.paid()->paid()};
}

bool CurrentCase::changed() const
{
    if (kept_.details && *kept_.details != windows_.details()->details())
        return true;
    if (kept_.inputs && *kept_.inputs != windows_.inputs->input_texts())
        return true;
    if (kept_.paid && *kept_.paid != windows_.paid()->paid())
        return true;
    return kept_.rates && *kept_.rates != windows_.rates->rate_texts()
        && windows_.rates->rate_set_name().empty();
}

bool CurrentCase::offer_to_save(QWidget *parent)
{
    if (!changed())
        return true;
    QMessageBox box(QMessageBox::Question, program_title(),
        save_changes_question(windows_.details()->details()),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    // Qt's own Russian names "Сохранить" and "Отмена"; its name of Discard
    // ("Отклонить") says nothing of what is thrown away.
    box.button(QMessageBox::Discard)->setText(QStringLiteral("&Не сохранять"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    // Ctrl+C copies the box, as in the program's other boxes.
    QShortcut copy(QKeySequence::Copy, &box);
    connect(
        &copy, &QShortcut::activated, &box, [&box] { QApplication::clipboard()->setText(copied_text(box)); });
    switch (box.exec()) {
    case QMessageBox::Save:
        return save_for_going_on(parent);
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

// Saves the case to its file, or to one the file dialog asks for; whether
// it is saved. A failure is reported here: the caller only stays.
bool CurrentCase::save_for_going_on(QWidget *parent)
{
    bool saved_now = false;
    guarded([this, parent, &saved_now] {
        if (file_.isEmpty()) {
            saved_now = save_chosen(parent);
        } else {
            save(file_);
            saved_now = true;
        }
    });
    return saved_now;
}

QString save_changes_question(const cases::FirmDetails &details)
{
    const QString name = QString::fromStdString(details.name).simplified();
    return QStringLiteral("Сохранить изменения в расчете «%1»?")
        .arg(name.isEmpty() ? QStringLiteral("Расчет") : name);
}

QString suggested_case_file_name(const cases::FirmDetails &details)
{
    QString name = QString::fromStdString(details.name).simplified();
    if (!details.period.empty())
        name += (name.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromStdString(details.period);
    return kit::fit_file_name(name, QStringLiteral("Расчет"), QStringLiteral("csv"));
}
