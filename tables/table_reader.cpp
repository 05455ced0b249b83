#include "tables/table_reader.h"

#include <algorithm>

namespace tables {

StoredRow StoredRow::of(const Record &record)
{
    return {{record.fields.begin(), record.fields.end()}, record.line, record.blank, record.misquoted_field};
}

void StoredRow::view(Record &record) const
{
    record.fields.assign(fields.begin(), fields.end());
    record.forget_text();
    record.line = line;
    record.blank = blank;
    record.misquoted_field = misquoted_field;
}

TableReader::TableReader(files::ByteSource &source, const TableOptions &options)
    : decoding_(source, options.encoding)
    , reader_(decoding_)
{
    if (options.decimal)
        decimal_ = DecimalDecision::given(*options.decimal);
    Record header;
    if (!reader_.read_header(header, TableColumns::known_names))
        throw files::FileError(file(), "файл пуст: нет строки заголовка");
    // A NUL in the header: a text in UTF-16 without its byte-order mark, or
    // no text at all.
    for (const std::string_view field : header.fields)
        if (const std::size_t nul = field.find('\0'); nul != std::string_view::npos)
            refuse_no_text(field.substr(0, nul + 1), file());
    columns_ = TableColumns::of(header, file());
    header_.assign(header.fields.begin(), header.fields.end());
    for (std::size_t k = 0; k < columns_.width; ++k)
        if (columns_.named(k))
            number_columns_.push_back(k);
}

bool TableReader::next(Record &row)
{
    if (!reader_.next(row)) {
        settle();
        return false;
    }
    if (row.blank)
        return true;
    if (!decimal_.final())
        decide_separator(row);
    if (++rows_ >= deciding_rows && !settled())
        settle();
    return true;
}

void TableReader::decide_separator(const Record &row)
{
    if (row.misquoted_field || row.fields.size() != columns_.width)
        return;
    if (const auto &said = columns_.firm.decimal) {
        if (const auto separator = separator_named(row.fields[*said])) {
            decimal_ = {*separator, DecimalDecision::Source::Line, row.line};
            return;
        }
    }
    for (const std::size_t k : number_columns_) {
        if (const auto separator = decimal_separator_in(row.fields[k])) {
            decimal_ = {*separator, DecimalDecision::Source::Line, row.line};
            return;
        }
    }
}

void TableReader::settle()
{
    decoding_.settle();
    if (!decimal_.final())
        decimal_ = {DecimalSeparator::Point, DecimalDecision::Source::Default, 0};
}

OutputForm TableReader::output_form()
{
    settle();
    return {reader_.separator(), reader_.line_end(), reader_.had_byte_order_mark(), *decoding_.encoding(),
        decimal_.separator};
}

} // namespace tables
