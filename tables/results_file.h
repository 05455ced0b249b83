#pragma once

#include "files/input_file.h"
#include "files/output_file.h"
#include "tables/table_reader.h"
#include "tables/table_writers.h"
#include "tables/xlsx_writer.h"

#include <memory>
#include <string>

namespace tables {

// Whether a file name is that of a workbook: it ends in ".xlsx", in any case.
bool is_workbook_name(const std::string &path);

// The file the results of a table go to: a CSV table in the input's form,
// or an XLSX workbook when its name says so. Either is written under a
// temporary name beside it and takes its place only on commit() (a
// workbook only into a regular file, which libxlsxwriter writes by name).
// The batch program and the table window write their results through it,
// so that both write the same bytes for the same table.
class ResultsFile {
public:
    // Empty path or "-": standard output (CSV only). `messages` is what
    // becomes of the workbook library's own lines on standard error. Throws
    // files::FileError.
    explicit ResultsFile(const std::string &path, LibraryMessages messages = LibraryMessages::shown);

    const std::string &name() const { return output_.name(); }
    bool workbook() const { return workbook_; }
    // The writer of the results, once the input's form is known.
    std::unique_ptr<TableWriter> writer(const OutputLayout &layout, const OutputForm &form);
    // Puts what was written in place. Throws files::FileError.
    void commit() { output_.commit(); }

private:
    bool workbook_;
    LibraryMessages messages_;
    files::OutputFile output_;
};

} // namespace tables
