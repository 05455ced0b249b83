#pragma once

#include "cases/case_file.h"

#include <QString>

class QWidget;

// The case the windows hold now, and the roads between it and case files:
// the details and sector windows hold the firm and its references, the
// input and rate table windows the twenty texts of its computation.
namespace case_desk {

cases::Case current_case();

// The file the case was last opened from or saved to; empty before that.
QString current_file();
// Forgets that file, as the windows of a case go.
void forget_current_file();

// Opens a case file. The file is read whole first: one that is not a case
// changes nothing in the windows and is refused with one message naming the
// file and what is wrong ("Расчет не открыт: ..."). Otherwise its details,
// inputs and rates (and its sector references, when it has their columns)
// fill their windows, and the output window comes to the front and
// computes, as its "&Просмотр" does.
void open_case(const QString &path);

// Makes a case the current one, as opening a case file does, without a
// file: its details, inputs and rates (and its sector references, when it
// has them) fill their windows, and the output window comes to the front
// and computes. Saving it then asks for a file.
void show_case(const cases::Case &shown);

// Saves the case to a file, written beside it and renamed into place; a
// failure leaves the old file whole and is refused naming the file and why
// ("Расчет не сохранен: ...").
void save_case(const QString &path);

// The main menu's "Открыть расчет…" and "Сохранить расчет…": a file dialog
// asks for the file; cancelled, it changes nothing. The dialogs are Qt's
// own, in the program's language and look on every desktop.
void open_case_chosen(QWidget *parent);
void save_case_chosen(QWidget *parent);

// The name a case is first offered to be saved under: the firm's name and
// period, or "Расчет" without them, made fit for a file name.
QString suggested_file_name(const cases::FirmDetails &details);

// The folder the file dialogs start in: that of the last case, else the
// user's documents folder, else the home folder.
QString dialog_folder();

} // namespace case_desk
