#pragma once

#include <QList>
#include <QString>

#include <initializer_list>

class QWidget;

// The file dialogs of the windows: Qt's own, in the program's language and
// look on every desktop.
namespace kit {

// The folder a file dialog starts in: that of the first of the files the
// window last opened or saved that is known (not empty), else the user's
// documents folder, else the home folder.
QString dialog_folder(std::initializer_list<QString> recent_files);

// The longest file name, in bytes, that the file systems take.
inline constexpr int longest_file_name_bytes = 255;

// A name made fit for a file, with the suffix: characters that a file name
// cannot hold or that other systems refuse (/ \ : * ? " < > | and control
// characters) become "_", runs of white space one space; `fallback` when
// nothing is left or the name would be hidden (a leading "."). A name whose
// bytes with ".suffix" would be more than a file name takes is cut at the
// end of a character (a letter with its accents) so that they fit.
QString fit_file_name(const QString &name, const QString &fallback, const QString &suffix);

// Asks for a file to open; empty when the user cancels.
QString open_file_name(QWidget *parent, const QString &caption, const QString &folder, const QString &filter);

// A kind of file the save dialog offers: its filter ("Расчеты (*.csv)") and
// the suffix a name of that kind gets when typed without one ("csv").
struct SavedKind {
    QString filter;
    QString suffix;
};

// Asks for a file to save to, offering `offered` (a path, or a name in the
// dialog's folder). The name offered follows the kind chosen, and a name
// typed without a suffix gets the chosen kind's. "Все файлы (*)" is offered
// after the kinds. Empty when the user cancels.
QString save_file_name(
    QWidget *parent, const QString &caption, const QString &offered, const QList<SavedKind> &kinds);

} // namespace kit
