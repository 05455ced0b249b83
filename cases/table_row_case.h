#pragma once

#include "cases/case_file.h"
#include "tables/csv.h"
#include "tables/table.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace cases {

// Where the firm details, its paid taxes and its recorded sector references
// stand in a table of firms, found from its header once.
class TableCaseColumns {
public:
    // A detail column is found under the name a case file gives it, or (for
    // the firm's name) "Фирма", "Организация" or "Название", matched as
    // input columns are (case, spaces and "ё" aside); the first such column
    // counts. The paid taxes and the references under the names a case file
    // gives them.
    explicit TableCaseColumns(const std::vector<std::string> &header);

    // The case one row of the table makes: its details; the twenty texts
    // the input and rate table windows would hold for it (RowComputer's
    // texts_of: digit groups gone, the decimal separator the program's); the
    // rate set they are (`base_rate_set`, the set of the rates the table is
    // computed with, for a row without rates of its own; else the row's
    // "Набор ставок"); its paid taxes as they stand; and the row of
    // references it records, when it has such columns filled.
    Case case_of(const tables::Record &row, const tables::RowComputer &computer,
        tables::DecimalSeparator separator, const std::string &base_rate_set = {}) const;

    // The column of the firm's name, if any.
    std::optional<std::size_t> name_column() const { return details_[0]; }

private:
    std::array<std::optional<std::size_t>, 7> details_;
    std::array<std::optional<std::size_t>, calc::paid_tax_count> paid_;
    std::array<std::optional<std::size_t>, case_reference_columns.size()> references_;
    std::optional<std::size_t> rate_set_;
};

} // namespace cases
