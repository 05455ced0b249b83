#pragma once

#include "calc/tax_computation.h"
#include "cases/rate_sets.h"
#include "window_kit/design_on_demand.h"

#include <QList>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace Ui {
class TForm3;
}

// The rate table window: the thirteen rates ст.1 to ст.13, read-only until
// "&Редактировать" unlocks them. Beside the designed controls: the rate sets
// ("Набор ставок:", built-in and the inspector's own; choosing one fills the
// rates and makes it the set in force, also at the next start), "Сохранить
// как набор…", "Удалить набор", and a line under the rates saying what ст.1
// is.
class TForm3 : public QWidget {
    Q_OBJECT

public:
    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

    // Run by the main menu's "Справочник ставок": the rates read-only,
    // then the window shown.
    void open_step();

    // The rate table as it stands now, whatever the window's mode or visibility.
    calc::RateTexts rate_texts() const;
    // Puts a rate table into the thirteen fields, as an opened case does;
    // the rates keep their mode. `rate_set` names the set the texts come
    // from, when they do (a case's "Набор ставок"); the set in force stays.
    void set_rate_texts(const calc::RateTexts &texts, const std::string &rate_set = {});

    // Edit1 to Edit13, ст.1 first.
    QList<QLineEdit *> rate_fields() const;

    // The rate set the thirteen fields hold: the name of the set last chosen
    // or put in with the texts, while they hold exactly its texts; empty
    // otherwise (the window's own rates).
    std::string rate_set_name() const;
    // Fills the rates with a set's and makes it the set in force, kept in
    // the settings for the next start. An unknown name changes nothing and
    // returns false.
    bool choose_rate_set(const std::string &name);
    // The sets the drop-down offers.
    const cases::RateSets &rate_sets() const;
    // Keeps the thirteen texts as the inspector's set of that name (asked
    // first when it replaces one), and makes it the chosen set. Throws with
    // the message for the error box.
    void save_rate_set(const std::string &name);
    // Removes the inspector's set chosen now; the rates stay as they are.
    void remove_rate_set();

    // Focuses the rate field of index 0 (ст.1) to 12 (ст.13) with its text
    // selected; the rates keep their mode.
    void select_rate(std::size_t index);

    void BitBtn3Click(); // "&Редактировать"
    void BitBtn1Click(); // "&Закрыть"
    void BitBtn2Click(); // "Печать"
    void SaveSetClick(); // "&Сохранить как набор…"
    void RemoveSetClick(); // "&Удалить набор"

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void set_rates_read_only(bool read_only);
    void watch_typing_into_read_only_rates();
    void build_rate_sets();
    void load_rate_sets();
    void fill_rate_set_choice();
    void show_rate_set_state();
    void show_vat_note();
    void show_read_only_hint(bool shown);

    void finish_design();

    kit::DesignOnDemand<Ui::TForm3> ui;
    std::unique_ptr<cases::RateSets> sets_;
    // The set last chosen (or saved); empty before any.
    std::string chosen_;
    // The set the texts last put in came from, if any.
    std::string put_in_;
    QLabel *RateSetLabel = nullptr;
    QComboBox *RateSetChoice = nullptr;
    QPushButton *SaveSetButton = nullptr;
    QPushButton *RemoveSetButton = nullptr;
    QLabel *VatNote = nullptr;
};

extern TForm3 *Form3;
