#include "case_register/case_columns.h"

#include "case_register/register_error.h"
#include "cases/one_row_table.h"
#include "cases/rate_sets.h"
#include "files/byte_streams.h"
#include "files/system_error_text.h"
#include "tables/csv.h"
#include "tables/table.h"
#include "tables/text_encoding.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <sys/mman.h>

namespace case_register {

namespace {

// A file that lives in memory only, for the case file's writer and reader,
// which take a file name: its name is that of the open descriptor.
class MemoryFile {
public:
    MemoryFile()
        : descriptor_(::memfd_create("kalventa-case", MFD_CLOEXEC))
    {
        if (descriptor_ < 0)
            throw RegisterError(RegisterFault::failure,
                "не удается создать файл в памяти для расчета: " + files::system_error_text(errno));
    }
    ~MemoryFile() { ::close(descriptor_); }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    std::string name() const { return "/dev/fd/" + std::to_string(descriptor_); }

    void write(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                throw RegisterError(RegisterFault::failure,
                    "не удается записать файл в памяти для расчета: " + files::system_error_text(errno));
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

private:
    int descriptor_;
};

void append_code_point(std::string &text, unsigned code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Reads JSON: an array of strings, nothing else.
class JsonTexts {
public:
    explicit JsonTexts(std::string_view json)
        : json_(json)
    {
    }

    std::optional<std::vector<std::string>> read()
    {
        std::vector<std::string> texts;
        space();
        if (!take('['))
            return std::nullopt;
        space();
        if (!take(']')) {
            for (;;) {
                std::optional<std::string> text = string();
                if (!text)
                    return std::nullopt;
                texts.push_back(std::move(*text));
                space();
                if (take(']'))
                    break;
                if (!take(','))
                    return std::nullopt;
                space();
            }
        }
        space();
        if (at_ != json_.size())
            return std::nullopt;
        return texts;
    }

private:
    bool take(char c)
    {
        if (at_ < json_.size() && json_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    void space()
    {
        while (at_ < json_.size()
            && (json_[at_] == ' ' || json_[at_] == '\t' || json_[at_] == '\n' || json_[at_] == '\r'))
            ++at_;
    }

    std::optional<unsigned> four_hex_digits()
    {
        if (at_ + 4 > json_.size())
            return std::nullopt;
        unsigned code = 0;
        for (int k = 0; k < 4; ++k) {
            const int digit = hex(json_[at_++]);
            if (digit < 0)
                return std::nullopt;
            code = code * 16 + static_cast<unsigned>(digit);
        }
        return code;
    }

    static int hex(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    std::optional<std::string> string()
    {
        if (!take('"'))
            return std::nullopt;
        std::string text;
        while (at_ < json_.size()) {
            const char c = json_[at_++];
            if (c == '"')
                return text;
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            if (c != '\\') {
                text += c;
                continue;
            }
            if (at_ >= json_.size())
                return std::nullopt;
            switch (json_[at_++]) {
            case '"':
                text += '"';
                break;
            case '\\':
                text += '\\';
                break;
            case '/':
                text += '/';
                break;
            case 'b':
                text += '\b';
                break;
            case 'f':
                text += '\f';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'u': {
                std::optional<unsigned> code = four_hex_digits();
                if (!code || (*code >= 0xDC00 && *code < 0xE000))
                    return std::nullopt;
                if (*code >= 0xD800 && *code < 0xDC00) {
                    if (!take('\\') || !take('u'))
                        return std::nullopt;
                    const std::optional<unsigned> low = four_hex_digits();
                    if (!low || *low < 0xDC00 || *low >= 0xE000)
                        return std::nullopt;
                    code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                }
                append_code_point(text, *code);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::string_view json_;
    std::size_t at_ = 0;
};

} // namespace

std::optional<std::string_view> CaseColumns::find(std::string_view column) const
{
    for (std::size_t k = 0; k < header.size(); ++k)
        if (header[k] == column)
            return k < row.size() ? std::string_view(row[k]) : std::string_view();
    return std::nullopt;
}

std::string CaseColumns::text(std::string_view column) const
{
    return std::string(find(column).value_or(std::string_view()));
}

CaseColumns columns_of(const cases::Case &kept)
{
    MemoryFile file;
    cases::write_case(file.name(), kept, cases::CaseNumbers::with_point);
    cases::OneRowTable table =
        cases::read_one_row_table(file.name(), tables::TableColumns::known_names, "строки расчета");
    return {std::move(table.header), std::move(table.row)};
}

struct CaseRows::Source {
    enum class Kind { detail, input, rate, rate_set, paid, reference, result, error };
    Kind kind = Kind::detail;
    std::size_t index = 0;
};

CaseRows::CaseRows()
    : header_(columns_of(cases::Case{}).header)
{
    using Kind = Source::Kind;
    const std::array<std::string_view, 7> details{cases::name_column, cases::inn_column, cases::kpp_column,
        cases::period_column, cases::inspector_column, cases::okved_column, cases::region_column};
    for (const std::string &name : header_) {
        std::optional<Source> source;
        const auto among = [&name, &source](const auto &names, Kind kind) {
            for (std::size_t k = 0; k < names.size() && !source; ++k)
                if (name == names[k])
                    source = Source{kind, k};
        };
        among(details, Kind::detail);
        among(calc::input_symbols, Kind::input);
        among(calc::rate_captions, Kind::rate);
        among(std::array<std::string_view, 1>{cases::rate_set_column}, Kind::rate_set);
        among(calc::paid_tax_columns, Kind::paid);
        among(cases::case_reference_columns, Kind::reference);
        among(tables::result_headers(), Kind::result);
        if (name == tables::error_column)
            source = Source{Kind::error, 0};
        if (!source)
            return;
        sources_.push_back(*source);
    }
    // The results as the case file's writer computes them: its own header,
    // every text with the point.
    tables::Record header;
    header.line = 1;
    for (const std::string &name : header_)
        header.fields.emplace_back(name);
    tables::TableOptions options;
    options.encoding = tables::Encoding::Utf8;
    options.decimal = tables::DecimalSeparator::Point;
    computer_ =
        std::make_unique<tables::RowComputer>(tables::TableColumns::of(header, "строка расчета"), options);
}

CaseRows::~CaseRows() = default;

CaseColumns CaseRows::of(const cases::Case &kept) const
{
    if (!computer_)
        return columns_of(kept);
    using Kind = Source::Kind;
    const cases::FirmDetails &details = kept.details;
    const std::array<const std::string *, 7> detail_texts{&details.name, &details.inn, &details.kpp,
        &details.period, &details.inspector, &details.okved, &details.region};
    const auto reference_texts = tables::texts_of(kept.sector.value_or(tables::SectorReferenceRow{}));

    CaseColumns made{header_, std::vector<std::string>(header_.size())};
    tables::Record row;
    row.line = 2;
    row.fields.resize(header_.size());
    for (std::size_t k = 0; k < sources_.size(); ++k) {
        const Source &source = sources_[k];
        switch (source.kind) {
        case Kind::detail:
            made.row[k] = *detail_texts[source.index];
            break;
        case Kind::input:
            made.row[k] = kept.inputs[source.index];
            break;
        case Kind::rate:
            made.row[k] = kept.rates[source.index];
            break;
        case Kind::rate_set:
            made.row[k] = kept.rate_set;
            break;
        case Kind::paid:
            made.row[k] = kept.paid[source.index];
            break;
        case Kind::reference:
            made.row[k] = reference_texts[source.index];
            break;
        case Kind::result:
        case Kind::error:
            break;
        }
        row.fields[k] = made.row[k];
    }
    tables::RowResult result;
    computer_->compute(row, tables::DecimalDecision::given(tables::DecimalSeparator::Point), result);
    for (std::size_t k = 0; k < sources_.size(); ++k) {
        if (sources_[k].kind == Kind::result)
            made.row[k] = result.result_text(sources_[k].index + 1);
        else if (sources_[k].kind == Kind::error)
            made.row[k] = result.error;
    }
    return made;
}

cases::Case case_of(const CaseColumns &columns)
{
    files::MemorySink bytes;
    tables::CsvWriter writer(bytes, cases::table_separator, std::string(cases::table_line_end));
    writer.byte_order_mark();
    for (const std::vector<std::string> *record : {&columns.header, &columns.row}) {
        for (const std::string &field : *record)
            writer.field(field);
        writer.end_record();
    }
    writer.flush();
    MemoryFile file;
    file.write(bytes.bytes);
    return cases::read_case(file.name());
}

std::string json_texts(const std::vector<std::string> &texts)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string json = "[";
    for (const std::string &text : texts) {
        if (json.size() > 1)
            json += ',';
        json += '"';
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                json += '\\';
                json += c;
            } else if (c == '\n') {
                json += "\\n";
            } else if (c == '\r') {
                json += "\\r";
            } else if (c == '\t') {
                json += "\\t";
            } else if (byte < 0x20) {
                json += "\\u00";
                json += digits[byte >> 4];
                json += digits[byte & 0xF];
            } else {
                json += c;
            }
        }
        json += '"';
    }
    json += ']';
    return json;
}

std::optional<std::vector<std::string>> texts_of_json(std::string_view json)
{
    return JsonTexts(json).read();
}

} // namespace case_register
