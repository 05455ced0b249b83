#pragma once

#include "cases/case_file.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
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
    // computes it. The firm details, paid taxes and sector references
    // windows are made the first time they are used: the case asks for each
    // only when it needs what the window holds, which makes it then.
    struct Windows {
        std::function<FirmDetailsWindow *()> details;
        TForm20 *inputs = nullptr;
        TForm3 *rates = nullptr;
        TForm5 *output = nullptr;
        std::function<PaidTaxesWindow *()> paid;
        std::function<SectorReferencesWindow *()> sector;
    };

    explicit CurrentCase(const Windows &windows, QObject *parent = nullptr);

    // A window of the case's parts made after the case (the firm details or
    // the paid taxes window, on its first use) is watched from then on, as
    // the input and rate table windows are from the start: its part is kept
    // as it stands when it is first polished.
    void watch_part(QWidget *window);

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
    // no file, and counts as unchanged until the user changes it. It
    // replaces the case at hand without asking: a caller that replaces the
    // user's work asks offer_to_save() first.
    void show(const cases::Case &shown);
    // Opens a case file. The file is read whole first: one that is not a case
    // changes nothing in the windows and is refused with one message naming
    // the file and what is wrong ("Расчет не открыт: ..."). Otherwise it is
    // shown as show() shows a case, and becomes the case's file. Like show(),
    // it does not ask.
    void open(const QString &path);
    // Saves the case to a file, written beside it and renamed into place; a
    // failure leaves the old file whole and is refused naming the file and
    // why ("Расчет не сохранен: ..."). The case saved counts as unchanged.
    void save(const QString &path);

    // The main menu's "Открыть расчет…" and "Сохранить расчет…": a file
    // dialog asks for the file; cancelled, it changes nothing. Opening asks
    // offer_to_save() first; saving tells whether the case was saved.
    void open_chosen(QWidget *parent);
    bool save_chosen(QWidget *parent);

    // Whether the user has changed the case since it was opened, shown or
    // last saved (before that: since the program started): its details, its
    // seven inputs, its paid taxes, or its rates where they are typed rather
    // than a rate set's (a set chosen stays in force and is chosen again in
    // a moment: nothing of it is lost).
    bool changed() const;
    // Before the case at hand gives way (the program ends, another case is
    // opened or a firm of the table of firms is shown): when it has changed,
    // asks as desktop programs do, "Сохранить изменения в расчете «…»?",
    // and returns whether to go on. "Сохранить" saves it, to its file or to
    // one a file dialog asks for, and goes on only when it is saved (a
    // cancelled dialog or a failed save, which the error box reports, keeps
    // everything as it is); "Не сохранять" goes on; "Отмена" (Esc) keeps
    // everything as it is. An unchanged case goes on without a question.
    // Never throws.
    bool offer_to_save(QWidget *parent);

    // The folder the file dialogs start in: that of the case's file, else
    // the user's documents folder, else the home folder.
    QString dialog_folder() const;

signals:
    // The case was saved to this file.
    void saved(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The parts of a case the user edits, as they were last opened, shown
    // or saved; a part stays unknown until its window is first shown (it
    // cannot change before) or a case is shown, so that nothing is built
    // before it is needed.
    struct KeptParts {
        std::optional<cases::FirmDetails> details;
        std::optional<calc::InputTexts> inputs;
        std::optional<calc::RateTexts> rates;
        std::optional<std::array<std::string, calc::paid_tax_count>> paid;
    };
    // Keeps the parts as the windows hold them now.
    void keep_parts();
    bool save_for_going_on(QWidget *parent);

    Windows windows_;
    QString file_;
    // The row of references the case shown last recorded, if any.
    std::optional<tables::SectorReferenceRow> recorded_sector_;
    KeptParts kept_;
};

// The name a case is first offered to be saved under: the firm's name and
// period, or "Расчет" without them, made fit for a file name.
QString suggested_case_file_name(const cases::FirmDetails &details);

// The question asked before unsaved changes give way: "Сохранить изменения
// в расчете «ООО Ромашка»?" ("Расчет" without the firm's name).
QString save_changes_question(const cases::FirmDetails &details);
