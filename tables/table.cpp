#include "tables/table.h"

#include "calc/message_text.h"
#include "calc/number_text.h"
#include "files/quoted.h"

#include <algorithm>
#include <charconv>

namespace tables {

namespace {

// Two columns of a header that name the same input or rate.
std::string twice_message(
    const Record &header, std::size_t first, std::size_t second, const NamedColumn &column)
{
    const std::string_view name = header.fields[second];
    if (header.fields[first] == name)
        return "столбец " + files::quoted(name) + " встречается в заголовке дважды (столбцы "
            + std::to_string(first + 1) + " и " + std::to_string(second + 1) + ")";
    return "столбцы " + std::to_string(first + 1) + " " + files::quoted(header.fields[first]) + " и "
        + std::to_string(second + 1) + " " + files::quoted(name) + " оба означают " + column_title(column);
}

// A fault of a row as its Ошибка column states it, a sentence of its own:
// the first letter (Cyrillic, as the faults are written) a capital.
std::string as_sentence(std::string fault)
{
    const auto first = static_cast<unsigned char>(fault.size() > 1 ? fault[0] : 0);
    const auto second = static_cast<unsigned char>(fault.size() > 1 ? fault[1] : 0);
    if (first == 0xD0 && second >= 0xB0 && second <= 0xBF) // а … п
        fault[1] = static_cast<char>(second - 0x20);
    else if (first == 0xD1 && second >= 0x80 && second <= 0x8F) { // р … я
        fault[0] = static_cast<char>(0xD0);
        fault[1] = static_cast<char>(second + 0x20);
    }
    return fault;
}

std::string rates_names_list()
{
    return std::string(calc::rate_captions.front()) + " … " + std::string(calc::rate_captions.back());
}

std::string look_alike_warning(std::size_t column, std::string_view name, const LookAlike &like)
{
    std::string warning = "столбец " + std::to_string(column + 1) + " " + files::quoted(name) + " похож на ";
    if (like.column)
        warning += std::string(like.column->kind == NamedColumn::Kind::Input ? "столбец " : "ставку ")
            + column_title(*like.column) + ", но назван иначе";
    else
        warning += "ставку, но такой ставки нет (ставки: " + rates_names_list() + ")";
    return warning + ": расчёт его не читает, он переносится как прочий";
}

// The character at a 1-based character position of a text, as its bytes.
std::string_view character_at(std::string_view text, std::size_t position)
{
    std::size_t at = 0;
    for (std::size_t seen = 1; at < text.size(); ++seen) {
        std::size_t end = at + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        if (seen == position)
            return text.substr(at, end - at);
        at = end;
    }
    return {};
}

// The refusal of a number field: the user's text, the character the number
// reader stopped at counted in it, and when that character is a decimal
// separator the table does not read, why and how to read it.
std::string field_refusal(std::optional<std::string_view> caption, std::string_view field,
    std::size_t grammar_position, const DecimalDecision &decimal)
{
    const std::size_t position = field_position(field, grammar_position, decimal.separator);
    const std::string_view offending = character_at(field, position);
    const std::string_view other = decimal.separator == DecimalSeparator::Comma ? "." : ",";
    return calc::invalid_number_message(
        caption, field, position, offending == other ? separator_hint(decimal) : std::string());
}

// A column that tells the firm, its period or what it paid: the first of
// each name counts. False for any other column.
bool find_firm_column(FirmColumns &firm, std::string_view name, std::size_t column)
{
    const std::string normalised = normalised_name(name);
    const auto take = [&normalised, column](std::optional<std::size_t> &place, std::string_view wanted) {
        if (normalised != normalised_name(wanted))
            return false;
        if (!place)
            place = column;
        return true;
    };
    if (take(firm.inn, inn_column_name) || take(firm.period, period_column_name)
        || take(firm.okved, okved_column_name) || take(firm.region, region_column_name)
        || take(firm.decimal, decimal_separator_column_name))
        return true;
    for (std::size_t tax = 0; tax < calc::paid_tax_count; ++tax)
        if (take(firm.paid[tax], calc::paid_tax_columns[tax]))
            return true;
    for (std::size_t k = 0; k < recorded_reference_columns.size(); ++k)
        if (take(firm.recorded[k], recorded_reference_columns[k]))
            return true;
    return false;
}

// The twenty texts a row gives the computation: its fields as they stand
// (a rate without a cell: the base rate), and once convert() has made them,
// the texts RowComputer::texts_of() gives, without copying those that are
// their fields already (most are).
class GrammarTexts {
public:
    calc::InputViews inputs;
    calc::RateViews rates;

    // A row as wide as its header.
    GrammarTexts(const Record &row, const TableColumns &columns, const calc::RateTexts &base_rates)
        : row_(row)
        , columns_(columns)
    {
        for (std::size_t i = 0; i < calc::input_count; ++i)
            inputs[i] = row.fields[columns.inputs[i]];
        for (std::size_t r = 0; r < calc::rate_count; ++r) {
            const auto &column = columns.rates[r];
            rates[r] = column && !row.fields[*column].empty() ? row.fields[*column] : base_rates[r];
        }
    }
    // The views point into the texts made.
    GrammarTexts(const GrammarTexts &) = delete;
    GrammarTexts &operator=(const GrammarTexts &) = delete;

    void convert(DecimalSeparator separator)
    {
        // Where each text made begins in `made_`: its input or rate (the
        // rates after the inputs) and its offset.
        std::array<std::pair<std::size_t, std::size_t>, calc::input_count + calc::rate_count> made_at;
        std::size_t made_count = 0;
        const auto take = [&](std::size_t column, std::size_t index) {
            const std::string_view field = row_.fields[column];
            if (is_grammar_text(field, separator))
                return;
            made_at[made_count++] = {index, made_.size()};
            append_grammar_text(field, separator, made_);
        };
        for (std::size_t i = 0; i < calc::input_count; ++i)
            take(columns_.inputs[i], i);
        for (std::size_t r = 0; r < calc::rate_count; ++r)
            if (columns_.rates[r] && !row_.fields[*columns_.rates[r]].empty())
                take(*columns_.rates[r], calc::input_count + r);
        // The views once every text is made, as `made_` may have moved.
        for (std::size_t k = 0; k < made_count; ++k) {
            const auto [index, begin] = made_at[k];
            const std::size_t end = k + 1 < made_count ? made_at[k + 1].second : made_.size();
            const std::string_view text = std::string_view(made_).substr(begin, end - begin);
            if (index < calc::input_count)
                inputs[index] = text;
            else
                rates[index - calc::input_count] = text;
        }
    }

private:
    const Record &row_;
    const TableColumns &columns_;
    std::string made_;
};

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

const std::array<std::string, calc::result_count> &result_captions()
{
    static const std::array<std::string, calc::result_count> captions{
        "Выручка",
        "НДС с выручки",
        "Прямые затраты",
        "НДС поставщикам",
        "НДС к уплате в бюджет",
        "Выручка без НДС",
        "Налог на пользователей автодорог",
        "Налог на жилищный фонд",
        "Фонд оплаты труда",
        "Отчисления в пенсионный фонд",
        "Отчисления в ФОМС",
        "Отчисления в ФСС",
        "Отчисления в фонд занятости",
        "Взнос на нужды образовательных учреждений",
        "Подоходный налог",
        "Износ",
        "Хозяйственные расходы",
        "Налог на имущество",
        "Реклама",
        "Налог на рекламу",
        "Себестоимость",
        "Финансовый результат",
        "Налог на прибыль",
        "Чистая прибыль",
        "Сумма всех налогов",
        "Налоговое бремя, %",
        "Рентабельность, %",
    };
    return captions;
}

bool is_earlier_result(const std::vector<std::string_view> &header, std::size_t column)
{
    if (column >= header.size())
        return false;
    if (is_earlier_result(header[column]))
        return true;
    const auto &captions = result_captions();
    // The row of captions this column would be in: each place it could hold.
    for (std::size_t place = 0; place < captions.size(); ++place) {
        if (header[column] != captions[place] || column < place
            || column - place + captions.size() > header.size())
            continue;
        const std::size_t first = column - place;
        if (std::equal(captions.begin(), captions.end(), header.begin() + static_cast<std::ptrdiff_t>(first)))
            return true;
    }
    return false;
}

bool is_earlier_result(std::string_view header)
{
    const auto &results = result_headers();
    if (std::find(results.begin(), results.end(), header) != results.end())
        return true;
    for (const int number : criteria::single_period_numbers)
        if (header == criteria::criterion_column(number))
            return true;
    if (header == criteria::met_count_column || header == calc::actual_burden_name
        || header == reference_row_column)
        return true;
    for (const std::string_view indicator : {calc::comparable_burden_name, calc::contributions_burden_name,
             calc::burden_flag_name, calc::wage_flag_name, calc::loss_flag_name})
        if (header == indicator)
            return true;
    return header == error_column;
}

bool FirmColumns::any_paid() const
{
    return std::any_of(paid.begin(), paid.end(), [](const auto &column) { return column.has_value(); });
}

std::optional<DecimalSeparator> separator_named(std::string_view field)
{
    if (field == ",")
        return DecimalSeparator::Comma;
    if (field == ".")
        return DecimalSeparator::Point;
    return std::nullopt;
}

std::optional<int> period_year(std::string_view period)
{
    const std::size_t point = period.find('.');
    if (point == std::string_view::npos || point == 0 || point > 2 || period.size() != point + 5)
        return std::nullopt;
    int month = 0;
    int year = 0;
    for (std::size_t k = 0; k < period.size(); ++k) {
        if (k == point)
            continue;
        if (period[k] < '0' || period[k] > '9')
            return std::nullopt;
        (k < point ? month : year) = (k < point ? month : year) * 10 + (period[k] - '0');
    }
    if (month < 1 || month > 12 || year == 0)
        return std::nullopt;
    return year;
}

std::size_t RowResult::criteria_met() const
{
    return static_cast<std::size_t>(std::count(criteria.begin(), criteria.end(), criteria::Answer::yes));
}

std::string table_number_text(double value)
{
    char text[calc::longest_number_text];
    return std::string(text, calc::write_number(text, value, calc::Padding::None));
}

std::string RowResult::result_text(std::size_t position) const
{
    if (position < 1 || position > results.delivered)
        return {};
    return table_number_text(results.values[position - 1]);
}

// ------------------------------------------------------------------ columns --

std::optional<NamedColumn> TableColumns::named(std::size_t column) const
{
    for (std::size_t i = 0; i < calc::input_count; ++i)
        if (inputs[i] == column)
            return NamedColumn{NamedColumn::Kind::Input, i};
    for (std::size_t r = 0; r < calc::rate_count; ++r)
        if (rates[r] == column)
            return NamedColumn{NamedColumn::Kind::Rate, r};
    return std::nullopt;
}

std::string field_count_fault(std::size_t fields, std::size_t columns)
{
    return "в строке полей: " + std::to_string(fields)
        + ", а столбцов в заголовке: " + std::to_string(columns);
}

std::string misquoted_fault(std::size_t field)
{
    return "поле " + std::to_string(field) + ": после закрывающей кавычки идёт другой текст";
}

TableColumns TableColumns::of(const Record &header, const std::string &file)
{
    if (header.misquoted_field)
        throw files::FileError(file, header.line, misquoted_fault(*header.misquoted_field));
    TableColumns columns;
    columns.width = header.fields.size();
    std::array<std::optional<std::size_t>, calc::input_count> inputs{};
    std::array<std::optional<std::size_t>, calc::input_count> input_look_alikes{};
    std::vector<std::string> look_alike_warnings;
    for (std::size_t k = 0; k < header.fields.size(); ++k) {
        const std::string_view name = header.fields[k];
        if (is_earlier_result(header.fields, k))
            continue;
        columns.carried.push_back(k);
        const std::optional<NamedColumn> named = named_column(name);
        if (!named && find_firm_column(columns.firm, name, k))
            continue;
        if (!named) {
            if (const std::optional<LookAlike> like = look_alike(name)) {
                look_alike_warnings.push_back(look_alike_warning(k, name, *like));
                if (like->column && like->column->kind == NamedColumn::Kind::Input
                    && !input_look_alikes[like->column->index])
                    input_look_alikes[like->column->index] = k;
            }
            continue;
        }
        auto &place =
            named->kind == NamedColumn::Kind::Input ? inputs[named->index] : columns.rates[named->index];
        if (place)
            throw files::FileError(file, header.line, twice_message(header, *place, k, *named));
        place = k;
    }

    std::string missing;
    std::string resembling;
    std::size_t missing_count = 0;
    for (std::size_t i = 0; i < calc::input_count; ++i) {
        if (inputs[i]) {
            columns.inputs[i] = *inputs[i];
            continue;
        }
        missing += (missing.empty() ? "" : ", ") + column_title({NamedColumn::Kind::Input, i});
        ++missing_count;
        if (const auto like = input_look_alikes[i])
            resembling += "; на " + files::quoted(calc::input_symbols[i]) + " похож столбец "
                + std::to_string(*like + 1) + " " + files::quoted(header.fields[*like]) + ", но назван иначе";
    }
    if (missing_count == 1)
        throw files::FileError(
            file, header.line, "в заголовке нет обязательного столбца " + missing + resembling);
    if (missing_count > 1)
        throw files::FileError(
            file, header.line, "в заголовке нет обязательных столбцов " + missing + resembling);

    for (const std::string &warning : look_alike_warnings)
        columns.warnings.push_back(files::FileError(file, header.line, warning).what());
    return columns;
}

std::size_t TableColumns::known_names(const Record &header)
{
    return static_cast<std::size_t>(std::count_if(header.fields.begin(), header.fields.end(),
        [](std::string_view name) { return named_column(name).has_value(); }));
}

// -------------------------------------------------------------------- rates --

BaseRates BaseRates::design_defaults()
{
    BaseRates base;
    for (std::size_t r = 0; r < calc::rate_count; ++r)
        base.texts[r] = std::string(calc::rate_design_texts[r]);
    return base;
}

BaseRates BaseRates::read(files::ByteSource &source, std::optional<DecimalSeparator> separator)
{
    const std::string &file = source.name();
    CsvReader reader(source, 4096, {.input_bytes = max_rates_file_bytes});
    Record header;
    const auto rate_names = [](const Record &record) {
        return static_cast<std::size_t>(
            std::count_if(record.fields.begin(), record.fields.end(), [](std::string_view name) {
                const auto named = named_column(name);
                return named && named->kind == NamedColumn::Kind::Rate;
            }));
    };
    if (!reader.read_header(header, rate_names))
        throw files::FileError(file,
            "файл ставок пуст: нужны строка заголовка со ставками " + rates_names_list()
                + " и строка ставок");
    if (header.misquoted_field)
        throw files::FileError(file, header.line, misquoted_fault(*header.misquoted_field));

    std::array<std::optional<std::size_t>, calc::rate_count> columns{};
    for (std::size_t k = 0; k < header.fields.size(); ++k) {
        const auto named = named_column(header.fields[k]);
        if (!named || named->kind != NamedColumn::Kind::Rate)
            throw files::FileError(file, header.line,
                "столбец " + files::quoted(header.fields[k])
                    + " — не ставка: в файле ставок бывают только столбцы " + rates_names_list());
        if (columns[named->index])
            throw files::FileError(
                file, header.line, twice_message(header, *columns[named->index], k, *named));
        columns[named->index] = k;
    }

    Record row;
    bool found = false;
    while ((found = reader.next(row)) && row.blank) {
    }
    if (!found)
        throw files::FileError(file, "в файле ставок нет строки ставок после заголовка");
    if (row.misquoted_field)
        throw files::FileError(file, row.line, misquoted_fault(*row.misquoted_field));
    if (row.fields.size() != header.fields.size())
        throw files::FileError(file, row.line, field_count_fault(row.fields.size(), header.fields.size()));
    // The texts outlive the reading of the rest of the file.
    const std::vector<std::string> cells(row.fields.begin(), row.fields.end());
    const std::size_t row_line = row.line;
    Record extra;
    while (reader.next(extra)) {
        if (!extra.blank)
            throw files::FileError(file, extra.line, "в файле ставок больше одной строки ставок");
    }

    DecimalDecision decimal = separator ? DecimalDecision::given(*separator) : DecimalDecision{};
    for (std::size_t k = 0; k < cells.size() && !decimal.final(); ++k)
        if (const auto found_separator = decimal_separator_in(cells[k]))
            decimal = {*found_separator, DecimalDecision::Source::Line, row_line};

    BaseRates base = design_defaults();
    for (std::size_t r = 0; r < calc::rate_count; ++r) {
        if (!columns[r] || cells[*columns[r]].empty())
            continue;
        const std::string &cell = cells[*columns[r]];
        std::string text;
        to_grammar_text(cell, decimal.separator, text);
        try {
            calc::parse_number(text);
        } catch (const calc::InvalidNumberText &error) {
            throw files::FileError(file, row_line,
                "ставка " + files::quoted(calc::rate_captions[r]) + ": "
                    + field_refusal(std::nullopt, cell, error.position(), decimal));
        } catch (const std::exception &error) {
            throw files::FileError(
                file, row_line, "ставка " + files::quoted(calc::rate_captions[r]) + ": " + error.what());
        }
        base.texts[r] = std::move(text);
    }
    return base;
}

// --------------------------------------------------------------------- rows --

RowComputer::RowComputer(const TableColumns &columns, const TableOptions &options)
    : columns_(columns)
    , options_(options)
{
}

void RowComputer::texts_of(
    const Record &row, DecimalSeparator separator, calc::InputTexts &inputs, calc::RateTexts &rates) const
{
    // A short row has empty fields for the columns it lacks.
    const auto field = [&row](std::size_t column) {
        return column < row.fields.size() ? row.fields[column] : std::string_view();
    };
    for (std::size_t i = 0; i < calc::input_count; ++i)
        to_grammar_text(field(columns_.inputs[i]), separator, inputs[i]);
    for (std::size_t r = 0; r < calc::rate_count; ++r) {
        const auto &column = columns_.rates[r];
        if (column && !field(*column).empty())
            to_grammar_text(field(*column), separator, rates[r]);
        else
            rates[r] = options_.rates.texts[r];
    }
}

void RowComputer::compute(const Record &row, const DecimalDecision &decimal, RowResult &result) const
{
    result.line = row.line;
    result.results.delivered = 0;
    result.error.clear();
    result.indicators = {};
    result.flags = {};
    result.criteria.fill(criteria::Answer::no_data);
    result.actual_burden.reset();
    result.reference.clear();
    result.reference_year = 0;
    if (row.blank) {
        result.outcome = RowOutcome::Blank;
        return;
    }
    if (row.misquoted_field) {
        refuse(result, RowOutcome::Refused, as_sentence(misquoted_fault(*row.misquoted_field)));
        return;
    }
    if (row.fields.size() != columns_.width) {
        refuse(
            result, RowOutcome::Refused, as_sentence(field_count_fault(row.fields.size(), columns_.width)));
        return;
    }

    // The row is as wide as the header: every column is there. With the
    // decimal point, a field the computation reads as it stands is a text
    // of the grammar already (digit groups make a field no number text), so
    // the fields are converted only for a row that does not compute
    // through, which is then computed again.
    GrammarTexts texts(row, columns_, options_.rates.texts);
    bool converted = decimal.separator == DecimalSeparator::Comma;
    if (converted)
        texts.convert(decimal.separator);
    const auto compute_again = [&texts, &converted, &decimal] {
        if (converted)
            return false;
        texts.convert(decimal.separator);
        converted = true;
        return true;
    };
    result.outcome = RowOutcome::Computed;
    for (;;) {
        try {
            calc::compute(texts.inputs, texts.rates, result.results.sink());
        } catch (const calc::InvalidNumberText &error) {
            if (compute_again())
                continue;
            refuse(result, RowOutcome::Refused, refusal_text(row, error, decimal));
            return;
        } catch (const calc::ArithmeticError &error) {
            if (compute_again())
                continue;
            refuse(result, RowOutcome::Stopped, error.what());
        }
        break;
    }
    const std::string_view average_wage = texts.inputs[calc::average_wage_input];
    if (options_.indicators || options_.sector || options_.criteria)
        result.indicators = calc::indicators_of(result.results);
    if (options_.sector)
        result.flags = calc::flags_of(
            result.indicators, result.results, calc::number_value(average_wage), *options_.sector);
    if (options_.criteria)
        compute_criteria(row, decimal, calc::number_value(average_wage), result);
}

// The firm's code and region (its columns, else wholesale trade and the
// region of its ИНН) and year (its period, else the table's) choose its row
// of references; the paid taxes give the actual burden.
void RowComputer::compute_criteria(const Record &row, const DecimalDecision &decimal,
    std::optional<double> average_wage, RowResult &result) const
{
    const auto field = [&row](const std::optional<std::size_t> &column) {
        return column && *column < row.fields.size() ? row.fields[*column] : std::string_view();
    };
    const FirmColumns &firm = columns_.firm;
    const std::string_view inn = field(firm.inn);
    std::string okved(field(firm.okved));
    if (okved.empty())
        okved = default_okved;
    std::string region(field(firm.region));
    if (region.empty())
        region = region_of_inn(inn);
    // A row's own period, else (no column, or an empty cell) the table's year.
    const std::string_view period_text = field(firm.period);
    const std::optional<int> year = period_text.empty() ? options_.year : period_year(period_text);

    // Paid amounts are read as the paid taxes window reads them: with the
    // decimal separator each shows ("125 000,50" or "125000.50"), whatever
    // the table's.
    calc::PaidTaxes paid;
    for (std::size_t tax = 0; tax < calc::paid_tax_count; ++tax) {
        const std::string_view amount = field(firm.paid[tax]);
        if (!amount.empty())
            paid[tax] = number_field_value(amount, decimal_separator_in(amount).value_or(decimal.separator));
    }
    result.actual_burden = calc::actual_burden(result.results, paid);

    std::optional<SectorReferenceRow> recorded;
    std::array<std::string, recorded_reference_columns.size()> recorded_texts;
    for (std::size_t k = 0; k < recorded_texts.size(); ++k)
        recorded_texts[k] = std::string(field(firm.recorded[k]));
    if (std::any_of(recorded_texts.begin(), recorded_texts.end(),
            [](const std::string &text) { return !text.empty(); }))
        recorded = row_of(recorded_texts);
    const ResolvedReference resolved = resolve_reference(
        options_.references ? *options_.references : SectorReferenceTable{}, year, okved, region, recorded);
    const calc::SectorReference &sector = resolved.figures;
    result.reference = resolved.description;
    if (resolved.row) {
        const std::string &year_text = resolved.row->year;
        int reference_year = 0;
        const auto [end, fault] =
            std::from_chars(year_text.data(), year_text.data() + year_text.size(), reference_year);
        if (fault == std::errc() && end == year_text.data() + year_text.size())
            result.reference_year = reference_year;
    }
    if (!year && !period_text.empty() && resolved.source == ResolvedReference::Source::none)
        result.reference = "период " + files::quoted(period_text)
            + " не в виде ММ.ГГГГ: год показателей отрасли не известен";

    const criteria::FirmPeriod period{&result.results, result.indicators, result.actual_burden, average_wage,
        criteria::entrepreneur_of_inn(inn)};
    // Without averages given for the whole table, the flags are against the
    // firm's row of references.
    if (!options_.sector)
        result.flags = calc::flags_of(result.indicators, result.results, average_wage, sector);
    const criteria::SinglePeriodCriteria answered = criteria::single_period_criteria(period, sector);
    for (std::size_t k = 0; k < answered.size(); ++k)
        result.criteria[k] = answered[k].answer;
}

void RowComputer::refuse(RowResult &result, RowOutcome outcome, const std::string &message) const
{
    result.outcome = outcome;
    result.error = calc::error_box_text(message);
}

std::string RowComputer::refusal_text(
    const Record &row, const calc::InvalidNumberText &error, const DecimalDecision &decimal) const
{
    const std::size_t index = error.field_index();
    std::optional<std::size_t> column;
    if (index < calc::input_count)
        column = columns_.inputs[index];
    else if (index != calc::InvalidNumberText::no_field)
        column = columns_.rates[index - calc::input_count];
    if (!column)
        return error.what();
    return field_refusal(error.field(), row.fields[*column], error.position(), decimal);
}

} // namespace tables
