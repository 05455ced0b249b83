// Fuzz target of the batch program's CSV reader and writer (tables/csv.h).
//
// The input is a table's bytes. For every input:
//  - read all at once and read one byte per read through a tiny buffer, it
//    gives the same separator, byte order mark, line end and records (fields,
//    lines, blank and misquoted marks), or the same error; so it does under
//    small limits of a record's length and the input's, where the same
//    records come before the same refusal;
//  - the records read, written back with the separator chosen and read
//    again, are the same fields (a header of two fields or more, so that
//    the separator is found again).

#include "fuzz_check.h"

#include "files/byte_streams.h"
#include "tables/csv.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A record as read, kept beyond the next read.
struct Kept {
    std::vector<std::string> fields;
    std::size_t line;
    bool blank;
    std::optional<std::size_t> misquoted_field;
};

Kept kept(const tables::Record &record)
{
    return {{record.fields.begin(), record.fields.end()}, record.line, record.blank, record.misquoted_field};
}

struct Reading {
    std::string error;
    char separator = 0;
    bool byte_order_mark = false;
    std::string line_end;
    std::vector<Kept> records;
};

bool same_records(const std::vector<Kept> &a, const std::vector<Kept> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].fields != b[i].fields || a[i].line != b[i].line || a[i].blank != b[i].blank
            || a[i].misquoted_field != b[i].misquoted_field)
            return false;
    return true;
}

std::size_t field_count(const tables::Record &record)
{
    return record.fields.size();
}

Reading read_all(std::string_view bytes, std::size_t chunk, std::size_t buffer_size,
    const std::function<std::size_t(const tables::Record &)> &score = field_count,
    const tables::CsvLimits &limits = {})
{
    Reading reading;
    files::MemorySource source("t.csv", std::string(bytes), chunk);
    tables::CsvReader reader(source, buffer_size, limits);
    try {
        tables::Record record;
        if (reader.read_header(record, score)) {
            reading.records.push_back(kept(record));
            while (reader.next(record))
                reading.records.push_back(kept(record));
        }
    } catch (const files::FileError &error) {
        reading.error = error.what();
    }
    reading.separator = reader.separator();
    reading.byte_order_mark = reader.had_byte_order_mark();
    reading.line_end = reader.line_end();
    return reading;
}

// A record of one empty field is written as an empty line, which reads back
// as a blank record.
std::vector<std::string> fields_as_written(const Kept &record)
{
    if (record.blank || (record.fields.size() == 1 && record.fields[0].empty()))
        return {};
    return record.fields;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);

    const Reading whole = read_all(input, size + 1, 1 << 16);
    const Reading bytewise = read_all(input, 1, 4);
    fuzz::check(whole.error == bytewise.error, "the same error however the bytes arrive", input);
    fuzz::check(whole.separator == bytewise.separator && whole.byte_order_mark == bytewise.byte_order_mark
            && whole.line_end == bytewise.line_end,
        "the same separator, byte order mark and line end however the bytes arrive", input);
    fuzz::check(
        same_records(whole.records, bytewise.records), "the same records however the bytes arrive", input);

    tables::CsvLimits limits;
    limits.record_bytes = 48;
    limits.input_bytes = 400;
    const Reading limited_whole = read_all(input, size + 1, 1 << 16, field_count, limits);
    const Reading limited_bytewise = read_all(input, 1, 4, field_count, limits);
    fuzz::check(limited_whole.error == limited_bytewise.error
            && same_records(limited_whole.records, limited_bytewise.records),
        "under limits, the same records and the same refusal however the bytes arrive", input);
    fuzz::check(!limited_whole.error.empty() || size <= limits.input_bytes,
        "an input beyond its limit is refused", input);
    if (!whole.error.empty() || whole.records.empty() || whole.records[0].fields.size() < 2)
        return 0;

    files::MemorySink sink;
    tables::CsvWriter writer(sink, whole.separator, "\r\n", 16);
    if (whole.byte_order_mark)
        writer.byte_order_mark();
    for (const Kept &record : whole.records) {
        for (const std::string &field : fields_as_written(record))
            writer.field(field);
        writer.end_record();
    }
    writer.flush();
    const std::vector<std::string> &header = whole.records[0].fields;
    const Reading again = read_all(sink.bytes, 3, 8, [&header](const tables::Record &record) {
        return std::size_t{
            std::equal(record.fields.begin(), record.fields.end(), header.begin(), header.end()) ? 1U : 0U};
    });
    fuzz::check(again.error.empty() && again.separator == whole.separator,
        "written records read back with the same separator", input);
    fuzz::check(again.records.size() == whole.records.size(), "as many records read back as written", input);
    for (std::size_t i = 0; i < whole.records.size(); ++i)
        fuzz::check(fields_as_written(again.records[i]) == fields_as_written(whole.records[i]),
            "written fields read back unchanged", input);
    return 0;
}
