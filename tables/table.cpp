#include "tables/table.h"

#include "calc/indicators.h"
#include "calc/message_text.h"
#include "calc/number_text.h"
#include "tables/quoted.h"

#include <algorithm>

namespace tables {

namespace {

template <std::size_t Count>
std::optional<std::size_t> index_in(const std::array<std::string_view, Count> &names, std::string_view name)
{
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - names.begin());
}

std::string twice_message(std::string_view name, std::size_t first, std::size_t second)
{
    return "столбец " + quoted(name) + " встречается в заголовке дважды (столбцы " + std::to_string(first + 1)
        + " и " + std::to_string(second + 1) + ")";
}

std::string field_count_message(std::size_t fields, std::size_t columns)
{
    return "В строке полей: " + std::to_string(fields)
        + ", а столбцов в заголовке: " + std::to_string(columns);
}

std::string misquoted_message(std::size_t field)
{
    return "Поле " + std::to_string(field) + ": после закрывающей кавычки идёт другой текст";
}

// Under the decimal comma, a point where the comma belongs.
constexpr std::string_view decimal_comma_hint = "Десятичный разделитель — запятая, а не точка";

// A message of the number reader quotes the text it was given, which under
// the decimal comma is the user's text with "," and "." traded: it is given
// the user's text back, at the last place it is quoted, and a hint about the
// separator speaks of the separator this run reads.
std::string with_user_text(std::string message, const std::string &grammar_text, DecimalSeparator separator)
{
    std::string user_text = grammar_text;
    to_number_grammar(user_text, separator);
    if (user_text == grammar_text)
        return message;
    const std::string quoted_text = "\"" + grammar_text + "\"";
    const std::size_t at = message.rfind(quoted_text);
    if (at != std::string::npos)
        message.replace(at, quoted_text.size(), "\"" + user_text + "\"");
    const std::size_t hint = message.rfind(calc::decimal_point_hint);
    if (hint != std::string::npos)
        message.replace(hint, calc::decimal_point_hint.size(), decimal_comma_hint);
    return message;
}

std::string rates_names_list()
{
    return std::string(calc::rate_captions.front()) + " … " + std::string(calc::rate_captions.back());
}

} // namespace

const std::array<std::string, calc::result_count> &result_headers()
{
    static const std::array<std::string, calc::result_count> headers = [] {
        std::array<std::string, calc::result_count> named;
        for (std::size_t i = 0; i < calc::result_count; ++i)
            named[i] = std::to_string(i + 1) + " " + std::string(calc::result_symbols[i]);
        return named;
    }();
    return headers;
}

bool is_earlier_result(std::string_view header)
{
    const auto &results = result_headers();
    if (std::find(results.begin(), results.end(), header) != results.end())
        return true;
    for (const std::string_view indicator : {calc::comparable_burden_name, calc::contributions_burden_name,
             calc::burden_flag_name, calc::wage_flag_name, calc::loss_flag_name})
        if (header == indicator)
            return true;
    return header == error_column;
}

void to_number_grammar(std::string &text, DecimalSeparator separator)
{
    if (separator == DecimalSeparator::Point)
        return;
    for (char &c : text) {
        if (c == ',')
            c = '.';
        else if (c == '.')
            c = ',';
    }
}

// ------------------------------------------------------------------ columns --

TableColumns TableColumns::of(const Record &header, const std::string &file)
{
    if (header.misquoted_field)
        throw FileError(file, header.line, misquoted_message(*header.misquoted_field));
    TableColumns columns;
    columns.width = header.fields.size();
    std::array<std::optional<std::size_t>, calc::input_count> inputs{};
    for (std::size_t k = 0; k < header.fields.size(); ++k) {
        const std::string_view name = header.fields[k];
        if (const auto input = index_in(calc::input_symbols, name)) {
            if (inputs[*input])
                throw FileError(file, header.line, twice_message(name, *inputs[*input], k));
            inputs[*input] = k;
        } else if (const auto rate = index_in(calc::rate_captions, name)) {
            if (columns.rates[*rate])
                throw FileError(file, header.line, twice_message(name, *columns.rates[*rate], k));
            columns.rates[*rate] = k;
        }
        if (!is_earlier_result(name))
            columns.carried.push_back(k);
    }
    std::string missing;
    std::size_t missing_count = 0;
    for (std::size_t i = 0; i < calc::input_count; ++i) {
        if (inputs[i]) {
            columns.inputs[i] = *inputs[i];
            continue;
        }
        missing += (missing.empty() ? "" : ", ") + quoted(calc::input_symbols[i]);
        ++missing_count;
    }
    if (missing_count == 1)
        throw FileError(file, header.line, "в заголовке нет обязательного столбца " + missing);
    if (missing_count > 1)
        throw FileError(file, header.line, "в заголовке нет обязательных столбцов " + missing);
    return columns;
}

std::size_t TableColumns::known_names(const Record &header)
{
    std::size_t count = 0;
    for (const std::string_view name : header.fields)
        if (index_in(calc::input_symbols, name) || index_in(calc::rate_captions, name))
            ++count;
    return count;
}

// -------------------------------------------------------------------- rates --

BaseRates BaseRates::design_defaults()
{
    BaseRates base;
    for (std::size_t r = 0; r < calc::rate_count; ++r)
        base.texts[r] = std::string(calc::rate_design_texts[r]);
    return base;
}

BaseRates BaseRates::read(ByteSource &source, DecimalSeparator separator)
{
    const std::string &file = source.name();
    CsvReader reader(source, 4096, {.input_bytes = max_rates_file_bytes});
    Record header;
    const auto rate_names = [](const Record &record) {
        std::size_t count = 0;
        for (const std::string_view name : record.fields)
            if (index_in(calc::rate_captions, name))
                ++count;
        return count;
    };
    if (!reader.read_header(header, rate_names))
        throw FileError(file,
            "файл ставок пуст: нужны строка заголовка со ставками " + rates_names_list()
                + " и строка ставок");
    if (header.misquoted_field)
        throw FileError(file, header.line, misquoted_message(*header.misquoted_field));

    std::array<std::optional<std::size_t>, calc::rate_count> columns{};
    for (std::size_t k = 0; k < header.fields.size(); ++k) {
        const auto rate = index_in(calc::rate_captions, header.fields[k]);
        if (!rate)
            throw FileError(file, header.line,
                "столбец " + quoted(header.fields[k]) + " — не ставка: в файле ставок бывают только столбцы "
                    + rates_names_list());
        if (columns[*rate])
            throw FileError(file, header.line, twice_message(header.fields[k], *columns[*rate], k));
        columns[*rate] = k;
    }

    Record row;
    bool found = false;
    while ((found = reader.next(row)) && row.blank) {
    }
    if (!found)
        throw FileError(file, "в файле ставок нет строки ставок после заголовка");
    if (row.misquoted_field)
        throw FileError(file, row.line, misquoted_message(*row.misquoted_field));
    if (row.fields.size() != header.fields.size())
        throw FileError(file, row.line, field_count_message(row.fields.size(), header.fields.size()));
    // The texts outlive the reading of the rest of the file.
    const std::vector<std::string> cells(row.fields.begin(), row.fields.end());
    Record extra;
    while (reader.next(extra)) {
        if (!extra.blank)
            throw FileError(file, extra.line, "в файле ставок больше одной строки ставок");
    }

    BaseRates base = design_defaults();
    for (std::size_t r = 0; r < calc::rate_count; ++r) {
        if (!columns[r] || cells[*columns[r]].empty())
            continue;
        std::string text = cells[*columns[r]];
        to_number_grammar(text, separator);
        try {
            calc::parse_number(text);
        } catch (const std::exception &error) {
            throw FileError(file, row.line,
                "ставка " + quoted(calc::rate_captions[r]) + ": "
                    + with_user_text(error.what(), text, separator));
        }
        base.texts[r] = std::move(text);
    }
    return base;
}

// --------------------------------------------------------------------- rows --

RowComputer::RowComputer(
    const TableColumns &columns, const BaseRates &base, DecimalSeparator separator, CsvWriter &out)
    : columns_(columns)
    , base_(base)
    , separator_(separator)
    , out_(out)
    , sink_([this](std::size_t, double value) { deliver(value); })
    // A number text holds digits, a sign, "E" and its point: only the
    // decimal comma can meet the separator.
    , results_need_no_quotes_(separator == DecimalSeparator::Point || out.separator() != ',')
{
}

void RowComputer::write_header(const Record &header)
{
    for (const std::size_t k : columns_.carried)
        out_.field(header.fields[k]);
    for (const std::string &name : result_headers())
        out_.field(name);
    out_.field(error_column);
    out_.end_record();
}

RowOutcome RowComputer::write_row(const Record &row)
{
    delivered_ = 0;
    if (row.blank) {
        out_.end_record();
        return RowOutcome::Blank;
    }
    // A row with fewer fields than the header has columns gets empty ones.
    for (const std::size_t k : columns_.carried)
        out_.field(k < row.fields.size() ? row.fields[k] : std::string_view());

    if (row.misquoted_field) {
        refuse(misquoted_message(*row.misquoted_field));
        return RowOutcome::Refused;
    }
    if (row.fields.size() != columns_.width) {
        refuse(field_count_message(row.fields.size(), columns_.width));
        return RowOutcome::Refused;
    }
    return computed_row(row);
}

RowOutcome RowComputer::computed_row(const Record &row)
{
    for (std::size_t i = 0; i < calc::input_count; ++i) {
        inputs_[i] = row.fields[columns_.inputs[i]];
        to_number_grammar(inputs_[i], separator_);
    }
    for (std::size_t r = 0; r < calc::rate_count; ++r) {
        const auto &column = columns_.rates[r];
        if (column && !row.fields[*column].empty()) {
            rates_[r] = row.fields[*column];
            to_number_grammar(rates_[r], separator_);
        } else {
            rates_[r] = base_.texts[r];
        }
    }

    try {
        calc::compute(inputs_, rates_, sink_);
    } catch (const calc::InvalidNumberText &error) {
        refuse(refusal_text(error.what()));
        return RowOutcome::Refused;
    } catch (const calc::ArithmeticError &error) {
        refuse(error.what());
        return RowOutcome::Stopped;
    }
    out_.field({});
    out_.end_record();
    return RowOutcome::Computed;
}

void RowComputer::deliver(double value)
{
    std::string text = calc::format_number(value);
    if (separator_ == DecimalSeparator::Comma)
        std::replace(text.begin(), text.end(), '.', ',');
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    const std::string_view shown = std::string_view(text).substr(start);
    if (results_need_no_quotes_)
        out_.plain_field(shown);
    else
        out_.field(shown);
    ++delivered_;
}

// The results not delivered stay empty; the message goes as the error box
// shows it.
void RowComputer::refuse(const std::string &message)
{
    for (std::size_t position = delivered_; position < calc::result_count; ++position)
        out_.field({});
    out_.field(calc::error_box_text(message));
    out_.end_record();
}

std::string RowComputer::refusal_text(const std::string &message) const
{
    for (const std::string &text : inputs_)
        if (calc::first_invalid_position(text))
            return with_user_text(message, text, separator_);
    for (const std::string &text : rates_)
        if (calc::first_invalid_position(text))
            return with_user_text(message, text, separator_);
    return message;
}

} // namespace tables
