#include "case_fixtures.h"
#include "register_places.h"

#include "case_register/case_columns.h"
#include "case_register/case_register.h"
#include "case_register/location.h"
#include "case_register/register_error.h"
#include "case_register/register_tables.h"
#include "cases/case_file.h"
#include "cases/one_row_table.h"
#include "files/byte_streams.h"
#include "tables/computed_table.h"
#include "tables/table.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

Q_DECLARE_METATYPE(cases::Case)

namespace {

using case_register::CaseColumns;
using case_register::Period;
using case_register::Register;
using case_register::RegisterError;
using case_register::RegisterFault;
using case_register::StoredCase;

std::string text(const QString &string)
{
    return string.toStdString();
}

QString login_name()
{
    const passwd *entry = ::getpwuid(::getuid());
    return entry ? QString::fromUtf8(entry->pw_name) : QString();
}

// The columns of a case as its case file on disk holds them, written with
// the point as the register keeps them.
CaseColumns case_file_columns(const cases::Case &kept, const QTemporaryDir &folder)
{
    const std::string path = text(folder.filePath(QStringLiteral("case.csv")));
    cases::write_case(path, kept, cases::CaseNumbers::with_point);
    cases::OneRowTable table = cases::read_one_row_table(path, tables::TableColumns::known_names, "строки");
    return {table.header, table.row};
}

cases::Case case_file_case(const cases::Case &kept, const QTemporaryDir &folder)
{
    const std::string path = text(folder.filePath(QStringLiteral("case.csv")));
    cases::write_case(path, kept);
    return cases::read_case(path);
}

// Where two lists of columns first differ, for a failure's message.
QByteArray difference(const CaseColumns &found, const CaseColumns &expected)
{
    if (found.header.size() != expected.header.size() || found.row.size() != expected.row.size())
        return "columns: " + QByteArray::number(found.header.size()) + " instead of "
            + QByteArray::number(expected.header.size());
    for (std::size_t k = 0; k < expected.header.size(); ++k)
        if (found.header[k] != expected.header[k] || found.row[k] != expected.row[k])
            return QByteArray::fromStdString("column " + std::to_string(k) + ": «" + found.header[k] + "» = «"
                + found.row[k] + "» instead of «" + expected.header[k] + "» = «" + expected.row[k] + "»");
    return "equal";
}

cases::Case firm(const std::string &name, const std::string &inn, const std::string &period,
    const std::string &revenue = "1000000", const std::string &kpp = "773601001")
{
    cases::Case kept = firm_case();
    kept.details = {name, inn, kpp, period, "Петрова А. В.", "", ""};
    kept.inputs[0] = revenue;
    return kept;
}

// The message of what a step throws; empty when it throws nothing.
template <typename Step> std::optional<RegisterError> fault_of(const Step &step)
{
    try {
        step();
    } catch (const RegisterError &error) {
        return error;
    }
    return std::nullopt;
}

QByteArray utf8(const char *text)
{
    return QByteArray(text);
}

// The rows of a CSV table in UTF-8 with ";", read with the program's reader.
std::vector<std::vector<std::string>> csv_rows(const QByteArray &bytes)
{
    files::MemorySource source("out.csv", bytes.toStdString());
    tables::CsvReader reader(source);
    tables::Record record;
    std::vector<std::vector<std::string>> rows;
    reader.read_header(record, [](const tables::Record &header) { return header.fields.size(); });
    do {
        rows.emplace_back(record.fields.begin(), record.fields.end());
    } while (reader.next(record));
    return rows;
}

// A table of firms as a spreadsheet saves it: ";" between fields, numbers
// with the decimal comma and digit groups, the firm's name under "Фирма", a
// column the case file has not ("Регион"), and the columns of an earlier
// run's results, which are computed anew.
const QByteArray firms_table =
    utf8("Фирма;ИНН;КПП;Регион;S;pz;n;w;K;y3;y4;ст.13;1 S;Ошибка\r\n"
         "ООО «Ромашка»;7707083893;773601001;77;1 000 000,50;80;8;3000;200000;10000;8000;;"
         "999;старое\r\n"
         "\"Фирма; с точкой с запятой\";7736050003;773601001;50;2 500 000;75;20;45000,5;"
         "900000;25000;0;20;;\r\n"
         "ИП Иванов;500100732259;;77;0;80;1;3000;0;0;0;;;\r\n"
         "АО Вектор;7706107510;770601001;78;12345678,9;91,5;150;61000;8000000;150000;"
         "5000;;;\r\n");

// A valid taxpayer number of an organisation, the n-th of a series.
std::string organisation_inn(int n)
{
    std::string digits = std::to_string(771000000 + n);
    return digits + std::to_string(*cases::inn_check_digit(digits));
}

// A table of `count` firms for one period, each row a firm of its own.
QByteArray many_firms(int count, const char *period)
{
    QByteArray table = "Наименование;ИНН;Период;S;pz;n;w;K;y3;y4\n";
    for (int n = 0; n < count; ++n)
        table += "Фирма " + QByteArray::number(n) + ";" + QByteArray::fromStdString(organisation_inn(n)) + ";"
            + period + ";" + QByteArray::number(1000000 + n) + ";80;8;3000;200000;10000;8000\n";
    return table;
}

QString batch_binary()
{
    return QStringLiteral(KALVENTA_BATCH_BINARY);
}

} // namespace

class CaseRegisterTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void addresses_data();
    void addresses();
    void addresses_refused_data();
    void addresses_refused();
    void default_register_follows_the_environment();
    void json_texts_round_trip_data();
    void json_texts_round_trip();
    void json_of_other_writers_read_data();
    void json_of_other_writers_read();
    void table_rows_are_the_case_file_rows_data();
    void table_rows_are_the_case_file_rows();

    void case_round_trips_every_text_data();
    void case_round_trips_every_text();
    void columns_the_case_file_gains_are_kept_data();
    void columns_the_case_file_gains_are_kept();
    void later_saves_are_revisions_data();
    void later_saves_are_revisions();
    void cases_without_valid_inn_or_period_refused_data();
    void cases_without_valid_inn_or_period_refused();
    void import_stores_a_table_as_one_period_data();
    void import_stores_a_table_as_one_period();
    void import_takes_each_row_period_data();
    void import_takes_each_row_period();
    void table_computed_in_the_window_stored_alike_data();
    void table_computed_in_the_window_stored_alike();
    void import_reports_rows_it_does_not_store_data();
    void import_reports_rows_it_does_not_store();
    void failed_import_stores_nothing_data();
    void failed_import_stores_nothing();
    void two_writers_at_once_lose_nothing_data();
    void two_writers_at_once_lose_nothing();
    void search_by_inn_or_name_data();
    void search_by_inn_or_name();
    void firms_sum_up_each_firm_data();
    void firms_sum_up_each_firm();
    void migration_from_the_first_schema_data();
    void migration_from_the_first_schema();
    void register_newer_than_the_program_refused_data();
    void register_newer_than_the_program_refused();

    void register_file_and_folder_are_private();
    void busy_register_reported();
    void foreign_files_refused_data();
    void foreign_files_refused();

private:
    static void add_backend_column();
    QTemporaryDir scratch_;
};

void CaseRegisterTest::initTestCase()
{
    QVERIFY(scratch_.isValid());
    QVERIFY2(!private_postgres_folder().isEmpty(),
        "no private PostgreSQL server: run this test through ctest, whose fixture starts it");
}

void CaseRegisterTest::add_backend_column()
{
    QTest::addColumn<QString>("backend");
}

// ------------------------------------------------------------ addresses --

void CaseRegisterTest::addresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("postgresql");
    QTest::addColumn<QStringList>("parts"); // path or host, port, database, user
    QTest::addColumn<QStringList>("parameters"); // key=value

    QTest::newRow("SQLite file") << "/home/inspector/register.sqlite" << false
                                 << QStringList{"/home/inspector/register.sqlite"} << QStringList{};
    QTest::newRow("SQLite file, relative")
        << "register.sqlite" << false << QStringList{"register.sqlite"} << QStringList{};
    QTest::newRow("local server's socket")
        << "postgresql:///kalventa" << true << QStringList{"", "", "kalventa", ""} << QStringList{};
    QTest::newRow("socket in a folder")
        << "postgresql://inspector@/register?host=/run/postgresql" << true
        << QStringList{"/run/postgresql", "", "register", "inspector"} << QStringList{};
    QTest::newRow("server, port, TLS")
        << "postgres://inspector@db.example.org:5433/register?sslmode=verify-full" << true
        << QStringList{"db.example.org", "5433", "register", "inspector"}
        << QStringList{"sslmode=verify-full"};
    QTest::newRow("IPv6 address") << "postgresql://[::1]:5432/reg" << true
                                  << QStringList{"::1", "5432", "reg", ""} << QStringList{};
    QTest::newRow("escaped parts") << "postgresql://%D0%B8%D0%BD@/d%20b?application_name=a%26b" << true
                                   << QStringList{"", "", "d b", "ин"} << QStringList{"application_name=a&b"};
    QTest::newRow("user and database as parameters")
        << "postgresql://?dbname=reg&user=me&port=6000&host=/tmp/pg" << true
        << QStringList{"/tmp/pg", "6000", "reg", "me"} << QStringList{};
}

void CaseRegisterTest::addresses()
{
    QFETCH(QString, address);
    QFETCH(bool, postgresql);
    QFETCH(QStringList, parts);
    QFETCH(QStringList, parameters);

    const case_register::Location location = case_register::Location::of(text(address));
    QCOMPARE(location.kind == case_register::Location::Kind::postgresql, postgresql);
    QCOMPARE(location.address, text(address));
    if (!postgresql) {
        QCOMPARE(location.path, text(parts[0]));
        return;
    }
    QCOMPARE(location.host, text(parts[0]));
    QCOMPARE(location.port, text(parts[1]));
    QCOMPARE(location.database, text(parts[2]));
    QCOMPARE(location.user, text(parts[3]));
    QStringList found;
    for (const auto &[key, value] : location.parameters)
        found << QString::fromStdString(key + "=" + value);
    QCOMPARE(found, parameters);
}

void CaseRegisterTest::addresses_refused_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");

    const QString password = "пароль в адресе не принимается";
    QTest::newRow("password after the user") << "postgresql://inspector:Secret42@db/register" << password;
    QTest::newRow("empty password") << "postgresql://inspector:@db/register" << password;
    QTest::newRow("password as a parameter")
        << "postgresql://inspector@db/register?password=Secret42" << password;
    QTest::newRow("another database") << "mysql://db/register"
                                      << "адрес вида «mysql://» не поддерживается";
    QTest::newRow("empty address") << ""
                                   << "пустой адрес";
    QTest::newRow("port of letters") << "postgresql://db:abc/register"
                                     << "порт «abc» — не число";
    QTest::newRow("parameter without a value") << "postgresql://db/register?sslmode"
                                               << "без значения";
    QTest::newRow("several servers") << "postgresql://a,b/register"
                                     << "несколько";
    QTest::newRow("broken escape") << "postgresql://db/reg%2"
                                   << "две шестнадцатеричные цифры";
}

// An address the register cannot use is refused, and a password never
// shows in the message.
void CaseRegisterTest::addresses_refused()
{
    QFETCH(QString, address);
    QFETCH(QString, message);

    const std::optional<RegisterError> fault = fault_of([&] { case_register::Location::of(text(address)); });
    QVERIFY(fault);
    QCOMPARE(fault->fault(), RegisterFault::address);
    const QString what = QString::fromUtf8(fault->what());
    QVERIFY2(what.contains(message), qPrintable(what));
    QVERIFY2(!what.contains("Secret42"), qPrintable(what));
}

void CaseRegisterTest::default_register_follows_the_environment()
{
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    const QByteArray home = qgetenv("HOME");
    const QByteArray chosen = qgetenv("KALVENTA_REGISTER");
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_DATA_HOME", data);
        qputenv("HOME", home);
        qputenv("KALVENTA_REGISTER", chosen);
    });
    qputenv("HOME", "/home/inspector");
    qunsetenv("KALVENTA_REGISTER");
    qputenv("XDG_DATA_HOME", "/srv/data");
    QCOMPARE(case_register::default_register_file(), std::string("/srv/data/kalventa/register.sqlite"));
    // A relative folder is no folder of the XDG rules.
    qputenv("XDG_DATA_HOME", "relative/data");
    QCOMPARE(case_register::default_register_file(),
        std::string("/home/inspector/.local/share/kalventa/register.sqlite"));
    qunsetenv("XDG_DATA_HOME");
    QCOMPARE(case_register::Location::chosen(std::nullopt).path,
        std::string("/home/inspector/.local/share/kalventa/register.sqlite"));
    // The variable, then the given address, come first.
    qputenv("KALVENTA_REGISTER", "postgresql:///kalventa");
    QCOMPARE(case_register::Location::chosen(std::nullopt).database, std::string("kalventa"));
    QCOMPARE(case_register::Location::chosen(std::string()).database, std::string("kalventa"));
    QCOMPARE(
        case_register::Location::chosen(std::string("/tmp/r.sqlite")).path, std::string("/tmp/r.sqlite"));
}

// ----------------------------------------------------------------- JSON --

void CaseRegisterTest::json_texts_round_trip_data()
{
    QTest::addColumn<QStringList>("texts");

    QString controls;
    for (char16_t c = 0; c < 0x20; ++c)
        controls += QChar(c);
    QTest::newRow("none") << QStringList{};
    QTest::newRow("one empty text") << QStringList{""};
    QTest::newRow("quotes and backslashes") << QStringList{"\"", "\\", "\\\"", "a\\u0041"};
    QTest::newRow("every control character") << QStringList{controls, QString(QChar(0x7F))};
    QTest::newRow("Russian, beyond the basic plane, line separators")
        << QStringList{"Ёлки «палки»", "🙂", QString(QChar(0x2028)) + QChar(0x2029)};
    QTest::newRow("text that is JSON itself") << QStringList{"[\"a\",\"b\"]", "]", ","};
}

void CaseRegisterTest::json_texts_round_trip()
{
    QFETCH(QStringList, texts);

    std::vector<std::string> original;
    for (const QString &one : texts)
        original.push_back(one.toStdString());
    const std::string json = case_register::json_texts(original);
    QCOMPARE(case_register::texts_of_json(json), std::optional(original));
    // What the database and a reader of JSON see.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    QVERIFY(document.isArray());
    QCOMPARE(document.array().toVariantList().size(), texts.size());
    for (qsizetype k = 0; k < texts.size(); ++k)
        QCOMPARE(document.array().at(k).toString(), texts[k]);
}

void CaseRegisterTest::json_of_other_writers_read_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("texts"); // none: refused
    QTest::addColumn<bool>("refused");

    QTest::newRow("escapes of another writer") << utf8(R"( [ "\u0416", "\ud83d\ude42" ,"a\/b", "\b\f" ] )")
                                               << QStringList{"Ж", "🙂", "a/b", "\b\f"} << false;
    QTest::newRow("lines between") << utf8("[\n\"a\",\r\n\t\"b\"\n]\n") << QStringList{"a", "b"} << false;
    for (const char *json : {R"(["a")", R"([1])", R"({"a":"b"})", R"(["\ud800"])", R"(["\udc00x"])",
             R"(["\x"])", R"(["a"]x)", "[\"a\tb\"]", R"(["\u12"])", R"(["a",])", ""})
        QTest::newRow(json) << utf8(json) << QStringList{} << true;
}

void CaseRegisterTest::json_of_other_writers_read()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, texts);
    QFETCH(bool, refused);

    const auto read = case_register::texts_of_json(json.toStdString());
    QCOMPARE(!read, refused);
    if (refused)
        return;
    std::vector<std::string> expected;
    for (const QString &one : texts)
        expected.push_back(one.toStdString());
    QCOMPARE(*read, expected);
}

// ----------------------------------------------------------- case rows --

void CaseRegisterTest::table_rows_are_the_case_file_rows_data()
{
    QTest::addColumn<cases::Case>("kept");

    QTest::newRow("the windows' first case") << design_case();
    QTest::newRow("a firm with the sector's averages") << firm_case();
    cases::Case refused = firm_case();
    refused.inputs[2] = "8 человек";
    QTest::newRow("an input the computation refuses") << refused;
    cases::Case stopped = firm_case();
    stopped.inputs[0] = "0";
    QTest::newRow("a computation that stops") << stopped;
    cases::Case base_rates = firm_case();
    base_rates.rates[12] = "";
    base_rates.sector.reset();
    QTest::newRow("an empty rate, no sector") << base_rates;
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> figure(0, 1e7);
    for (int k = 0; k < 50; ++k) {
        cases::Case random_case = firm_case();
        for (std::string &input : random_case.inputs)
            input = std::to_string(static_cast<long long>(figure(generator))) + "."
                + std::to_string(static_cast<int>(figure(generator)) % 100);
        random_case.rates[0] = std::to_string(static_cast<int>(figure(generator)) % 30);
        QTest::addRow("generated firm %d", k) << random_case;
    }
}

// The rows of a table's import are filled directly; each is the row that
// the case's own file holds.
void CaseRegisterTest::table_rows_are_the_case_file_rows()
{
    QFETCH(cases::Case, kept);

    static const case_register::CaseRows rows;
    const CaseColumns made = rows.of(kept);
    const CaseColumns expected = case_file_columns(kept, scratch_);
    QVERIFY2(made == expected, difference(made, expected));
    QCOMPARE(case_register::columns_of(kept), expected);
}

// --------------------------------------------------------- saved cases --

void CaseRegisterTest::case_round_trips_every_text_data()
{
    add_backend_column();
    QTest::addColumn<cases::Case>("kept");

    std::vector<std::pair<QString, cases::Case>> kept;
    kept.emplace_back("a firm with the sector's averages", firm_case());
    cases::Case separators =
        firm("ООО \"Кавычки\"; «ёлки»\r\nвторая строка\tи табуляция  ", "7736050003", "3.2024");
    separators.details.inspector = "\\ обратная черта и \"кавычки\"";
    separators.details.kpp = "7736AB001";
    separators.sector.reset();
    kept.emplace_back("quotes, separators and line ends", separators);
    cases::Case beyond = firm("Фирма 🙂 \x01\x1f\x7f ", "7707083893", "12.2023", "1 000");
    beyond.rates[0] = "16,67";
    kept.emplace_back("beyond the basic plane, control characters, refused numbers", beyond);
    cases::Case json = firm("[\"a\",\"b\"]", "7706107510", "01.2024");
    json.details.inspector = "\\u0041 %_";
    kept.emplace_back("texts that look like JSON and patterns", json);
    kept.emplace_back("a NUL inside", firm(std::string("Ноль") + '\0' + "внутри", "7707083893", "02.2024"));
    cases::Case longest = firm("", "7707083893", "04.2024");
    for (std::size_t k = 0; k < cases::longest_text; ++k)
        longest.details.name += "я";
    kept.emplace_back("the longest text a field holds", longest);
    kept.emplace_back(
        "an entrepreneur whose computation stops", firm("ИП Сидоров", "500100732259", "05.2024", "0", ""));
    kept.emplace_back("no details but the number and the period", firm("", "7707083893", "06.2024", "", ""));

    for (const QString &backend : register_backends())
        for (const auto &[name, one] : kept)
            QTest::addRow("%s: %s", qPrintable(backend), qPrintable(name)) << backend << one;
}

// A case saved and read back: every text of its row exactly as its case
// file holds it, and the case as opening that file gives it.
void CaseRegisterTest::case_round_trips_every_text()
{
    QFETCH(QString, backend);
    QFETCH(cases::Case, kept);

    const RegisterPlace place(backend);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const case_register::SaveReceipt receipt = Register(place.location()).save(kept);
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    QCOMPARE(receipt.revision, 1);

    // Read by another connection.
    const std::vector<StoredCase> history = Register(place.location()).history(kept.details.inn);
    QCOMPARE(history.size(), std::size_t(1));
    const StoredCase &stored = history.front();
    const CaseColumns expected = case_file_columns(kept, scratch_);
    QVERIFY2(stored.columns == expected, difference(stored.columns, expected));
    QVERIFY(stored.as_case() == case_file_case(kept, scratch_));
    QCOMPARE(stored.inn, kept.details.inn);
    QCOMPARE(stored.kpp, kept.details.kpp);
    QCOMPARE(stored.period, *Period::of(kept.details.period));
    QCOMPARE(stored.revision, 1);
    QCOMPARE(stored.revisions, 1);
    QCOMPARE(QString::fromStdString(stored.saved_by), login_name());
    QCOMPARE(stored.saved_by, receipt.saved_by);
    QCOMPARE(stored.saved_at, receipt.saved_at);
    const QDateTime saved = QDateTime::fromString(QString::fromStdString(stored.saved_at), Qt::ISODate);
    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")
                 .match(QString::fromStdString(stored.saved_at))
                 .hasMatch(),
        stored.saved_at.c_str());
    QCOMPARE(saved.timeSpec(), Qt::UTC);
    QVERIFY(saved >= before && saved <= after);
}

void CaseRegisterTest::columns_the_case_file_gains_are_kept_data()
{
    add_backend_column();
    for (const QString &backend : register_backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

// Columns other parts of the program add to the case file are kept and
// given back by name, beside those of cases saved before them.
void CaseRegisterTest::columns_the_case_file_gains_are_kept()
{
    QFETCH(QString, backend);

    const RegisterPlace place(backend);
    Register register_of_cases(place.location());
    const cases::Case older = firm("ООО «Ромашка»", "7707083893", "01.2024");
    register_of_cases.save(older);
    CaseColumns newer = case_register::columns_of(firm("ООО «Ромашка»", "7707083893", "02.2024"));
    const std::vector<std::pair<std::string, std::string>> gained{{"Код по ОКПО", "12345678"},
        {"Категория налогоплательщика", "крупнейший"}, {"Уплачено госпошлина", "1500.00"},
        {"Критерий 1", "да"}, {"Сопоставимая налоговая нагрузка, %", "3.75"}};
    for (const auto &[name, value] : gained) {
        newer.header.push_back(name);
        newer.row.push_back(value);
    }
    // A new column in the middle, too.
    newer.header.insert(newer.header.begin() + 3, "Филиал");
    newer.row.insert(newer.row.begin() + 3, "Южный");
    register_of_cases.save(newer);

    const std::vector<StoredCase> history = Register(place.location()).history("7707083893");
    QCOMPARE(history.size(), std::size_t(2));
    QCOMPARE(history[0].columns, case_file_columns(older, scratch_));
    QVERIFY2(history[1].columns == newer, difference(history[1].columns, newer));

    // The history's table shows them after the results, empty for the
    // case that has none.
    const case_register::TextTable table = case_register::history_table(history);
    for (const std::string name : {"Код по ОКПО", "Филиал", "Критерий 1"}) {
        const auto column = std::find(table.header.begin(), table.header.end(), name);
        QVERIFY2(column != table.header.end(), name.c_str());
        const auto at = static_cast<std::size_t>(column - table.header.begin());
        QVERIFY(at > 12 + calc::result_count);
        QCOMPARE(table.rows[0][at], std::string());
        QCOMPARE(table.rows[1][at], newer.text(name));
    }
    QCOMPARE(std::count(table.header.begin(), table.header.end(), "Регион"), 1);
}

void CaseRegisterTest::later_saves_are_revisions_data()
{
    add_backend_column();
    for (const QString &backend : register_backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

// A later save of the same firm and period is a new revision: the history
// shows the latest, the earlier ones are kept with their own texts.
void CaseRegisterTest::later_saves_are_revisions()
{
    QFETCH(QString, backend);

    const RegisterPlace place(backend);
    Register register_of_cases(place.location());
    const std::string inn = "7707083893";
    std::vector<cases::Case> saves;
    for (const std::string revenue : {"1000000", "1100000", "1200000"}) {
        saves.push_back(firm("ООО «Ромашка» " + revenue, inn, "03.2024", revenue));
        QCOMPARE(register_of_cases.save(saves.back()).revision, static_cast<int>(saves.size()));
    }
    register_of_cases.save(firm("ООО «Ромашка»", inn, "04.2024"));
    // The same month under another code of reason is another firm's case.
    register_of_cases.save(firm("Филиал", inn, "03.2024", "500000", "773601002"));
    register_of_cases.save(firm("Чужая фирма", "7736050003", "03.2024"));

    const std::vector<StoredCase> history = register_of_cases.history(inn);
    QCOMPARE(history.size(), std::size_t(3));
    QCOMPARE(history[0].period.text(), std::string("03.2024"));
    QCOMPARE(history[0].kpp, std::string("773601001"));
    QCOMPARE(history[0].revision, 3);
    QCOMPARE(history[0].revisions, 3);
    QCOMPARE(history[0].columns, case_file_columns(saves.back(), scratch_));
    QCOMPARE(history[1].kpp, std::string("773601002"));
    QCOMPARE(history[1].revision, 1);
    QCOMPARE(history[2].period.text(), std::string("04.2024"));

    const std::vector<StoredCase> revisions =
        register_of_cases.revisions(inn, "773601001", *Period::of("03.2024"));
    QCOMPARE(revisions.size(), saves.size());
    for (std::size_t k = 0; k < saves.size(); ++k) {
        QCOMPARE(revisions[k].revision, static_cast<int>(k) + 1);
        QCOMPARE(revisions[k].revisions, 3);
        QCOMPARE(revisions[k].columns, case_file_columns(saves[k], scratch_));
        QCOMPARE(revisions[k].result_text(1), saves[k].inputs[0] + ".00");
        QVERIFY(k == 0 || revisions[k].saved_at >= revisions[k - 1].saved_at);
    }
}

void CaseRegisterTest::cases_without_valid_inn_or_period_refused_data()
{
    add_backend_column();
    QTest::addColumn<QString>("inn");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("message");

    const std::vector<std::tuple<const char *, const char *, const char *, const char *>> cases{
        {"no taxpayer number", "", "03.2024", "ИНН «» должен состоять из 10 цифр"},
        {"a letter in it", "77070838a3", "03.2024", "символ 9 — не цифра"},
        {"eleven digits", "77070838931", "03.2024", "а в нем цифр: 11"},
        {"a check digit wrong", "7707083894", "03.2024", "не сходится контрольная 10-я цифра"},
        {"no period", "7707083893", "", "не указан период"},
        {"month 13", "7707083893", "13.2024", "период «13.2024» — не месяц"},
        {"a date for a period", "7707083893", "2024-03", "период «2024-03» — не месяц"},
    };
    for (const QString &backend : register_backends())
        for (const auto &[name, inn, period, message] : cases)
            QTest::addRow("%s: %s", qPrintable(backend), name) << backend << inn << period << message;
}

void CaseRegisterTest::cases_without_valid_inn_or_period_refused()
{
    QFETCH(QString, backend);
    QFETCH(QString, inn);
    QFETCH(QString, period);
    QFETCH(QString, message);

    const RegisterPlace place(backend);
    Register register_of_cases(place.location());
    const cases::Case kept = firm("ООО «Ромашка»", text(inn), text(period));
    for (const auto &save : std::vector<std::function<void()>>{[&] { register_of_cases.save(kept); },
             [&] { register_of_cases.save(case_register::columns_of(kept)); }}) {
        const std::optional<RegisterError> fault = fault_of(save);
        QVERIFY(fault);
        QCOMPARE(fault->fault(), RegisterFault::refused);
        QVERIFY2(QString::fromUtf8(fault->what()).contains(message), fault->what());
        QVERIFY2(QString::fromUtf8(fault->what()).endsWith("расчет в журнал не записан"), fault->what());
    }
    QVERIFY(register_of_cases.firms().empty());
}

// ------------------------------------------------------------- imports --

void CaseRegisterTest::import_stores_a_table_as_one_period_data()
{
    add_backend_column();
    for (const QString &backend : register_backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

// Each row of a table is computed as kalventa-batch computes it and stored
// as its firm's case for the period given: the details and the texts as the
// row's case holds them, the 27 results and "Ошибка" as the batch program
// writes them, the table's own other columns beside.
void CaseRegisterTest::import_stores_a_table_as_one_period()
{
    QFETCH(QString, backend);

    const RegisterPlace place(backend);
    Register register_of_cases(place.location());
    files::MemorySource source("firms.csv", firms_table.toStdString(), 7);
    case_register::ImportOptions options;
    options.period = "2.2024";
    const case_register::ImportSummary summary = register_of_cases.import_table(source, options);
    QCOMPARE(summary.stored, std::size_t(4));
    QCOMPARE(summary.failed, std::size_t(1));
    QVERIFY(summary.refused.empty());

    QProcess batch;
    batch.start(batch_binary(), {});
    batch.write(firms_table);
    batch.closeWriteChannel();
    QVERIFY(batch.waitForFinished(60000));
    const std::vector<std::vector<std::string>> computed = csv_rows(batch.readAllStandardOutput());
    QCOMPARE(computed.size(), std::size_t(5));
    const std::vector<std::string> &batch_header = computed.front();

    const std::vector<std::string> inns{"7707083893", "7736050003", "500100732259", "7706107510"};
    const std::vector<std::string> names{
        "ООО «Ромашка»", "Фирма; с точкой с запятой", "ИП Иванов", "АО Вектор"};
    const std::vector<std::string> revenues{"1000000.50", "2500000", "0", "12345678.9"};
    for (std::size_t k = 0; k < inns.size(); ++k) {
        const std::vector<StoredCase> history = register_of_cases.history(inns[k]);
        QCOMPARE(history.size(), std::size_t(1));
        const CaseColumns &columns = history.front().columns;
        QCOMPARE(history.front().period.text(), std::string("02.2024"));
        QCOMPARE(columns.text(cases::period_column), std::string("02.2024"));
        QCOMPARE(columns.text(cases::name_column), names[k]);
        QCOMPARE(columns.text("S"), revenues[k]);
        QCOMPARE(columns.text("Регион"), computed[k + 1][3]);
        // The results as the batch writes them, with the point.
        for (std::size_t position = 1; position <= calc::result_count; ++position) {
            std::string expected = computed[k + 1][batch_header.size() - 28 + position - 1];
            std::replace(expected.begin(), expected.end(), ',', '.');
            QCOMPARE(history.front().result_text(position), expected);
        }
        QCOMPARE(columns.text(tables::error_column), computed[k + 1].back());
        // An earlier run's columns are computed anew, not kept twice.
        QCOMPARE(std::count(columns.header.begin(), columns.header.end(), "1 S"), 1);
        QCOMPARE(std::count(columns.header.begin(), columns.header.end(), "Фирма"), 0);
        // The stored row is what the row's case file holds (its region
        // among the details).
        QCOMPARE(columns, case_file_columns(history.front().as_case(), scratch_));
    }
    QVERIFY(!computed[3].back().empty());
}

void CaseRegisterTest::import_takes_each_row_period_data()
{
    add_backend_column();
    for (const QString &backend : register_backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

// Without a period given, each row's own; a table of the batch program's
// output imported again, or a firm's history, gives the same cases.
void CaseRegisterTest::import_takes_each_row_period()
{
    QFETCH(QString, backend);

    const RegisterPlace place(backend);
    Register register_of_cases(place.location());
    const QByteArray table = utf8("Наименование;ИНН;Период;S;pz;n;w;K;y3;y4\n"
                                  "Ромашка;7707083893;01.2024;1000000;80;8;3000;200000;10000;8000\n"
                                  "Ромашка;7707083893;02.2024;1100000;80;8;3000;200000;10000;8000\n"
                                  "Ромашка;7707083893;1.2023;900000;80;8;3000;200000;10000;8000\n");
    files::MemorySource source("months.csv", table.toStdString());
    QCOMPARE(register_of_cases.import_table(source, {}).stored, std::size_t(3));
    const std::vector<StoredCase> history = register_of_cases.history("7707083893");
    QCOMPARE(history.size(), std::size_t(3));
    QCOMPARE(history[0].period.text(), std::string("01.2023"));
    QCOMPARE(history[0].columns.text("S"), std::string("900000"));
    QCOMPARE(history[2].period.text(), std::string("02.2024"));

    // The history as a table, imported into another register.
    const case_register::TextTable written = case_register::history_table(history);
    files::MemorySink bytes;
    tables::CsvWriter writer(bytes, ';', "\r\n");
    for (const std::vector<std::string> *row :
        {&written.header, &written.rows[0], &written.rows[1], &written.rows[2]}) {
        for (const std::string &field : *row)
            writer.field(field);
        writer.end_record();
    }
    writer.flush();
    const RegisterPlace other(backend);
    Register copy(other.location());
    files::MemorySource again("history.csv", bytes.bytes);
    QCOMPARE(copy.import_table(again, {}).stored, std::size_t(3));
    const std::vector<StoredCase> copied = copy.history("7707083893");
    QCOMPARE(copied.size(), history.size());
    for (std::size_t k = 0; k < history.size(); ++k)
        QVERIFY2(copied[k].columns == history[k].columns, difference(copied[k].columns, history[k].columns));
}

void CaseRegisterTest::table_computed_in_the_window_stored_alike_data()
{
    add_backend_column();
    for (const QString &backend : register_backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

// A table the table window has computed is stored as the same cases as the
// table's file, its rows that are not stored named by their place in it.
void CaseRegisterTest::table_computed_in_the_window_stored_alike()
{
    QFETCH(QString, backend);

    QByteArray table = firms_table;
    table.insert(table.indexOf('\n') + 1, "Без номера;;;77;1;1;1;1;1;1;1;;;\r\n");
    files::MemorySource file("firms.csv", table.toStdString());
    tables::ComputationProgress progress;
    const std::unique_ptr<tables::ComputedTable> computed =
        tables::compute_whole_table(file, tables::TableOptions{}, 2, progress);

    const RegisterPlace place(backend);
    Register from_window(place.location());
    const case_register::ImportSummary summary =
        from_window.import_computed(*computed, std::string("02.2024"));
    QCOMPARE(summary.stored, std::size_t(4));
    QCOMPARE(summary.refused.size(), std::size_t(1));
    QCOMPARE(summary.refused.front().line, std::size_t(1));

    const RegisterPlace other(backend);
    Register from_file(other.location());
    files::MemorySource again("firms.csv", table.toStdString());
    case_register::ImportOptions options;
    options.period = "02.2024";
    QCOMPARE(from_file.import_table(again, options).refused.front().line, std::size_t(2));
    for (const std::string inn : {"7707083893", "7736050003", "500100732259", "7706107510"}) {
        const std::vector<StoredCase> window = from_window.history(inn);
        const std::vector<StoredCase> read = from_file.history(inn);
        QCOMPARE(window.size(), std::size_t(1));
        QCOMPARE(read.size(), std::size_t(1));
        QVERIFY2(window.front().columns == read.front().columns,
            difference(window.front().columns, read.front().columns));
    }
}

void CaseRegisterTest::import_reports_rows_it_does_not_store_data()
{
    add_backend_column();
    for (const QString &backend : register_backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

// Rows without a valid taxpayer number or period, and rows the batch
// program refuses before computing them, are reported by line, not stored.
void CaseRegisterTest::import_reports_rows_it_does_not_store()
{
    QFETCH(QString, backend);

    const RegisterPlace place(backend);
    Register register_of_cases(place.location());
    const QByteArray table = utf8("Наименование;ИНН;Период;S;pz;n;w;K;y3;y4\n"
                                  "Верная;7707083893;01.2024;1000000;80;8;3000;200000;10000;8000\n"
                                  "Без ИНН;;01.2024;1000000;80;8;3000;200000;10000;8000\n"
                                  "Контрольная цифра;7707083894;01.2024;1000000;80;8;3000;200000;10000;8000\n"
                                  "\n"
                                  "\"Кавычка\"не там;7736050003;01.2024;1000000;80;8;3000;200000;10000;8000\n"
                                  "Короткая;7736050003;01.2024;1000000;80;8\n"
                                  "Период;7736050003;2024;1000000;80;8;3000;200000;10000;8000\n"
                                  "Вторая верная;7736050003;01.2024;1000000;80;8;3000;200000;10000;8000\n");
    files::MemorySource source("firms.csv", table.toStdString());
    const case_register::ImportSummary summary = register_of_cases.import_table(source, {});
    QCOMPARE(summary.stored, std::size_t(2));
    std::vector<std::pair<std::size_t, QString>> refused;
    for (const case_register::RefusedRow &row : summary.refused)
        refused.emplace_back(row.line, QString::fromStdString(row.reason));
    QCOMPARE(refused.size(), std::size_t(5));
    const std::vector<std::pair<std::size_t, QString>> expected{{3, "ИНН «» должен состоять из 10 цифр"},
        {4, "не сходится контрольная 10-я цифра"}, {6, "после закрывающей кавычки"},
        {7, "полей: 6, а столбцов в заголовке: 10"}, {8, "период «2024» — не месяц"}};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        QCOMPARE(refused[k].first, expected[k].first);
        QVERIFY2(refused[k].second.contains(expected[k].second), qPrintable(refused[k].second));
    }
    const std::vector<case_register::FirmSummary> firms = register_of_cases.firms();
    QCOMPARE(firms.size(), std::size_t(2));
    QCOMPARE(firms[1].name, std::string("Вторая верная"));
}

void CaseRegisterTest::failed_import_stores_nothing_data()
{
    add_backend_column();
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("cancel_after"); // rows; 0: never

    // More rows than the register stores in one statement.
    const QByteArray rows = many_firms(450, "02.2024");
    for (const QString &backend : register_backends()) {
        QTest::addRow("%s: the table breaks off inside quotes", qPrintable(backend))
            << backend << rows + "\"Четвертая;7707083893" << 0;
        QTest::addRow("%s: cancelled", qPrintable(backend)) << backend << rows << 420;
    }
}

// A table that fails midway, or an import cancelled, leaves the register
// as it was.
void CaseRegisterTest::failed_import_stores_nothing()
{
    QFETCH(QString, backend);
    QFETCH(QByteArray, table);
    QFETCH(int, cancel_after);

    const RegisterPlace place(backend);
    Register register_of_cases(place.location());
    const cases::Case before = firm("Ромашка", "7707083893", "01.2024");
    register_of_cases.save(before);

    files::MemorySource source("firms.csv", table.toStdString());
    case_register::ImportOptions options;
    if (cancel_after > 0)
        options.rows_done = [cancel_after](std::size_t rows) { return rows < std::size_t(cancel_after); };
    bool failed = false;
    try {
        register_of_cases.import_table(source, options);
    } catch (const files::FileError &error) {
        failed = cancel_after == 0 && QString::fromUtf8(error.what()).contains("firms.csv");
    } catch (const case_register::ImportCancelled &) {
        failed = cancel_after > 0;
    }
    QVERIFY(failed);

    Register reopened(place.location());
    const std::vector<case_register::FirmSummary> firms = reopened.firms();
    QCOMPARE(firms.size(), std::size_t(1));
    QCOMPARE(firms[0].periods, std::size_t(1));
    QCOMPARE(reopened.history("7707083893").front().columns, case_file_columns(before, scratch_));
    QVERIFY(reopened.search("Фирма").empty());
    // The register takes the next import.
    files::MemorySource again("firms.csv", table.left(table.lastIndexOf('\n') + 1).toStdString());
    QCOMPARE(reopened.import_table(again, {}).stored, std::size_t(450));
    // Every firm is listed for the search, those beyond the first statements'
    // rows too.
    QCOMPARE(reopened.search("фирма", 1000).size(), std::size_t(450));
    QCOMPARE(reopened.search("фирма 449").front().inn, organisation_inn(449));
}

// ----------------------------------------------------------- concurrency --

void CaseRegisterTest::two_writers_at_once_lose_nothing_data()
{
    add_backend_column();
    for (const QString &backend : register_backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

// Two programs save revisions of the same firm's month at once, each save a
// transaction of its own: every save is there, once, in each writer's order.
void CaseRegisterTest::two_writers_at_once_lose_nothing()
{
    QFETCH(QString, backend);

    const RegisterPlace place(backend);
    Register(place.location()).save(firm("Ромашка", "7707083893", "12.2023"));
    constexpr int saves = 40;
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const char *tag : {"A", "B"}) {
        writers.push_back(std::make_unique<QProcess>());
        writers.back()->start(QStringLiteral(REGISTER_WRITER_BINARY),
            {QString::fromStdString(place.address()), "7707083893", QString::number(saves), tag});
        QVERIFY(writers.back()->waitForStarted());
    }
    for (const auto &writer : writers)
        writer->write("go\n");
    for (const auto &writer : writers) {
        QVERIFY(writer->waitForFinished(120000));
        QVERIFY2(writer->exitCode() == 0, writer->readAllStandardError().constData());
    }

    Register register_of_cases(place.location());
    const std::vector<StoredCase> revisions =
        register_of_cases.revisions("7707083893", "773601001", *Period::of("01.2024"));
    QCOMPARE(revisions.size(), std::size_t(2 * saves));
    std::map<std::string, int> next{{"A", 1}, {"B", 1}};
    for (const StoredCase &stored : revisions) {
        const std::string tag = stored.columns.text(cases::inspector_column);
        QVERIFY(next.count(tag));
        // Each writer's saves in its order, none twice, none lost.
        QCOMPARE(stored.name(), tag + " " + std::to_string(next[tag]));
        QCOMPARE(stored.result_text(1), std::to_string(1000000 + next[tag]) + ".00");
        ++next[tag];
    }
    QCOMPARE(next["A"], saves + 1);
    QCOMPARE(next["B"], saves + 1);
    const std::vector<StoredCase> history = register_of_cases.history("7707083893");
    QCOMPARE(history.size(), std::size_t(2));
    QCOMPARE(history.back().revision, 2 * saves);
    QCOMPARE(history.back().columns, revisions.back().columns);
}

// --------------------------------------------------------------- search --

void CaseRegisterTest::search_by_inn_or_name_data()
{
    add_backend_column();
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found"); // taxpayer numbers, by name

    const std::vector<std::pair<const char *, QStringList>> queries{
        {"ромашка", {"7736050003", "7707083893"}},
        {"РОМАШКА", {"7736050003", "7707083893"}},
        {"ооо   «ромашка»", {"7707083893"}},
        {"плюс", {"7736050003"}},
        {"елочка", {"500100732259"}},
        {"Ёлочка", {"500100732259"}},
        {"7707", {"7707083893"}},
        {"77", {"7706107510", "7736050003", "7707083893"}},
        {"100%", {"7706107510"}},
        {"%", {"7706107510"}},
        {"_", {"7706107510"}},
        {"\\", {}},
        {"083893", {}},
        {"василек", {}},
        {"", {}},
    };
    for (const QString &backend : register_backends())
        for (const auto &[query, found] : queries)
            QTest::addRow("%s: «%s»", qPrintable(backend), query)
                << backend << QString::fromUtf8(query) << found;
}

void CaseRegisterTest::search_by_inn_or_name()
{
    QFETCH(QString, backend);
    QFETCH(QString, query);
    QFETCH(QStringList, found);

    const RegisterPlace place(backend);
    Register register_of_cases(place.location());
    register_of_cases.save(firm("ООО «Ромашка»", "7707083893", "01.2024"));
    register_of_cases.save(firm("АО \"Ромашка-Плюс\"", "7736050003", "01.2024"));
    register_of_cases.save(firm("ИП Ёлочка", "500100732259", "01.2024", "1000000", ""));
    register_of_cases.save(firm("100% _Проценты_", "7706107510", "01.2024"));
    QStringList inns;
    for (const case_register::FirmEntry &entry : register_of_cases.search(text(query)))
        inns << QString::fromStdString(entry.inn);
    QCOMPARE(inns, found);
}

void CaseRegisterTest::firms_sum_up_each_firm_data()
{
    add_backend_column();
    for (const QString &backend : register_backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

// A firm is listed under the name of its latest period; an earlier period
// saved later renames nothing. Its criteria are those over its months.
void CaseRegisterTest::firms_sum_up_each_firm()
{
    QFETCH(QString, backend);

    const RegisterPlace place(backend);
    Register register_of_cases(place.location());
    // Losses (revenue 100000: position 22 below zero) in 2022 and 2023.
    for (const std::string period : {"11.2022", "12.2022", "01.2023", "02.2023"})
        register_of_cases.save(firm("ООО «Ромашка»", "7707083893", period, "100000"));
    register_of_cases.save(firm("ООО «Василёк»", "7707083893", "03.2023", "100000", "773601002"));
    register_of_cases.save(firm("ООО «Ромашка» (старое)", "7707083893", "10.2022", "100000"));
    register_of_cases.save(firm("ООО «Ромашка»", "7707083893", "01.2023", "100000", "773601002"));
    register_of_cases.save(firm("Одна", "7736050003", "05.2024"));

    const std::vector<case_register::FirmSummary> firms = register_of_cases.firms();
    QCOMPARE(firms.size(), std::size_t(2));
    const case_register::FirmSummary &first = firms[0];
    QCOMPARE(first.inn, std::string("7707083893"));
    QCOMPARE(first.name, std::string("ООО «Василёк»"));
    QCOMPARE(first.periods, std::size_t(6));
    QCOMPARE(first.last_period.text(), std::string("03.2023"));
    QCOMPARE(first.criteria.losses.answer, criteria::Answer::yes);
    QCOMPARE(first.criteria.losses.years.size(), std::size_t(2));
    QCOMPARE(first.criteria.losses.years[0].months, 3);
    QCOMPARE(first.criteria_met(), 1);
    QCOMPARE(firms[1].criteria.losses.answer, criteria::Answer::no_data);
    QCOMPARE(firms[1].criteria_met(), 0);

    QCOMPARE(register_of_cases.search("василек").size(), std::size_t(1));
    QCOMPARE(register_of_cases.search("старое").size(), std::size_t(0));
    // The history's last row answers as the list does; its first rows as
    // their months stood.
    const case_register::TextTable table =
        case_register::history_table(register_of_cases.history("7707083893"));
    QCOMPARE(table.rows.size(), std::size_t(7));
    QCOMPARE(table.header[table.header.size() - 2], std::string("Критерий 2"));
    QCOMPARE(table.rows.front()[table.header.size() - 2], std::string("нет данных"));
    QCOMPARE(table.rows.back()[table.header.size() - 2], std::string("да"));
    QCOMPARE(table.rows.back()[table.header.size() - 1],
        std::string(criteria::answer_text(first.criteria.growth.answer)));
}

// ------------------------------------------------------------- schema --

namespace {

// The first register as its program made it: written out here, as it was,
// so that the test keeps it whatever the program's code becomes.
QStringList first_schema(bool sqlite)
{
    const QString row_number =
        sqlite ? "INTEGER PRIMARY KEY" : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
    return {"CREATE TABLE register_schema (version INTEGER NOT NULL)",
        "INSERT INTO register_schema (version) VALUES (1)",
        "CREATE TABLE case_layouts (id " + row_number
            + ", digest TEXT NOT NULL UNIQUE, columns TEXT NOT NULL)",
        "CREATE TABLE cases (id " + row_number
            + ", inn TEXT NOT NULL, kpp TEXT NOT NULL, period INTEGER NOT NULL, saved_by TEXT NOT NULL,"
              " saved_at TEXT NOT NULL, layout BIGINT NOT NULL REFERENCES case_layouts (id), fields TEXT NOT "
              "NULL)",
        "CREATE INDEX cases_by_firm ON cases (inn, kpp, period, id)"};
}

QString json_of(const std::vector<std::string> &texts)
{
    QJsonArray array;
    for (const std::string &one : texts)
        array.append(QString::fromStdString(one));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

void CaseRegisterTest::migration_from_the_first_schema_data()
{
    add_backend_column();
    for (const QString &backend : register_backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

// A register the first version made, with its cases: opened, brought to
// the current schema, its cases as they were, its firms found by name.
void CaseRegisterTest::migration_from_the_first_schema()
{
    QFETCH(QString, backend);

    const RegisterPlace place(backend);
    const std::vector<std::tuple<std::string, std::string, int, std::string, cases::Case>> saved{
        {"7707083893", "773601001", 202311, "2023-12-01T09:00:00Z",
            firm("ООО «Ромашка»", "7707083893", "11.2023")},
        {"7707083893", "773601001", 202312, "2024-01-10T09:00:00Z",
            firm("ООО «Ромашка»", "7707083893", "12.2023", "900000")},
        {"7707083893", "773601001", 202312, "2024-01-11T10:30:00Z",
            firm("ООО «Ромашка» и партнеры", "7707083893", "12.2023", "950000")},
        {"7707083893", "773601001", 202310, "2024-01-12T08:00:00Z",
            firm("Старое имя", "7707083893", "10.2023")},
        {"7736050003", "", 202401, "2024-02-01T12:00:00Z",
            firm("АО «Ёлка»", "7736050003", "01.2024", "1", "")},
    };
    {
        const RawConnection raw(place.location());
        for (const QString &statement : first_schema(place.sqlite()))
            QCOMPARE(raw.run(statement), QString());
        std::map<QString, qlonglong> layouts;
        for (const auto &[inn, kpp, period, saved_at, kept] : saved) {
            const CaseColumns columns = case_file_columns(kept, scratch_);
            const QString header = json_of(columns.header);
            if (!layouts.count(header)) {
                const QString digest =
                    QCryptographicHash::hash(header.toUtf8(), QCryptographicHash::Sha256).toHex();
                QCOMPARE(
                    raw.run("INSERT INTO case_layouts (digest, columns) VALUES (?, ?)", {digest, header}),
                    QString());
                layouts[header] = raw.column("SELECT max(id) FROM case_layouts").front().toLongLong();
            }
            QCOMPARE(raw.run("INSERT INTO cases (inn, kpp, period, saved_by, saved_at, layout, fields)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?)",
                         {QString::fromStdString(inn), QString::fromStdString(kpp), period, "petrova",
                             QString::fromStdString(saved_at), layouts[header], json_of(columns.row)}),
                QString());
        }
    }

    Register register_of_cases(place.location());
    {
        const RawConnection raw(place.location());
        QCOMPARE(raw.column("SELECT version FROM register_schema"), QVariantList{2});
    }
    const std::vector<StoredCase> history = register_of_cases.history("7707083893");
    QCOMPARE(history.size(), std::size_t(3));
    const std::vector<std::size_t> latest{3, 0, 2};
    for (std::size_t k = 0; k < history.size(); ++k) {
        const auto &[inn, kpp, period, saved_at, kept] = saved[latest[k]];
        QCOMPARE(history[k].period.key(), period);
        QCOMPARE(history[k].saved_by, std::string("petrova"));
        QCOMPARE(history[k].saved_at, saved_at);
        QCOMPARE(history[k].columns, case_file_columns(kept, scratch_));
    }
    QCOMPARE(history[2].revision, 2);
    // The firms under the names of their latest periods.
    QCOMPARE(register_of_cases.search("партнеры").size(), std::size_t(1));
    QCOMPARE(register_of_cases.search("старое имя").size(), std::size_t(0));
    QCOMPARE(register_of_cases.search("елка").front().inn, std::string("7736050003"));
    // The register goes on from there.
    QCOMPARE(register_of_cases.save(firm("ООО «Ромашка»", "7707083893", "12.2023")).revision, 3);
    QCOMPARE(Register(place.location()).history("7736050003").size(), std::size_t(1));
}

void CaseRegisterTest::register_newer_than_the_program_refused_data()
{
    add_backend_column();
    for (const QString &backend : register_backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

void CaseRegisterTest::register_newer_than_the_program_refused()
{
    QFETCH(QString, backend);

    const RegisterPlace place(backend);
    {
        const RawConnection raw(place.location());
        for (const QString &statement : first_schema(place.sqlite()))
            QCOMPARE(raw.run(statement), QString());
        QCOMPARE(raw.run("UPDATE register_schema SET version = 3"), QString());
        QCOMPARE(raw.run("CREATE TABLE case_notes (note TEXT)"), QString());
    }
    const std::optional<RegisterError> fault =
        fault_of([&] { Register register_of_cases(place.location()); });
    QVERIFY(fault);
    QCOMPARE(fault->fault(), RegisterFault::schema);
    QVERIFY2(
        QString::fromUtf8(fault->what())
            .startsWith("Журнал расчетов создан более новой версией программы (схема 3, эта версия знает 2)"),
        fault->what());
    QVERIFY2(
        QString::fromUtf8(fault->what()).contains(QString::fromStdString(place.address())), fault->what());
    // Left as it was.
    const RawConnection raw(place.location());
    QCOMPARE(raw.column("SELECT version FROM register_schema"), QVariantList{3});
    QVERIFY(!raw.run("SELECT count(*) FROM firms").isEmpty());
}

// -------------------------------------------------------------- SQLite --

// The default register is made on first use, the file for its owner alone,
// and the folders it makes too; a folder that is there keeps its mode.
void CaseRegisterTest::register_file_and_folder_are_private()
{
    const QTemporaryDir folder;
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    const QByteArray chosen = qgetenv("KALVENTA_REGISTER");
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_DATA_HOME", data);
        qputenv("KALVENTA_REGISTER", chosen);
    });
    qunsetenv("KALVENTA_REGISTER");
    const auto mode = [](const QString &path) {
        struct stat status { };
        return ::stat(path.toLocal8Bit().constData(), &status) == 0 ? status.st_mode & 07777 : 0u;
    };
    const mode_t mask = ::umask(0);
    const auto restore_mask = qScopeGuard([mask] { ::umask(mask); });

    qputenv("XDG_DATA_HOME", folder.filePath("new/data").toLocal8Bit());
    Register(case_register::Location::chosen(std::nullopt)).save(firm_case());
    QCOMPARE(mode(folder.filePath("new/data/kalventa/register.sqlite")), 0600u);
    QCOMPARE(mode(folder.filePath("new/data/kalventa")), 0700u);
    QCOMPARE(mode(folder.filePath("new/data")), 0700u);
    QCOMPARE(mode(folder.filePath("new")), 0700u);

    QVERIFY(QDir().mkpath(folder.filePath("shared")));
    QVERIFY(::chmod(folder.filePath("shared").toLocal8Bit().constData(), 0755) == 0);
    qputenv("XDG_DATA_HOME", folder.filePath("shared").toLocal8Bit());
    Register(case_register::Location::chosen(std::nullopt)).save(firm_case());
    QCOMPARE(mode(folder.filePath("shared")), 0755u);
    QCOMPARE(mode(folder.filePath("shared/kalventa")), 0700u);
    QCOMPARE(mode(folder.filePath("shared/kalventa/register.sqlite")), 0600u);
    // Opened again, the same register.
    QCOMPARE(
        Register(case_register::Location::chosen(std::nullopt)).history("7707083893").size(), std::size_t(1));
}

// A register another program holds is waited for within the bound, then
// reported.
void CaseRegisterTest::busy_register_reported()
{
    const RegisterPlace place(QStringLiteral("sqlite"));
    Register register_of_cases(place.location(), std::chrono::milliseconds(300));
    register_of_cases.save(firm("Первая", "7707083893", "01.2024"));
    const RawConnection other(place.location());
    QCOMPARE(other.run("BEGIN IMMEDIATE"), QString());

    QElapsedTimer waited;
    waited.start();
    const std::optional<RegisterError> fault =
        fault_of([&] { register_of_cases.save(firm("Вторая", "7707083893", "02.2024")); });
    const qint64 elapsed = waited.elapsed();
    QVERIFY(fault);
    QCOMPARE(fault->fault(), RegisterFault::busy);
    QVERIFY2(
        QString::fromUtf8(fault->what()).contains("занят другой программой дольше 300 мс"), fault->what());
    QVERIFY2(elapsed >= 250 && elapsed < 5000, qPrintable(QString::number(elapsed)));
    // Reading goes on meanwhile.
    QCOMPARE(register_of_cases.history("7707083893").size(), std::size_t(1));

    QCOMPARE(other.run("ROLLBACK"), QString());
    register_of_cases.save(firm("Вторая", "7707083893", "02.2024"));
    QCOMPARE(register_of_cases.history("7707083893").size(), std::size_t(2));
}

void CaseRegisterTest::foreign_files_refused_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: an SQLite database of another program
    QTest::addColumn<QString>("message");

    QTest::newRow("a text file") << utf8("Наименование;ИНН\r\n") << "это не база данных SQLite";
    QTest::newRow("another program's database") << QByteArray() << "не журнал расчетов";
}

// A file that is not a register is refused and left untouched.
void CaseRegisterTest::foreign_files_refused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    const QTemporaryDir folder;
    const QString path = folder.filePath("other.db");
    if (content.isEmpty()) {
        const RawConnection raw(case_register::Location::of(text(path)));
        QCOMPARE(raw.run("CREATE TABLE contacts (name TEXT)"), QString());
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.repeated(200));
    }
    const QByteArray before = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const std::optional<RegisterError> fault =
        fault_of([&] { Register register_of_cases(case_register::Location::of(text(path))); });
    QVERIFY(fault);
    QVERIFY2(QString::fromUtf8(fault->what()).contains(message), fault->what());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

QTEST_GUILESS_MAIN(CaseRegisterTest)
#include "tst_case_register.moc"
