#pragma once

#include "case_register/case_columns.h"
#include "case_register/location.h"
#include "cases/case_file.h"
#include "criteria/period_criteria.h"
#include "tables/computed_table.h"
#include "tables/csv.h"
#include "tables/table.h"

#include <chrono>
#include <compare>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace case_register {

// The month a case is for.
struct Period {
    int year = 0;
    int month = 0;

    // The month of a period text "ММ.ГГГГ" (a one-digit month allowed), as
    // cases::month_of reads it; nothing for any other text.
    static std::optional<Period> of(std::string_view text);
    // "03.2024".
    std::string text() const;
    // The year × 100 + the month, as the register keeps it.
    int key() const { return year * 100 + month; }
    static Period of_key(int key) { return {key / 100, key % 100}; }

    auto operator<=>(const Period &) const = default;
};

// One save of a firm's period, as the register gives it back.
struct StoredCase {
    std::string inn;
    std::string kpp;
    Period period;
    // This save's place among the saves of the firm's period (1 for the
    // first), and how many there are.
    int revision = 0;
    int revisions = 0;
    // The login name of the user who saved it, and when (UTC,
    // "2024-03-05T12:34:56Z").
    std::string saved_by;
    std::string saved_at;
    CaseColumns columns;

    std::string name() const { return columns.text(cases::name_column); }
    // A result (position 1 to 27) as the case row holds it; empty when the
    // computation did not deliver it.
    std::string result_text(std::size_t position) const;
    // The same as a number, for a chart; nothing when not delivered.
    std::optional<double> result(std::size_t position) const;
    // The case, as opening its case file gives it (to make it the current
    // case).
    cases::Case as_case() const { return case_of(columns); }
};

// What a save stored.
struct SaveReceipt {
    std::string inn;
    std::string kpp;
    Period period;
    int revision = 0;
    std::string saved_by;
    std::string saved_at;
};

// A firm the search finds: under its name of its latest period.
struct FirmEntry {
    std::string inn;
    std::string kpp;
    std::string name;
    Period last_period;
};

// A firm over all its periods (its taxpayer number, whatever its codes of
// reason).
struct FirmSummary {
    std::string inn;
    // The name of its latest period.
    std::string name;
    // The months stored.
    std::size_t periods = 0;
    Period last_period;
    criteria::PeriodCriteria criteria;
    // The cases of its latest period (one for each code of reason).
    std::vector<CaseColumns> latest;

    // How many of criteria 2 and 4 are met.
    int criteria_met() const;
};

// A row of a table that was not stored, and why.
struct RefusedRow {
    // The line of the table where the row starts (for a table computed in
    // the window, its row counted from 1 after the header).
    std::size_t line = 0;
    std::string reason;
};

struct ImportOptions {
    // How the table is read and computed, as kalventa-batch reads it.
    tables::TableOptions table;
    // The period of every row, "ММ.ГГГГ"; without it, each row's own
    // "Период" column.
    std::optional<std::string> period;
    // Told the count of rows read after each row; returning false stops
    // the import, which then stores nothing and throws ImportCancelled.
    std::function<bool(std::size_t rows)> rows_done;
};

struct ImportSummary {
    // The rows stored, and among them those whose computation stopped or
    // was refused (stored with the reason in "Ошибка").
    std::size_t stored = 0;
    std::size_t failed = 0;
    // The rows not stored: no valid taxpayer number, no valid period, a
    // quote out of place.
    std::vector<RefusedRow> refused;
    // The warnings about the table's columns, with the file and line.
    std::vector<std::string> warnings;
};

class ImportCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "импорт отменен"; }
};

// The register of cases: every case saved, by firm (ИНН and КПП) and month,
// each save kept as a revision of its month, the latest counting.
//
// Each save and each import is one transaction: several programs may write
// at once (SQLite takes one writer at a time; the others wait up to the
// busy wait, then fail with RegisterFault::busy), and a program that ends
// midway leaves nothing of its save. A Register is a connection: use it
// on the thread that made it (another thread opens its own); the program
// must have made its QCoreApplication first (Qt SQL loads its drivers
// through it).
//
// Every fault is a RegisterError with the message in Russian, or a
// files::FileError for a table that cannot be read.
class Register {
public:
    // Opens the register, making it (the SQLite file: readable by its owner
    // alone, with any missing folder) or bringing its schema up to date.
    explicit Register(const Location &location, std::chrono::milliseconds busy_wait = default_busy_wait);
    ~Register();
    Register(const Register &) = delete;
    Register &operator=(const Register &) = delete;

    const Location &location() const;

    // Stores a case, computed as its case file is (the current case, on
    // Ctrl+S). Throws RegisterError (refused) for a case without a valid
    // taxpayer number or period, which is not stored.
    SaveReceipt save(const cases::Case &kept);
    // Stores a case row of columns by name, as columns_of() makes them.
    SaveReceipt save(const CaseColumns &columns);

    // Reads a table of firms as kalventa-batch does, computes each row and
    // stores it as its firm's case for the period, all in one transaction.
    // The stored columns are the case file's for the row's case, and the
    // table's columns the case file does not have (by name). Throws
    // files::FileError for a table that cannot be read (nothing is then
    // stored), RegisterError (refused) for a period that is wrong or
    // missing, ImportCancelled.
    ImportSummary import_table(files::ByteSource &source, const ImportOptions &options);
    // The same for a table the window has computed (its options are the
    // table's own).
    ImportSummary import_computed(const tables::ComputedTable &table,
        const std::optional<std::string> &period,
        const std::function<bool(std::size_t rows)> &rows_done = {});

    // A firm's history: for each of its periods (and code of reason) the
    // latest revision, oldest first (by period, then by КПП). Empty for a
    // firm with none.
    std::vector<StoredCase> history(std::string_view inn);
    // Every revision of a firm's period, the first first.
    std::vector<StoredCase> revisions(std::string_view inn, std::string_view kpp, Period period);

    // The firms whose taxpayer number starts with the text (when it is all
    // digits), or whose name holds it (case, "ё", quotes and extra spaces
    // aside), by name; at most `limit` of them.
    std::vector<FirmEntry> search(std::string_view text, std::size_t limit = 100);

    // Every firm, by taxpayer number, with its criteria over its periods;
    // one at a time, so that a large register is not held in memory. `each`
    // must not use the register meanwhile.
    void for_each_firm(const std::function<void(const FirmSummary &)> &each);
    std::vector<FirmSummary> firms();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The months a history gives the criteria: each stored period's results.
std::vector<criteria::MonthFigures> month_figures(const std::vector<StoredCase> &history);

// The criteria over a whole history.
criteria::PeriodCriteria criteria_of(const std::vector<StoredCase> &history);

// The criteria as they stood at each case of a history (sorted by period):
// over its period and the periods before it.
std::vector<criteria::PeriodCriteria> criteria_by_period(const std::vector<StoredCase> &history);

// A firm as for_each_firm gives it, from its history (a history of one
// taxpayer number, as history() gives it); an empty summary for none.
FirmSummary summary_of(const std::vector<StoredCase> &history);

// The criteria over a firm's history with a case of the firm added: the
// case takes the place of the stored case of its period and code of reason
// (the report of a case that is not saved yet, or saved again). A case
// without a valid period is left out. Throws RegisterError (failure) as
// columns_of() does.
criteria::PeriodCriteria criteria_with(const std::vector<StoredCase> &history, const cases::Case &kept);

} // namespace case_register
