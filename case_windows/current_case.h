#pragma once

#include "cases/case_file.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class FirmDetailsWindow;
class PaidTaxesWindow;
class SectorReferencesWindow;
class TForm20;
class TForm3;
class TForm5;
class QWidget;

// The case the inspector works on: the firm of the details window, the seven
// texts of the input window, the thirteen of the rate table window, the paid
// taxes of their window, and the row of sector references it is compared
// with (the references window's, else the one its case file recorded), with
// the file it was last opened from or saved to.
// Its parts live where the user edits them, in those windows; this object is
// the one road between them and a case as a whole (a case file, a firm of the
// table of firms, the report). The window set owns it and hands it to the
// windows that need it.
class CurrentCase : public QObject {
    Q_OBJECT

public:
    // The windows that hold the case's parts, and the output window that
    // computes it.
    struct Windows {
        FirmDetailsWindow *details = nullptr;
        TForm20 *inputs = nullptr;
        TForm3 *rates = nullptr;
        TForm5 *output = nullptr;
        PaidTaxesWindow *paid = nullptr;
        SectorReferencesWindow *sector = nullptr;
    };

    explicit CurrentCase(const Windows &windows, QObject *parent = nullptr);

    // The case as the windows hold it now, with the row of references it is
    // compared with.
    cases::Case value() const;
    // The references in force, which the case and the table of firms are
    // compared with.
    const tables::SectorReferenceTable &references() const;
    std::shared_ptr<const tables::SectorReferenceTable> shared_references() const;
    // The file the case was last opened from or saved to; empty before that
    // and after a case without a file was shown.
    const QString &file() const { return file_; }

    // Makes a case the current one: its details, inputs, rates and paid taxes
    // fill their windows (the row of references it records is kept beside
    // them), and the output window comes to the front and computes. It has
    // no file.
    void show(const cases::Case &shown);
    // Opens a case file. The file is read whole first: one that is not a case
    // changes nothing in the windows and is refused with one message naming
    // the file and what is wrong ("Расчет не открыт: ..."). Otherwise it is
    // shown as show() shows a case, and becomes the case's file.
    void open(const QString &path);
    // Saves the case to a file, written beside it and renamed into place; a
    // failure leaves the old file whole and is refused naming the file and
    // why ("Расчет не сохранен: ...").
    void save(const QString &path);

    // The main menu's "Открыть расчет…" and "Сохранить расчет…": a file
    // dialog asks for the file; cancelled, it changes nothing.
    void open_chosen(QWidget *parent);
    void save_chosen(QWidget *parent);

    // The folder the file dialogs start in: that of the case's file, else
    // the user's documents folder, else the home folder.
    QString dialog_folder() const;

signals:
    // The case was saved to this file.
    void saved(const QString &path);

private:
    Windows windows_;
    QString file_;
    // The row of references the case shown last recorded, if any.
    std::optional<tables::SectorReferenceRow> recorded_sector_;
};

// The name a case is first offered to be saved under: the firm's name and
// period, or "Расчет" without them, made fit for a file name.
QString suggested_case_file_name(const cases::FirmDetails &details);
