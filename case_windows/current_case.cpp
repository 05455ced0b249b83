#include "case_windows/current_case.h"

#include "calc_windows/Unit20.h"
#include "calc_windows/Unit3.h"
#include "calc_windows/Unit5.h"
#include "case_windows/firm_details_window.h"
#include "case_windows/sector_averages_window.h"
#include "window_kit/window_operations.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <exception>
#include <stdexcept>
#include <string>

namespace case_desk {

namespace {

QString last_file;

const QString case_filter = QStringLiteral("Расчеты (*.csv);;Все файлы (*)");

std::string file_system_path(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

cases::Case current_case()
{
    cases::Case current;
    current.details = firm_details_window->details();
    current.inputs = Form20->input_texts();
    current.rates = Form3->rate_texts();
    current.sector = sector_averages_window->references();
    return current;
}

QString current_file()
{
    return last_file;
}

void forget_current_file()
{
    last_file.clear();
}

void open_case(const QString &path)
{
    cases::Case opened;
    try {
        opened = cases::read_case(file_system_path(path));
    } catch (const std::exception &error) {
        throw std::runtime_error("Расчет не открыт: " + std::string(error.what()));
    }
    show_case(opened);
    last_file = QFileInfo(path).absoluteFilePath();
}

void show_case(const cases::Case &shown)
{
    firm_details_window->set_details(shown.details);
    Form20->set_input_texts(shown.inputs);
    Form3->set_rate_texts(shown.rates);
    if (shown.sector)
        sector_averages_window->set_references(*shown.sector);
    last_file.clear();
    kit::show(Form5);
    Form5->BitBtn4Click();
}

void save_case(const QString &path)
{
    const cases::Case current = current_case();
    try {
        cases::write_case(file_system_path(path), current);
    } catch (const std::exception &error) {
        throw std::runtime_error("Расчет не сохранен: " + std::string(error.what()));
    }
    last_file = QFileInfo(path).absoluteFilePath();
}

QString dialog_folder()
{
    return kit::dialog_folder({last_file});
}

QString suggested_file_name(const cases::FirmDetails &details)
{
    QString name = QString::fromStdString(details.name).simplified();
    if (!details.period.empty())
        name += (name.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromStdString(details.period);
    // Characters that a file name cannot hold, or that other systems refuse.
    static const QString unfit = QStringLiteral("/\\:*?\"<>|");
    QString fit;
    for (const QChar c : name)
        fit += unfit.contains(c) || c.category() == QChar::Other_Control ? QChar(u'_') : c;
    fit = fit.trimmed();
    if (fit.isEmpty() || fit.startsWith(u'.'))
        fit = QStringLiteral("Расчет");
    return fit + QStringLiteral(".csv");
}

void open_case_chosen(QWidget *parent)
{
    const QString path =
        QFileDialog::getOpenFileName(parent, QStringLiteral("Открыть расчет"), dialog_folder(), case_filter);
    if (!path.isEmpty())
        open_case(path);
}

void save_case_chosen(QWidget *parent)
{
    const QString offered = last_file.isEmpty()
        ? QDir(dialog_folder()).filePath(suggested_file_name(firm_details_window->details()))
        : last_file;
    QFileDialog dialog(parent, QStringLiteral("Сохранить расчет"), offered, case_filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(offered);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    save_case(dialog.selectedFiles().constFirst());
}

} // namespace case_desk
