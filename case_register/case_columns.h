#pragma once

#include "cases/case_file.h"
#include "tables/table.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace case_register {

// A case as the register keeps it: the columns of its row by name, every
// text as the case file holds it (the firm details, the inputs and rates as
// typed, the sector's references, the 27 results and "Ошибка" as the batch
// program writes them, and whatever other column the case file has). A
// column the case file gains is kept and given back as it is, with no
// change to the register.
struct CaseColumns {
    std::vector<std::string> header;
    std::vector<std::string> row;

    // The text of the first column of that name; nothing without one.
    std::optional<std::string_view> find(std::string_view column) const;
    // The same, empty without the column.
    std::string text(std::string_view column) const;

    bool operator==(const CaseColumns &) const = default;
};

// The header and row the case file of a case holds, with its numbers as
// the windows write them (cases::CaseNumbers::with_point: the texts as
// typed, the results with the point, which the register reads): the case
// is written by cases::write_case (into memory) and read back as a table,
// so that they are exactly such a case file's. Throws RegisterError (failure) when no
// memory file can be made, files::FileError as write_case does.
CaseColumns columns_of(const cases::Case &kept);

// Makes the case rows of many cases, as columns_of() makes each, without a
// file for each: the case file's columns are found once, from the case file
// of an empty case, and each is filled directly (the firm details, the
// inputs, the rates, the sector's references, and the results and "Ошибка"
// of the batch program's row computation over the case's texts). A case
// file with a column this maker does not know how to fill (one that the case
// file has gained) makes every row through columns_of().
class CaseRows {
public:
    CaseRows();
    ~CaseRows();
    CaseRows(const CaseRows &) = delete;
    CaseRows &operator=(const CaseRows &) = delete;

    const std::vector<std::string> &header() const { return header_; }
    // Whether the rows are filled directly.
    bool direct() const { return computer_ != nullptr; }
    CaseColumns of(const cases::Case &kept) const;

private:
    struct Source;
    std::vector<std::string> header_;
    std::vector<Source> sources_;
    std::unique_ptr<tables::RowComputer> computer_;
};

// The case that opening a case file of these columns gives (cases::read_case
// reads them from memory). Throws RegisterError (failure) when no memory
// file can be made, files::FileError as read_case does.
cases::Case case_of(const CaseColumns &columns);

// Texts kept in one field of the database: a JSON array of strings ("[\"ООО
// «Ромашка»\",\"7707083893\"]"), which psql, sqlite3 and their JSON
// functions read. The texts must be UTF-8 (the database keeps text only);
// characters are written as they are but for the quote, the backslash and
// the control characters, which are escaped.
std::string json_texts(const std::vector<std::string> &texts);

// The texts of such an array, any JSON escapes undone; nothing when the
// text is no JSON array of strings.
std::optional<std::vector<std::string>> texts_of_json(std::string_view json);

} // namespace case_register
