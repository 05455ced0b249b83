#include "case_register/case_register.h"

#include "calc/number_text.h"
#include "calc/utf8.h"
#include "case_register/database.h"
#include "case_register/register_error.h"
#include "case_register/register_tables.h"
#include "case_register/schema.h"
#include "cases/firm_details.h"
#include "cases/one_row_table.h"
#include "cases/table_row_case.h"
#include "files/quoted.h"
#include "tables/column_names.h"
#include "tables/table_reader.h"

#include <QCryptographicHash>
#include <QSqlQuery>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace case_register {

namespace {

// The login name of the user the program runs for.
std::string login_name()
{
    const uid_t user = ::getuid();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return "uid " + std::to_string(user);
}

std::string padded(int number, int digits)
{
    std::array<char, 16> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), number).ptr;
    std::string written(text.data(), end);
    if (static_cast<int>(written.size()) < digits)
        written.insert(0, static_cast<std::size_t>(digits) - written.size(), '0');
    return written;
}

// Now, in UTC: "2024-03-05T12:34:56Z".
std::string utc_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    return padded(parts.tm_year + 1900, 4) + "-" + padded(parts.tm_mon + 1, 2) + "-"
        + padded(parts.tm_mday, 2) + "T" + padded(parts.tm_hour, 2) + ":" + padded(parts.tm_min, 2) + ":"
        + padded(parts.tm_sec, 2) + "Z";
}

[[noreturn]] void refuse(const std::string &reason)
{
    throw RegisterError(RegisterFault::refused, reason + "; расчет в журнал не записан");
}

// Why a firm's key cannot be stored: a wrong taxpayer number, or a code of
// reason with a control character (which the database cannot key on).
std::optional<std::string> key_fault(std::string_view inn, std::string_view kpp)
{
    if (auto fault = cases::inn_fault(inn))
        return fault;
    if (std::any_of(kpp.begin(), kpp.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return "КПП " + files::quoted(kpp) + " содержит управляющий символ";
    return std::nullopt;
}

// Why a period text is not a month; nothing when it is one.
std::optional<std::string> period_fault(std::string_view text)
{
    if (text.empty())
        return std::string("не указан период (месяц расчета ММ.ГГГГ)");
    if (!Period::of(text))
        return "период " + files::quoted(text) + " — не месяц в виде ММ.ГГГГ";
    return std::nullopt;
}

// Where a layout's columns are: its names, and the places the register
// reads.
struct Layout {
    std::vector<std::string> columns;
    std::optional<std::size_t> name;
    std::array<std::optional<std::size_t>, calc::result_count> results{};

    explicit Layout(std::vector<std::string> names)
        : columns(std::move(names))
    {
        const auto &headers = tables::result_headers();
        for (std::size_t k = 0; k < columns.size(); ++k) {
            if (columns[k] == cases::name_column && !name)
                name = k;
            for (std::size_t p = 0; p < calc::result_count; ++p)
                if (columns[k] == headers[p] && !results[p])
                    results[p] = k;
        }
    }
};

// The rows of a table, one at a time: read from its file, or computed in the
// window.
struct TableRows {
    const std::vector<std::string> &header;
    const tables::TableColumns &columns;
    const tables::TableOptions &options;
    std::function<bool(tables::Record &)> next;
    std::function<tables::DecimalDecision()> decimal;
};

bool has_period_column(const std::vector<std::string> &header)
{
    const std::string period = tables::normalised_name(cases::period_column);
    return std::any_of(header.begin(), header.end(),
        [&period](const std::string &name) { return tables::normalised_name(name) == period; });
}

} // namespace

std::optional<Period> Period::of(std::string_view text)
{
    const std::optional<cases::Month> month = cases::month_of(text);
    if (!month)
        return std::nullopt;
    return Period{month->year, month->month};
}

std::string Period::text() const
{
    return padded(month, 2) + "." + padded(year, 4);
}

std::string StoredCase::result_text(std::size_t position) const
{
    if (position < 1 || position > calc::result_count)
        return {};
    return columns.text(tables::result_headers()[position - 1]);
}

std::optional<double> StoredCase::result(std::size_t position) const
{
    const std::string text = result_text(position);
    if (text.empty() || calc::first_invalid_position(text))
        return std::nullopt;
    try {
        return calc::parse_number(text);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

int FirmSummary::criteria_met() const
{
    return (criteria.losses.answer == criteria::Answer::yes ? 1 : 0)
        + (criteria.growth.answer == criteria::Answer::yes ? 1 : 0);
}

struct Register::State {
    Database database;
    std::unordered_map<std::string, long long> layout_ids;
    std::map<long long, std::shared_ptr<const Layout>> layouts;
    long long newest_layout = 0;

    State(const Location &location, std::chrono::milliseconds busy_wait)
        : database(location, busy_wait)
    {
        prepare_schema(database);
    }

    // The number of a layout of these columns, stored when it is new.
    long long layout_id(const std::vector<std::string> &columns)
    {
        const std::string json = json_texts(columns);
        const auto known = layout_ids.find(json);
        if (known != layout_ids.end())
            return known->second;
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::fromStdString(json), QCryptographicHash::Sha256).toHex());
        const char *doing = "запись столбцов расчета";
        QSqlQuery find = database.prepare("SELECT id FROM case_layouts WHERE digest = ?", doing);
        database.run(find, {digest}, doing);
        if (!find.next()) {
            find.finish();
            QSqlQuery insert = database.prepare(
                "INSERT INTO case_layouts (digest, columns) VALUES (?, ?) ON CONFLICT (digest) DO NOTHING",
                doing);
            database.run(insert, {digest, qt_text(json)}, doing);
            database.run(find, {digest}, doing);
            if (!find.next())
                damaged("столбцы расчета");
        }
        const long long id = find.value(0).toLongLong();
        layout_ids.emplace(json, id);
        return id;
    }

    // Reads the layouts stored since the last look, so that the rows of a
    // statement that reads cases find theirs without another statement:
    // PostgreSQL hands a statement's rows over as they come, and another
    // statement on the connection meanwhile would lose them.
    void refresh_layouts()
    {
        const char *doing = "чтение столбцов расчетов";
        QSqlQuery query =
            database.prepare("SELECT id, columns FROM case_layouts WHERE id > ? ORDER BY id", doing);
        database.run(query, {newest_layout}, doing);
        while (query.next()) {
            const long long id = query.value(0).toLongLong();
            std::optional<std::vector<std::string>> columns = texts_of_json(utf8_of(query.value(1)));
            if (!columns)
                damaged("столбцы расчета № " + std::to_string(id));
            layouts.emplace(id, std::make_shared<const Layout>(std::move(*columns)));
            newest_layout = std::max(newest_layout, id);
        }
    }

    std::shared_ptr<const Layout> layout(long long id) const
    {
        const auto known = layouts.find(id);
        if (known == layouts.end())
            damaged("столбцы расчета № " + std::to_string(id));
        return known->second;
    }

    [[noreturn]] void damaged(const std::string &what) const
    {
        throw RegisterError(RegisterFault::failure,
            "журнал расчетов " + files::quoted(database.location().address) + " поврежден: не читаются "
                + what);
    }

    // Computes and stores the rows of a table (import_table, import_computed).
    void import(const TableRows &rows, const std::optional<std::string> &period,
        const std::function<bool(std::size_t)> &rows_done, ImportSummary &summary);

    // A stored row's fields under its layout's columns.
    CaseColumns columns_of_row(long long layout_number, const QVariant &fields)
    {
        const std::shared_ptr<const Layout> columns = layout(layout_number);
        std::optional<std::vector<std::string>> texts = texts_of_json(utf8_of(fields));
        if (!texts || texts->size() != columns->columns.size())
            damaged("поля расчета");
        return {columns->columns, std::move(*texts)};
    }

    // A case read with stored_case_columns, without its revision numbers.
    StoredCase stored_case_of(const QSqlQuery &query)
    {
        StoredCase stored;
        stored.inn = utf8_of(query.value(1));
        stored.kpp = utf8_of(query.value(2));
        stored.period = Period::of_key(query.value(3).toInt());
        stored.saved_by = utf8_of(query.value(4));
        stored.saved_at = utf8_of(query.value(5));
        stored.columns = columns_of_row(query.value(6).toLongLong(), query.value(7));
        return stored;
    }
};

// Stores rows of cases in one transaction, a batch of rows a statement.
class CaseWriter {
public:
    CaseWriter(Database &database, std::string doing)
        : database_(database)
        , doing_(std::move(doing))
        , saved_by_(login_name())
        , saved_at_(utc_now())
    {
    }

    void store(const std::string &inn, const std::string &kpp, Period period, long long layout,
        const std::vector<std::string> &fields, const std::string &name)
    {
        pending_.push_back({qt_text(inn), qt_text(kpp), period.key(), layout, qt_text(json_texts(fields))});
        if (pending_.size() == batch_rows)
            flush();
        // The list of firms keeps a name for the search: no NUL, which the
        // database takes as the end of a text.
        std::string listed = name;
        std::erase(listed, '\0');
        auto [firm, made] = firms_.try_emplace({inn, kpp}, period, listed);
        if (!made && firm->second.first <= period)
            firm->second = {period, std::move(listed)};
    }

    // Stores the rows that wait, then the firms under the names of their
    // latest periods: in the order of their keys, so that two transactions
    // lock them alike.
    void finish()
    {
        flush();
        std::optional<QSqlQuery> full_batch;
        auto firm = firms_.begin();
        for (std::size_t left = firms_.size(); left > 0;) {
            const std::size_t count = std::min(batch_rows, left);
            std::optional<QSqlQuery> last_batch;
            std::optional<QSqlQuery> &upsert = count == batch_rows ? full_batch : last_batch;
            if (!upsert) {
                std::string sql = "INSERT INTO firms (inn, kpp, name, name_key, last_period) VALUES ";
                for (std::size_t k = 0; k < count; ++k)
                    sql += k == 0 ? "(?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?)";
                sql += " ON CONFLICT (inn, kpp) DO UPDATE SET name = excluded.name,"
                       " name_key = excluded.name_key, last_period = excluded.last_period"
                       " WHERE excluded.last_period >= firms.last_period";
                upsert = database_.prepare(sql, doing_);
            }
            int place = 0;
            for (std::size_t k = 0; k < count; ++k, ++firm) {
                const auto &[key, latest] = *firm;
                for (const QVariant &value : {QVariant(qt_text(key.first)), QVariant(qt_text(key.second)),
                         QVariant(qt_text(latest.second)), QVariant(qt_text(name_key(latest.second))),
                         QVariant(latest.first.key())})
                    upsert->bindValue(place++, value);
            }
            database_.run(*upsert, {}, doing_);
            left -= count;
        }
    }

    const std::string &saved_by() const { return saved_by_; }
    const std::string &saved_at() const { return saved_at_; }

private:
    static constexpr std::size_t batch_rows = 200;

    struct Row {
        QVariant inn, kpp, period, layout, fields;
    };

    void flush()
    {
        if (pending_.empty())
            return;
        std::optional<QSqlQuery> &insert = pending_.size() == batch_rows ? full_batch_ : last_batch_;
        if (!insert) {
            std::string sql =
                "INSERT INTO cases (inn, kpp, period, saved_by, saved_at, layout, fields) VALUES ";
            for (std::size_t k = 0; k < pending_.size(); ++k)
                sql += k == 0 ? "(?, ?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?, ?)";
            insert = database_.prepare(sql, doing_);
        }
        const QVariant saved_by = qt_text(saved_by_);
        const QVariant saved_at = qt_text(saved_at_);
        int place = 0;
        for (const Row &row : pending_)
            for (const QVariant *value :
                {&row.inn, &row.kpp, &row.period, &saved_by, &saved_at, &row.layout, &row.fields})
                insert->bindValue(place++, *value);
        database_.run(*insert, {}, doing_);
        pending_.clear();
        last_batch_.reset();
    }

    Database &database_;
    std::string doing_;
    std::string saved_by_;
    std::string saved_at_;
    std::vector<Row> pending_;
    std::optional<QSqlQuery> full_batch_;
    std::optional<QSqlQuery> last_batch_;
    std::map<std::pair<std::string, std::string>, std::pair<Period, std::string>> firms_;
};

Register::Register(const Location &location, std::chrono::milliseconds busy_wait)
    : state_(std::make_unique<State>(location, busy_wait))
{
}

Register::~Register() = default;

const Location &Register::location() const
{
    return state_->database.location();
}

SaveReceipt Register::save(const cases::Case &kept)
{
    if (const auto fault = key_fault(kept.details.inn, kept.details.kpp))
        refuse(*fault);
    if (const auto fault = period_fault(kept.details.period))
        refuse(*fault);
    return save(columns_of(kept));
}

SaveReceipt Register::save(const CaseColumns &columns)
{
    const std::string inn = columns.text(cases::inn_column);
    const std::string kpp = columns.text(cases::kpp_column);
    if (const auto fault = key_fault(inn, kpp))
        refuse(*fault);
    const std::string period_text = columns.text(cases::period_column);
    if (const auto fault = period_fault(period_text))
        refuse(*fault);
    for (const std::vector<std::string> *texts : {&columns.header, &columns.row})
        for (const std::string &text : *texts)
            if (!calc::utf8::is_valid(text))
                refuse("текст расчета не в кодировке UTF-8");
    if (columns.header.size() != columns.row.size())
        refuse("в строке расчета полей не столько, сколько столбцов");
    const Period period = *Period::of(period_text);

    const char *doing = "запись расчета";
    Database &database = state_->database;
    const long long layout = state_->layout_id(columns.header);
    Transaction transaction(database, Transaction::Kind::writing, doing);
    CaseWriter writer(database, doing);
    writer.store(inn, kpp, period, layout, columns.row, columns.text(cases::name_column));
    writer.finish();
    QSqlQuery count =
        database.prepare("SELECT count(*) FROM cases WHERE inn = ? AND kpp = ? AND period = ?", doing);
    database.run(count, {qt_text(inn), qt_text(kpp), period.key()}, doing);
    const int revision = count.next() ? count.value(0).toInt() : 0;
    count.finish();
    transaction.commit();
    return {inn, kpp, period, revision, writer.saved_by(), writer.saved_at()};
}

void Register::State::import(const TableRows &rows, const std::optional<std::string> &period_option,
    const std::function<bool(std::size_t)> &rows_done, ImportSummary &summary)
{
    const std::string not_stored = "; таблица в журнал не записана";
    std::optional<Period> given;
    if (period_option) {
        if (const auto fault = period_fault(*period_option))
            throw RegisterError(RegisterFault::refused, *fault + not_stored);
        given = Period::of(*period_option);
    } else if (!has_period_column(rows.header)) {
        throw RegisterError(RegisterFault::refused,
            "в таблице нет столбца «" + std::string(cases::period_column) + "», а период всех строк не задан"
                + not_stored);
    }
    const cases::TableCaseColumns case_columns(rows.header);
    const tables::RowComputer computer(rows.columns, rows.options);

    // The columns of the table that the case file has not: kept beside the
    // case's own, by their names in the table. The columns of earlier
    // results are computed anew, and those that only the register's own
    // tables show are left out, so that a history imported again gives the
    // same cases.
    const CaseRows case_rows;
    const std::vector<std::string> &case_header = case_rows.header();
    std::set<std::string> case_names;
    for (const std::string &name : case_header)
        case_names.insert(tables::normalised_name(name));
    for (const std::string &name : register_columns())
        case_names.insert(tables::normalised_name(name));
    std::vector<std::size_t> extras;
    for (std::size_t k = 0; k < rows.header.size(); ++k)
        if (!rows.columns.named(k) && !tables::is_earlier_result(rows.header[k])
            && k != case_columns.name_column()
            && !case_names.contains(tables::normalised_name(rows.header[k])))
            extras.push_back(k);
    const auto with_extras = [&rows, &extras](std::vector<std::string> header) {
        for (const std::size_t k : extras)
            header.push_back(rows.header[k]);
        return header;
    };
    // Stored before the transaction, so that no other writer waits for it.
    const long long table_layout = layout_id(with_extras(case_header));

    const char *doing = "запись таблицы";
    Transaction transaction(database, Transaction::Kind::writing, doing);
    CaseWriter writer(database, doing);
    tables::Record row;
    tables::RowResult result;
    std::size_t count = 0;
    while (rows.next(row)) {
        if (row.blank)
            continue;
        ++count;
        const tables::DecimalDecision decimal = rows.decimal();
        // A row that kalventa-batch refuses before computing it (a quote out
        // of place, more or fewer fields than columns) is not a firm's case.
        std::optional<std::string> refusal;
        if (row.misquoted_field || row.fields.size() != rows.columns.width) {
            computer.compute(row, decimal, result);
            refusal = result.error;
        }
        cases::Case kept;
        if (!refusal) {
            kept = case_columns.case_of(row, computer, decimal.separator);
            if (given)
                kept.details.period = given->text();
            refusal = key_fault(kept.details.inn, kept.details.kpp);
        }
        if (!refusal)
            refusal = period_fault(kept.details.period);
        // A table's period is stored as ММ.ГГГГ, however the table writes it.
        if (!refusal)
            kept.details.period = Period::of(kept.details.period)->text();
        if (refusal) {
            summary.refused.push_back({row.line, *refusal});
        } else {
            CaseColumns columns = case_rows.of(kept);
            const long long layout =
                columns.header == case_header ? table_layout : layout_id(with_extras(columns.header));
            for (const std::size_t k : extras)
                columns.row.emplace_back(k < row.fields.size() ? row.fields[k] : std::string_view());
            if (!columns.text(tables::error_column).empty())
                ++summary.failed;
            writer.store(kept.details.inn, kept.details.kpp, *Period::of(kept.details.period), layout,
                columns.row, kept.details.name);
            ++summary.stored;
        }
        if (rows_done && !rows_done(count))
            throw ImportCancelled();
    }
    writer.finish();
    transaction.commit();
}

ImportSummary Register::import_table(files::ByteSource &source, const ImportOptions &options)
{
    tables::TableReader reader(source, options.table);
    ImportSummary summary;
    summary.warnings = reader.warnings();
    const TableRows rows{reader.header(), reader.columns(), options.table,
        [&reader](tables::Record &row) { return reader.next(row); }, [&reader] { return reader.decimal(); }};
    state_->import(rows, options.period, options.rows_done, summary);
    return summary;
}

ImportSummary Register::import_computed(const tables::ComputedTable &table,
    const std::optional<std::string> &period, const std::function<bool(std::size_t rows)> &rows_done)
{
    ImportSummary summary;
    summary.warnings = table.warnings();
    std::size_t index = 0;
    const TableRows rows{table.header(), table.columns(), table.options(),
        [&table, &index](tables::Record &row) {
            if (index >= table.size())
                return false;
            table.row(index, row);
            // A row is named by its line in the table's file, as the table
            // window heads it.
            row.line = table.result(index++).line;
            return true;
        },
        [&table] { return table.decimal(); }};
    state_->import(rows, period, rows_done, summary);
    return summary;
}

namespace {

// The columns a history row is read with: the row's number and key, the
// saver and the time, the layout and the fields.
constexpr const char *stored_case_columns =
    "c.id, c.inn, c.kpp, c.period, c.saved_by, c.saved_at, c.layout, c.fields";

} // namespace

std::vector<StoredCase> Register::history(std::string_view inn)
{
    const char *doing = "чтение истории фирмы";
    Database &database = state_->database;
    Transaction reading(database, Transaction::Kind::reading, doing);
    state_->refresh_layouts();
    QSqlQuery query = database.prepare(std::string("SELECT ") + stored_case_columns
            + ", (SELECT count(*) FROM cases r WHERE r.inn = c.inn AND r.kpp = c.kpp AND r.period = c.period)"
              " FROM cases c WHERE c.inn = ? AND NOT EXISTS (SELECT 1 FROM cases n"
              " WHERE n.inn = c.inn AND n.kpp = c.kpp AND n.period = c.period AND n.id > c.id)"
              " ORDER BY c.period, c.kpp",
        doing);
    database.run(query, {qt_text(inn)}, doing);
    std::vector<StoredCase> history;
    while (query.next()) {
        StoredCase stored = state_->stored_case_of(query);
        stored.revisions = query.value(8).toInt();
        stored.revision = stored.revisions;
        history.push_back(std::move(stored));
    }
    query.finish();
    reading.commit();
    return history;
}

std::vector<StoredCase> Register::revisions(std::string_view inn, std::string_view kpp, Period period)
{
    const char *doing = "чтение сохранений расчета";
    Database &database = state_->database;
    Transaction reading(database, Transaction::Kind::reading, doing);
    state_->refresh_layouts();
    QSqlQuery query = database.prepare(std::string("SELECT ") + stored_case_columns
            + " FROM cases c WHERE c.inn = ? AND c.kpp = ? AND c.period = ? ORDER BY c.id",
        doing);
    database.run(query, {qt_text(inn), qt_text(kpp), period.key()}, doing);
    std::vector<StoredCase> revisions;
    while (query.next()) {
        StoredCase stored = state_->stored_case_of(query);
        stored.revision = static_cast<int>(revisions.size()) + 1;
        revisions.push_back(std::move(stored));
    }
    query.finish();
    reading.commit();
    for (StoredCase &stored : revisions)
        stored.revisions = static_cast<int>(revisions.size());
    return revisions;
}

std::vector<FirmEntry> Register::search(std::string_view text, std::size_t limit)
{
    const std::string key = name_key(text);
    if (key.empty() || limit == 0)
        return {};
    std::string pattern;
    for (const char c : key) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    const bool digits = key.find_first_not_of("0123456789") == std::string::npos;
    const char *doing = "поиск фирмы";
    Database &database = state_->database;
    QSqlQuery query = database.prepare("SELECT inn, kpp, name, last_period FROM firms"
                                       " WHERE name_key LIKE ? ESCAPE '\\' OR inn LIKE ? ESCAPE '\\'"
                                       " ORDER BY name_key, inn, kpp LIMIT ?",
        doing);
    database.run(query,
        {qt_text("%" + pattern + "%"), qt_text(digits ? pattern + "%" : std::string("-")),
            static_cast<qlonglong>(std::min<std::size_t>(limit, 1000000))},
        doing);
    std::vector<FirmEntry> found;
    while (query.next())
        found.push_back({utf8_of(query.value(0)), utf8_of(query.value(1)), utf8_of(query.value(2)),
            Period::of_key(query.value(3).toInt())});
    return found;
}

void Register::for_each_firm(const std::function<void(const FirmSummary &)> &each)
{
    const char *doing = "чтение списка фирм";
    Database &database = state_->database;
    Transaction reading(database, Transaction::Kind::reading, doing);
    state_->refresh_layouts();
    QSqlQuery query =
        database.prepare("SELECT c.inn, c.period, c.layout, c.fields FROM cases c"
                         " WHERE NOT EXISTS (SELECT 1 FROM cases n"
                         " WHERE n.inn = c.inn AND n.kpp = c.kpp AND n.period = c.period AND n.id > c.id)"
                         " ORDER BY c.inn, c.period, c.id",
            doing);
    database.run(query, {}, doing);
    FirmSummary firm;
    std::vector<criteria::MonthFigures> months;
    const auto finish = [&firm, &months, &each] {
        if (firm.inn.empty())
            return;
        firm.criteria = criteria::period_criteria(months);
        each(firm);
    };
    const auto text = [](const Layout &layout, const std::vector<std::string> &fields, std::size_t position) {
        const std::optional<std::size_t> column = layout.results[position - 1];
        return column ? fields[*column] : std::string();
    };
    while (query.next()) {
        const std::string inn = utf8_of(query.value(0));
        const Period period = Period::of_key(query.value(1).toInt());
        if (inn != firm.inn) {
            finish();
            firm = FirmSummary{};
            firm.inn = inn;
            months.clear();
        }
        const std::shared_ptr<const Layout> layout = state_->layout(query.value(2).toLongLong());
        const std::optional<std::vector<std::string>> fields = texts_of_json(utf8_of(query.value(3)));
        if (!fields || fields->size() != layout->columns.size())
            state_->damaged("поля расчета");
        if (firm.periods == 0 || firm.last_period != period) {
            ++firm.periods;
            firm.latest.clear();
        }
        firm.last_period = period;
        firm.latest.push_back({layout->columns, *fields});
        firm.name = layout->name ? (*fields)[*layout->name] : std::string();
        months.push_back({period.year, period.month, text(*layout, *fields, criteria::vat_charged_position),
            text(*layout, *fields, criteria::vat_deductions_position),
            text(*layout, *fields, criteria::revenue_without_vat_position),
            text(*layout, *fields, criteria::expenses_position),
            text(*layout, *fields, criteria::financial_result_position)});
    }
    finish();
    query.finish();
    reading.commit();
}

std::vector<FirmSummary> Register::firms()
{
    std::vector<FirmSummary> firms;
    for_each_firm([&firms](const FirmSummary &firm) { firms.push_back(firm); });
    return firms;
}

std::vector<criteria::MonthFigures> month_figures(const std::vector<StoredCase> &history)
{
    std::vector<criteria::MonthFigures> months;
    months.reserve(history.size());
    for (const StoredCase &stored : history)
        months.push_back(
            {stored.period.year, stored.period.month, stored.result_text(criteria::vat_charged_position),
                stored.result_text(criteria::vat_deductions_position),
                stored.result_text(criteria::revenue_without_vat_position),
                stored.result_text(criteria::expenses_position),
                stored.result_text(criteria::financial_result_position)});
    return months;
}

criteria::PeriodCriteria criteria_of(const std::vector<StoredCase> &history)
{
    return criteria::period_criteria(month_figures(history));
}

std::vector<criteria::PeriodCriteria> criteria_by_period(const std::vector<StoredCase> &history)
{
    const std::vector<criteria::MonthFigures> months = month_figures(history);
    std::vector<criteria::PeriodCriteria> by_period(history.size());
    for (std::size_t k = 0; k < history.size(); ++k) {
        // The same period of several codes of reason shares its criteria.
        if (k > 0 && history[k].period == history[k - 1].period) {
            continue;
        }
        std::size_t end = k;
        while (end < history.size() && history[end].period == history[k].period)
            ++end;
        const criteria::PeriodCriteria at = criteria::period_criteria(std::vector<criteria::MonthFigures>(
            months.begin(), months.begin() + static_cast<std::ptrdiff_t>(end)));
        for (std::size_t same = k; same < end; ++same)
            by_period[same] = at;
    }
    return by_period;
}

FirmSummary summary_of(const std::vector<StoredCase> &history)
{
    FirmSummary firm;
    if (history.empty())
        return firm;
    firm.inn = history.front().inn;
    for (const StoredCase &stored : history) {
        if (firm.periods == 0 || firm.last_period != stored.period) {
            ++firm.periods;
            firm.latest.clear();
        }
        firm.last_period = stored.period;
        firm.latest.push_back(stored.columns);
    }
    // The history keeps a period's codes of reason in their order, not in the
    // order they were saved: the name is that of the latest period's last
    // save, as for_each_firm takes it.
    const auto last_saved =
        std::max_element(history.begin(), history.end(), [](const StoredCase &a, const StoredCase &b) {
            return std::tie(a.period, a.saved_at) < std::tie(b.period, b.saved_at);
        });
    firm.name = last_saved->name();
    firm.criteria = criteria_of(history);
    return firm;
}

criteria::PeriodCriteria criteria_with(const std::vector<StoredCase> &history, const cases::Case &kept)
{
    const std::optional<Period> period = Period::of(kept.details.period);
    std::vector<StoredCase> months;
    months.reserve(history.size() + 1);
    for (const StoredCase &stored : history)
        if (!period || stored.period != *period || stored.kpp != kept.details.kpp)
            months.push_back(stored);
    if (period) {
        StoredCase own;
        own.inn = kept.details.inn;
        own.kpp = kept.details.kpp;
        own.period = *period;
        own.columns = columns_of(kept);
        months.push_back(std::move(own));
    }
    return criteria_of(months);
}

} // namespace case_register
