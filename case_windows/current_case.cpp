#include "case_windows/current_case.h"

#include "calc_windows/Unit20.h"
#include "calc_windows/Unit3.h"
#include "calc_windows/Unit5.h"
#include "case_windows/firm_details_window.h"
#include "case_windows/paid_taxes_window.h"
#include "case_windows/sector_references_window.h"
#include "window_kit/file_dialogs.h"
#include "window_kit/window_operations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
}

cases::Case CurrentCase::value() const
{
    cases::Case current;
    current.details = windows_.details->details();
    current.inputs = windows_.inputs->input_texts();
    current.rates = windows_.rates->rate_texts();
    current.rate_set = windows_.rates->rate_set_name();
    current.paid = windows_.paid->paid();
    current.sector = recorded_sector_;
    current.sector = cases::reference_of(current, references()).row;
    return current;
}

const tables::SectorReferenceTable &CurrentCase::references() const
{
    return windows_.sector->references();
}

std::shared_ptr<const tables::SectorReferenceTable> CurrentCase::shared_references() const
{
    return windows_.sector->shared_references();
}

void CurrentCase::show(const cases::Case &shown)
{
    windows_.details->set_details(shown.details);
    windows_.inputs->set_input_texts(shown.inputs);
    windows_.rates->set_rate_texts(shown.rates, shown.rate_set);
    windows_.paid->set_paid(shown.paid);
    recorded_sector_ = shown.sector;
    file_.clear();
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
    emit saved(file_);
}

QString CurrentCase::dialog_folder() const
{
    return kit::dialog_folder({file_});
}

void CurrentCase::open_chosen(QWidget *parent)
{
    const QString path = kit::open_file_name(parent, QStringLiteral("Открыть расчет"), dialog_folder(),
        case_filter + QStringLiteral(";;Все файлы (*)"));
    if (!path.isEmpty())
        open(path);
}

void CurrentCase::save_chosen(QWidget *parent)
{
    const QString offered =
        file_.isEmpty() ? QDir(dialog_folder()).filePath(suggested_case_file_name(value().details)) : file_;
    const QString path = kit::save_file_name(
        parent, QStringLiteral("Сохранить расчет"), offered, {{case_filter, QStringLiteral("csv")}});
    if (!path.isEmpty())
        save(path);
}

QString suggested_case_file_name(const cases::FirmDetails &details)
{
    QString name = QString::fromStdString(details.name).simplified();
    if (!details.period.empty())
        name += (name.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromStdString(details.period);
    return kit::fit_file_name(name, QStringLiteral("Расчет"), QStringLiteral("csv"));
}
