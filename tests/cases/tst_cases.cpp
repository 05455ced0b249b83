#include "case_fixtures.h"
#include "cp1251_bytes.h"
#include "scratch_mount.h"

#include "calc/number_text.h"
#include "cases/case_figures.h"
#include "cases/case_file.h"
#include "cases/firm_details.h"
#include "cases/program_settings.h"
#include "cases/rate_sets.h"
#include "cases/sector_references.h"
#include "tables/csv.h"
#include "tables/results_file.h"
#include "tables/table.h"
#include "tables/table_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

Q_DECLARE_METATYPE(cases::Case)
Q_DECLARE_METATYPE(cases::CaseNumbers)
Q_DECLARE_METATYPE(std::optional<std::string>)
Q_DECLARE_METATYPE(std::optional<cases::DetailField>)

namespace {

std::string text(const char *utf8)
{
    return std::string(utf8);
}

QByteArray bytes_of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The message a refused read ends with; nothing when it is read.
std::optional<std::string> refusal_of(const std::string &path)
{
    try {
        cases::read_case(path);
    } catch (const files::FileError &error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

// The header of a case file up to the results, as the program writes it,
// and the results' header.
const QByteArray case_header =
    "Наименование;ИНН;КПП;Период;Инспектор;Код ОКВЭД;Регион;S;pz;n;w;K;y3;y4;ст.1;ст.2;ст.3;ст.4;ст.5;"
    "ст.6;ст.7;ст.8;ст.9;ст.10;ст.11;ст.12;ст.13;Набор ставок;Уплачено НДС;Уплачено налог на прибыль;"
    "Уплачено налог на имущество;Уплачено НДФЛ;Уплачено страховые взносы;Уплачено прочие налоги;"
    "Год показателей отрасли;Код ОКВЭД показателей отрасли;Регион показателей отрасли;"
    "Налоговая нагрузка отрасли (%);Рентабельность отрасли (%);Рентабельность активов отрасли (%);"
    "Зарплата в отрасли по региону (руб.)";
const QByteArray result_header =
    ";1 S;2 x1;3 p_z;4 x2;5 НДСбюд;6 y;7 x3;8 x4;9 f;10 x5;11 x6;12 x7;13 x8;14 x9;15 x13;16 y2;17 y3;"
    "18 x10;19 y4;20 x11;21 z;22 V;23 x12;24 ch;25 X;26 N_B;27 r;Ошибка\r\n";

// The case file of firm_case("9.6") as the program's earlier version wrote
// it.
const QByteArray earlier_firm_file = "\xEF\xBB\xBF" + case_header + result_header
    + "ООО «Ромашка»;7707083893;773601001;03.2024;Петрова А. В.;;;1000000;80;8;3000;200000;10000;8000;"
      "16.67;2.5;1.5;29;3.6;5.4;1.5;1;12;10;2;5;35;Исходные ставки;;;;;;;2023;46;;9.6;;;65000;"
      "1000000.00;166700.00;800000.00;133360.00;33340.00;833300.00;20832.50;12499.50;24000.00;6960.00;"
      "864.00;1296.00;360.00;240.00;2880.00;1666.67;10000.00;333.33;8000.00;400.00;740619.17;79208.00;"
      "27722.80;51485.20;374448.13;37.44;5.15;\r\n";

} // namespace

class CasesTest : public QObject {
    Q_OBJECT

private slots:
    void inn_check_data();
    void inn_check();
    void kpp_check_data();
    void kpp_check();
    void periods_data();
    void periods();
    void details_refused_by_field_data();
    void details_refused_by_field();

    void case_round_trips_every_text_data();
    void case_round_trips_every_text();
    void case_file_is_a_table_a_spreadsheet_opens();
    void earlier_case_file_opens_as_it_did_data();
    void earlier_case_file_opens_as_it_did();
    void russian_spreadsheet_reads_the_numbers_data();
    void russian_spreadsheet_reads_the_numbers();
    void batch_program_computes_a_case_file_to_the_same_bytes_data();
    void batch_program_computes_a_case_file_to_the_same_bytes();
    void only_the_seven_inputs_are_required();
    void results_columns_are_not_read();
    void bad_case_files_refused_data();
    void bad_case_files_refused();
    void not_regular_files_refused_without_waiting();
    void failed_save_keeps_the_old_file();
    void file_named_dash_is_a_file();

    void references_checked_data();
    void references_checked();
    void references_kept_in_the_settings_file();
    void references_through_another_users_link_refused_data();
    void references_through_another_users_link_refused();
    void case_file_in_windows_1251_read_as_tables_are();
    void new_files_readable_by_their_user_alone_data();
    void new_files_readable_by_their_user_alone();

    void built_in_rate_sets_data();
    void built_in_rate_sets();
    void rate_sets_kept_exactly();
    void rate_sets_replaced_and_removed();
    void damaged_rate_sets_file_refused_data();
    void damaged_rate_sets_file_refused();
    void unwritable_rate_sets_file_keeps_the_sets();
    void settings_keep_what_they_do_not_know();

private:
    QTemporaryDir dir_;
};

// The check digits as the tax service defines them, on numbers it has
// registered and on each way a number can fail.
void CasesTest::inn_check_data()
{
    QTest::addColumn<QString>("inn");
    QTest::addColumn<std::optional<std::string>>("fault");

    const auto right = std::optional<std::string>();
    QTest::newRow("organisation 7707083893") << "7707083893" << right;
    QTest::newRow("organisation 7736050003") << "7736050003" << right;
    QTest::newRow("organisation 7706107510") << "7706107510" << right;
    QTest::newRow("organisation, check sum 10 written as 0") << "7736207543" << right;
    QTest::newRow("entrepreneur 500100732259") << "500100732259" << right;
    QTest::newRow("organisation, tenth digit")
        << "7707083894"
        << std::optional(text("ИНН «7707083894»: не сходится контрольная 10-я цифра — по контрольной сумме "
                              "она должна быть 3"));
    QTest::newRow("organisation, a digit before it")
        << "7707083993"
        << std::optional(text("ИНН «7707083993»: не сходится контрольная 10-я цифра — по контрольной сумме "
                              "она должна быть 9"));
    QTest::newRow("entrepreneur, twelfth digit")
        << "500100732258"
        << std::optional(text("ИНН «500100732258»: не сходится контрольная 12-я цифра — по контрольной "
                              "сумме она должна быть 9"));
    QTest::newRow("entrepreneur, eleventh digit")
        << "500100732202"
        << std::optional(text("ИНН «500100732202»: не сходится контрольная 11-я цифра — по контрольной "
                              "сумме она должна быть 5"));
    QTest::newRow("entrepreneur, both")
        << "500100732269"
        << std::optional(text("ИНН «500100732269»: не сходятся контрольные 11-я и 12-я цифры — по "
                              "контрольной сумме они должны быть 5 и 6"));
    QTest::newRow("eleven digits")
        << "77070838931"
        << std::optional(text("ИНН «77070838931» должен состоять из 10 цифр (организация) или из 12 цифр "
                              "(индивидуальный предприниматель), а в нем цифр: 11"));
    QTest::newRow("a letter") << "77070838З3" << std::optional(text("ИНН «77070838З3»: символ 9 — не цифра"));
    QTest::newRow("a space after it")
        << "7707083893 " << std::optional(text("ИНН «7707083893 »: символ 11 — не цифра"));
}

void CasesTest::inn_check()
{
    QFETCH(QString, inn);
    QFETCH(std::optional<std::string>, fault);
    QCOMPARE(cases::inn_fault(inn.toStdString()), fault);
}

void CasesTest::kpp_check_data()
{
    QTest::addColumn<QString>("kpp");
    QTest::addColumn<std::optional<std::string>>("fault");

    QTest::newRow("digits") << "773601001" << std::optional<std::string>();
    QTest::newRow("letters of a reason code") << "7736AB001" << std::optional<std::string>();
    QTest::newRow("eight characters")
        << "77360100"
        << std::optional(text("КПП «77360100» должен состоять из 9 символов, а в нем символов: 8"));
    QTest::newRow("a letter among the office digits")
        << "77A601001" << std::optional(text("КПП «77A601001»: символ 3 — не цифра"));
    QTest::newRow("a small letter in the reason code")
        << "7736ab001"
        << std::optional(text("КПП «7736ab001»: символ 5 — не цифра и не заглавная латинская буква"));
    QTest::newRow("a Cyrillic letter in the reason code")
        << "77360А001"
        << std::optional(text("КПП «77360А001»: символ 6 — не цифра и не заглавная латинская буква"));
}

void CasesTest::kpp_check()
{
    QFETCH(QString, kpp);
    QFETCH(std::optional<std::string>, fault);
    QCOMPARE(cases::kpp_fault(kpp.toStdString()), fault);
}

void CasesTest::periods_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("words");

    QTest::newRow("March") << "03.2024"
                           << "март 2024 г.";
    QTest::newRow("one-digit month") << "3.2024"
                                     << "март 2024 г.";
    QTest::newRow("December") << "12.1999"
                              << "декабрь 1999 г.";
    QTest::newRow("month 13 stays as typed") << "13.2024"
                                             << "13.2024";
    QTest::newRow("month 0") << "00.2024"
                             << "00.2024";
    QTest::newRow("ISO form stays as typed") << "2024-03"
                                             << "2024-03";
    QTest::newRow("two-digit year") << "03.24"
                                    << "03.24";
}

void CasesTest::periods()
{
    QFETCH(QString, period);
    QFETCH(QString, words);
    QCOMPARE(QString::fromStdString(cases::period_in_words(period.toStdString())), words);
}

void CasesTest::details_refused_by_field_data()
{
    QTest::addColumn<cases::Case>("kept");
    QTest::addColumn<std::optional<cases::DetailField>>("field");
    QTest::addColumn<QString>("message");

    const auto with = [](auto change) {
        cases::Case kept = firm_case("9.6");
        change(kept.details);
        return kept;
    };
    using cases::DetailField;
    QTest::newRow("all right") << firm_case("9.6") << std::optional<DetailField>() << QString();
    QTest::newRow("no КПП") << with([](cases::FirmDetails &d) { d.kpp.clear(); })
                            << std::optional<DetailField>() << QString();
    QTest::newRow("entrepreneur without КПП") << with([](cases::FirmDetails &d) {
        d.inn = "500100732259";
        d.kpp.clear();
    }) << std::optional<DetailField>() << QString();
    QTest::newRow("no inspector") << with([](cases::FirmDetails &d) { d.inspector.clear(); })
                                  << std::optional<DetailField>() << QString();
    QTest::newRow("no name") << with([](cases::FirmDetails &d) { d.name.clear(); })
                             << std::optional(DetailField::name) << "Не заполнено наименование фирмы";
    QTest::newRow("no ИНН") << with([](cases::FirmDetails &d) { d.inn.clear(); })
                            << std::optional(DetailField::inn) << "Не заполнен ИНН";
    QTest::newRow("wrong ИНН")
        << with([](cases::FirmDetails &d) { d.inn = "7707083894"; }) << std::optional(DetailField::inn)
        << "ИНН «7707083894»: не сходится контрольная 10-я цифра — по контрольной сумме "
           "она должна быть 3";
    QTest::newRow("entrepreneur with КПП")
        << with([](cases::FirmDetails &d) { d.inn = "500100732259"; }) << std::optional(DetailField::kpp)
        << "У индивидуального предпринимателя (ИНН из 12 цифр) КПП нет: оставьте поле КПП пустым";
    QTest::newRow("wrong КПП") << with([](cases::FirmDetails &d) { d.kpp = "7736"; })
                               << std::optional(DetailField::kpp)
                               << "КПП «7736» должен состоять из 9 символов, а в нем символов: 4";
    QTest::newRow("no period") << with([](cases::FirmDetails &d) { d.period.clear(); })
                               << std::optional(DetailField::period)
                               << "Не заполнен период: месяц расчета в виде ММ.ГГГГ, например 03.2024";
    QTest::newRow("month 13") << with([](cases::FirmDetails &d) { d.period = "13.2024"; })
                              << std::optional(DetailField::period)
                              << "Период «13.2024»: месяц — от 01 до 12";
    QTest::newRow("period as ISO") << with([](cases::FirmDetails &d) { d.period = "2024-03"; })
                                   << std::optional(DetailField::period)
                                   << "Период «2024-03» записывается как ММ.ГГГГ, например 03.2024";
}

void CasesTest::details_refused_by_field()
{
    QFETCH(cases::Case, kept);
    QFETCH(std::optional<cases::DetailField>, field);
    QFETCH(QString, message);
    try {
        cases::check_details(kept.details);
        QVERIFY2(!field, "the details were accepted");
    } catch (const cases::DetailsError &refusal) {
        QVERIFY2(field, refusal.what());
        QCOMPARE(refusal.field(), *field);
        QCOMPARE(QString::fromUtf8(refusal.what()), message);
    }
}

// Texts are kept exactly as typed: what the computation or the details
// window would refuse, quotes, separators and line breaks among them.
void CasesTest::case_round_trips_every_text_data()
{
    QTest::addColumn<cases::Case>("kept");

    QTest::newRow("design case") << design_case();
    QTest::newRow("a firm") << firm_case("9.6");
    cases::Case awkward = firm_case("9.6");
    awkward.details.name = "ООО \"Рога; и, копыта\"\r\nфилиал\nN 2\rконец";
    awkward.details.inn = " 7707083894";
    awkward.details.kpp = "\"";
    awkward.details.period = "март";
    awkward.details.inspector = "\tИванов ";
    QTest::newRow("quotes, separators, line breaks, refused details") << awkward;
    cases::Case refused = design_case();
    refused.inputs = {"1 000 000", "12,5", "", " 8", "2e5 ", "-.", "+1E400"};
    refused.rates[0] = "16.67%";
    refused.rates[5] = "";
    refused.rates[12] = "   ";
    QTest::newRow("texts the computation refuses") << refused;
    cases::Case unusual = firm_case("9.6");
    unusual.details.name = "\xEF\xBB\xBF=SUM(A1)\u200F 😀";
    unusual.sector = tables::SectorReferenceRow{"двадцать", "4", "7", "9,6", "", "x", ""};
    unusual.details.okved = "46.31";
    unusual.details.region = "7";
    unusual.paid = {"1 000,5", "", "abc", "0", "-3", "2e1"};
    QTest::newRow("a byte order mark, a formula, invisible and astral characters") << unusual;
    cases::Case long_text = design_case();
    long_text.details.name = std::string(cases::longest_text, 'x');
    QTest::newRow("the longest text a field holds") << long_text;
}

void CasesTest::case_round_trips_every_text()
{
    QFETCH(cases::Case, kept);
    const std::string path = dir_.filePath(QStringLiteral("round.csv")).toStdString();
    cases::write_case(path, kept);
    QCOMPARE(cases::read_case(path), kept);
    // Saved again, the same bytes.
    const QByteArray first = bytes_of(QString::fromStdString(path));
    cases::write_case(path, cases::read_case(path));
    QCOMPARE(bytes_of(QString::fromStdString(path)), first);
}

void CasesTest::case_file_is_a_table_a_spreadsheet_opens()
{
    const QString path = dir_.filePath(QStringLiteral("firm.csv"));
    cases::write_case(path.toStdString(), firm_case("9.6"));
    const QByteArray expected = "\xEF\xBB\xBF" + case_header + ";Десятичный разделитель" + result_header
        + "ООО «Ромашка»;7707083893;773601001;03.2024;Петрова А. В.;;;1000000;80;8;3000;200000;10000;8000;"
          "16,67;2,5;1,5;29;3,6;5,4;1,5;1;12;10;2;5;35;Исходные ставки;;;;;;;2023;46;;9.6;;;65000;,;"
          "1000000,00;166700,00;800000,00;133360,00;33340,00;833300,00;20832,50;12499,50;24000,00;6960,00;"
          "864,00;1296,00;360,00;240,00;2880,00;1666,67;10000,00;333,33;8000,00;400,00;740619,17;79208,00;"
          "27722,80;51485,20;374448,13;37,44;5,15;\r\n";
    QCOMPARE(bytes_of(path), expected);
}

// A case file as the program's earlier version wrote it (the register still
// keeps cases so): the texts as typed, the results with the point, no
// "Десятичный разделитель". It opens as it did, every text as it stands.
void CasesTest::earlier_case_file_opens_as_it_did_data()
{
    QTest::addColumn<cases::Case>("kept");

    QTest::newRow("a firm") << firm_case("9.6");
    cases::Case refused = firm_case("9.6");
    refused.inputs = {"1 000 000", "12,5", "", " 8", "2e5 ", "-.", "+1E400"};
    refused.rates[0] = "16.67%";
    QTest::newRow("texts the computation refuses") << refused;
}

void CasesTest::earlier_case_file_opens_as_it_did()
{
    QFETCH(cases::Case, kept);
    const QString path = dir_.filePath(QStringLiteral("earlier.csv"));
    cases::write_case(path.toStdString(), kept, cases::CaseNumbers::with_point);
    QCOMPARE(cases::read_case(path.toStdString()), kept);
    if (QTest::currentDataTag() == QLatin1String("a firm"))
        QCOMPARE(bytes_of(path), earlier_firm_file);
    // Written anew, it says the decimal comma.
    cases::write_case(path.toStdString(), cases::read_case(path.toStdString()));
    QCOMPARE(cases::read_case(path.toStdString()), kept);
    QVERIFY(bytes_of(path).contains(";Десятичный разделитель;1 S;"));
}

// The case file in a spreadsheet set up for Russian, which knows nothing of
// the program (tests/cases/russian_spreadsheet.py, with Debian's python3):
// every result, and every input and rate typed as a number, is a number of
// the value the output window and the input and rate table windows show;
// and the file opens to every text as it was typed.
void CasesTest::russian_spreadsheet_reads_the_numbers_data()
{
    QTest::addColumn<cases::Case>("kept");

    QTest::newRow("a firm") << firm_case("9.6");
    cases::Case rates_2025 = firm_case("9.6");
    rates_2025.rates = {"16.67", "0", "0", "22", "5.1", "2.9", "0", "0", "13", "10", "2.2", "0", "25"};
    rates_2025.inputs = {"2500000.50", "62.5", "12", "45000.75", "900000", "30000.5", "12000"};
    QTest::newRow("the rates of 2025, decimals in the inputs") << rates_2025;
    cases::Case loss = firm_case("9.6");
    loss.inputs[0] = "100000";
    QTest::newRow("a loss") << loss;
    cases::Case huge = firm_case("9.6");
    huge.inputs[0] = "1e40";
    QTest::newRow("results in scientific form") << huge;
    cases::Case refused = firm_case("9.6");
    refused.inputs = {"1 000 000", "12,5", "", " 8", "2e5 ", ".5", "+1E400"};
    refused.rates[0] = "16.67%";
    QTest::newRow("texts the computation refuses") << refused;
}

void CasesTest::russian_spreadsheet_reads_the_numbers()
{
    QFETCH(cases::Case, kept);
    const QString path = dir_.filePath(QStringLiteral("spreadsheet.csv"));
    cases::write_case(path.toStdString(), kept);

    QProcess reader;
    reader.start(QStringLiteral(DEBIAN_PYTHON3), {QStringLiteral(RUSSIAN_SPREADSHEET_READER), path});
    QVERIFY(reader.waitForFinished(30000));
    QCOMPARE(reader.readAllStandardError(), QByteArray());
    const QJsonObject read = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    const QJsonArray header = read.value(QStringLiteral("header")).toArray();
    const QJsonArray row = read.value(QStringLiteral("rows")).toArray().at(0).toArray();
    QCOMPARE(row.size(), header.size());
    const auto cell_of = [&header, &row](const QString &column) {
        for (qsizetype k = 0; k < header.size(); ++k)
            if (header.at(k).toString() == column)
                return row.at(k).toArray();
        return QJsonArray();
    };
    // A text the windows read as a number of finite value is one for the
    // spreadsheet too, of the same value; any other is not.
    const auto check = [&cell_of](const QString &column, const std::string &typed) {
        const QJsonArray cell = cell_of(column);
        QVERIFY2(!cell.isEmpty(), qPrintable(column));
        std::optional<double> value;
        if (!calc::first_invalid_position(typed) && typed.find_first_of("0123456789") != std::string::npos) {
            try {
                value = calc::parse_number(typed);
            } catch (const calc::ArithmeticError &) {
            }
        }
        const QString seen = QString::fromUtf8(QJsonDocument(cell).toJson(QJsonDocument::Compact));
        if (value) {
            QVERIFY2(cell.at(0).toString() == QLatin1String("number"), qPrintable(column + u' ' + seen));
            QVERIFY2(cell.at(1).toDouble() == *value, qPrintable(column + u' ' + seen));
        } else {
            QVERIFY2(cell.at(0).toString() == QLatin1String("text"), qPrintable(column + u' ' + seen));
        }
    };
    for (std::size_t i = 0; i < calc::input_count; ++i)
        check(QString::fromUtf8(calc::input_symbols[i].data()), kept.inputs[i]);
    for (std::size_t r = 0; r < calc::rate_count; ++r)
        check(QString::fromUtf8(calc::rate_captions[r].data()), kept.rates[r]);

    const cases::CaseFigures figures = cases::figures_of(kept, {});
    for (std::size_t position = 1; position <= calc::result_count; ++position) {
        const QString column = QString::fromStdString(tables::result_headers()[position - 1]);
        const QJsonArray cell = cell_of(column);
        if (position > figures.results.delivered) {
            QCOMPARE(cell, (QJsonArray{QStringLiteral("text"), QString()}));
            continue;
        }
        // The value the output window shows: its text, two decimals.
        const double shown = calc::parse_number(calc::format_number(figures.results.values[position - 1]));
        QCOMPARE(cell.at(0).toString(), QStringLiteral("number"));
        QCOMPARE(cell.at(1).toDouble(), shown);
    }

    QCOMPARE(cases::read_case(path.toStdString()), kept);
}

void CasesTest::batch_program_computes_a_case_file_to_the_same_bytes_data()
{
    QTest::addColumn<cases::Case>("kept");
    QTest::addColumn<cases::CaseNumbers>("numbers");

    QTest::newRow("a firm") << firm_case("9.6") << cases::CaseNumbers::decimal_comma;
    QTest::newRow("a firm, with the point") << firm_case("9.6") << cases::CaseNumbers::with_point;
    cases::Case loss = firm_case("9.6");
    loss.inputs[0] = "100000";
    QTest::newRow("a loss") << loss << cases::CaseNumbers::decimal_comma;
    QTest::newRow("a loss, with the point") << loss << cases::CaseNumbers::with_point;
    cases::Case stopped = firm_case("9.6");
    stopped.inputs[0] = "0";
    QTest::newRow("a stop at position 26") << stopped << cases::CaseNumbers::decimal_comma;
    QTest::newRow("a stop at position 26, with the point") << stopped << cases::CaseNumbers::with_point;
    cases::Case refused = firm_case("9.6");
    refused.inputs[1] = "12,5";
    QTest::newRow("a refused text") << refused << cases::CaseNumbers::decimal_comma;
    QTest::newRow("a refused text, with the point") << refused << cases::CaseNumbers::with_point;
    cases::Case quoted = firm_case("9.6");
    quoted.details.name = "\"Рога; и копыта\"\r\n2";
    QTest::newRow("quoted details") << quoted << cases::CaseNumbers::decimal_comma;
    cases::Case whole_numbers = firm_case("9.6");
    whole_numbers.rates = {"20", "0", "0", "22", "5", "3", "0", "0", "13", "10", "2", "0", "25"};
    whole_numbers.rate_set.clear();
    QTest::newRow("no decimal separator in any number") << whole_numbers << cases::CaseNumbers::decimal_comma;
    cases::Case refused_point = firm_case("9.6");
    refused_point.rates[0] = "16.67%";
    QTest::newRow("a refused text with a point") << refused_point << cases::CaseNumbers::decimal_comma;
    QTest::newRow("quoted details, with the point") << quoted << cases::CaseNumbers::with_point;
}

void CasesTest::batch_program_computes_a_case_file_to_the_same_bytes()
{
    QFETCH(cases::Case, kept);
    QFETCH(cases::CaseNumbers, numbers);
    const QString path = dir_.filePath(QStringLiteral("batch.csv"));
    cases::write_case(path.toStdString(), kept, numbers);
    // A case file says its decimal comma, which the batch program takes
    // from it. One with the point holds the windows' texts as typed: a text
    // the windows refuse for its comma would have the batch program read
    // the row with the comma unless it is told the separator.
    const bool refused_for_a_comma = numbers == cases::CaseNumbers::with_point
        && std::any_of(kept.inputs.begin(), kept.inputs.end(),
            [](const std::string &text) { return text.find(',') != std::string::npos; });
    QStringList arguments{path};
    if (refused_for_a_comma)
        arguments.prepend(QStringLiteral("--decimal-point"));
    QProcess batch;
    batch.start(QStringLiteral(KALVENTA_BATCH_BINARY), arguments);
    QVERIFY(batch.waitForFinished(30000));
    QCOMPARE(batch.readAllStandardError(), QByteArray());
    QCOMPARE(batch.readAllStandardOutput(), bytes_of(path));
}

void CasesTest::only_the_seven_inputs_are_required()
{
    const QString path = dir_.filePath(QStringLiteral("inputs.csv"));
    // Written by hand in a spreadsheet: commas, LF, no byte order mark, the
    // columns in another order, one rate.
    QVERIFY(
        write_bytes(path, "y4,y3,K,w,n,pz,S,ст.13,ИНН\n8000,10000,200000,3000,8,80,1000000,20,7707083893\n"));
    cases::Case expected = design_case();
    expected.rates[12] = "20";
    expected.rate_set.clear();
    expected.details.inn = "7707083893";
    expected.sector.reset();
    QCOMPARE(cases::read_case(path.toStdString()), expected);
}

// The results an earlier computation wrote are computed anew when the case
// is opened: what a spreadsheet left in them does not matter.
void CasesTest::results_columns_are_not_read()
{
    const QString path = dir_.filePath(QStringLiteral("results.csv"));
    QVERIFY(write_bytes(path, "S;pz;n;w;K;y3;y4;1 S;26 N_B;Ошибка\r\n1;2;3;4;5;6;7;abc;;=1/0\r\n"));
    cases::Case expected = design_case();
    expected.inputs = {"1", "2", "3", "4", "5", "6", "7"};
    // A table without the column names no set.
    expected.rate_set.clear();
    expected.sector.reset();
    QCOMPARE(cases::read_case(path.toStdString()), expected);
}

void CasesTest::bad_case_files_refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    const QByteArray row = ";1000000;80;8;3000;200000;10000;8000";
    QTest::newRow("empty") << QByteArray() << ": файл пуст: нет ни заголовка, ни строки расчета";
    QTest::newRow("a header alone") << QByteArray("ИНН;S;pz;n;w;K;y3;y4\r\n")
                                    << ": после заголовка нет строки расчета";
    QTest::newRow("no K")
        << QByteArray("ИНН;S;pz;n;w;y3;y4\r\n1;2;3;4;5;6;7\r\n")
        << ", строка 1: в заголовке нет обязательного столбца «K» (Среднегодовая стоимость имущества)";
    QTest::newRow("no inputs at all")
        << QByteArray("Наименование;ИНН\r\nА;1\r\n")
        << ", строка 1: в заголовке нет обязательных столбцов «S» (Выручка), «pz» (% прямых затрат), «n» "
           "(Численность сотрудников), «w» (Средняя зарплата), «K» (Среднегодовая стоимость имущества), "
           "«y3» (Хозяйственные расходы), «y4» (Реклама)";
    QTest::newRow("several rows") << QByteArray("ИНН;S;pz;n;w;K;y3;y4\r\n1" + row + "\r\n\r\n2" + row
        + "\r\n") << ", строка 4: в файле больше одной строки расчета: здесь начинается вторая";
    QTest::newRow("a field too few") << QByteArray("ИНН;S;pz;n;w;K;y3;y4\r\n1;2;3;4;5;6;7\r\n")
                                     << ", строка 2: в строке полей: 7, а столбцов в заголовке: 8";
    QTest::newRow("text after a closing quote")
        << QByteArray("ИНН;S;pz;n;w;K;y3;y4\r\n\"1\"x" + row + "\r\n")
        << ", строка 2: поле 1: после закрывающей кавычки идёт другой текст";
    QTest::newRow("a quote left open") << QByteArray("ИНН;S;pz;n;w;K;y3;y4\r\n\"1" + row + "\r\n") << "";
    QTest::newRow("an input named twice")
        << QByteArray("S;pz;n;w;K;y3;y4;S\r\n1;2;3;4;5;6;7;8\r\n")
        << ", строка 1: столбец «S» встречается в заголовке дважды (столбцы 1 и 8)";
    QTest::newRow("a detail named twice")
        << QByteArray("ИНН;S;pz;n;w;K;y3;y4;ИНН\r\n1" + row + ";2\r\n")
        << ", строка 1: столбец «ИНН» встречается в заголовке дважды (столбцы 1 и 9)";
    QTest::newRow("Windows-1251 text") << QByteArray("ИНН;S;pz;n;w;K;y3;y4\r\n\xCE\xCE\xCE" + row + "\r\n")
                                       << ", строка 2: столбец 1: текст не в кодировке UTF-8";
    QTest::newRow("a text longer than a field holds")
        << QByteArray(
               "Наименование;S;pz;n;w;K;y3;y4\r\n" + QByteArray(cases::longest_text + 1, 'x') + row + "\r\n")
        << ", строка 2: в столбце «Наименование» текст длиннее 32767 символов: столько поле окна не вмещает";
    QTest::newRow("larger than a case can be")
        << QByteArray("Наименование;S;pz;n;w;K;y3;y4\r\n" + QByteArray(2 * 1024 * 1024, 'x') + row + "\r\n")
        << ": файл слишком велик: в таблице из заголовка и одной строки не бывает больше 1024 КиБ";
}

// Each refusal names the file and what is wrong.
void CasesTest::bad_case_files_refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = dir_.filePath(QStringLiteral("bad.csv"));
    QVERIFY(write_bytes(path, bytes));
    const std::optional<std::string> refusal = refusal_of(path.toStdString());
    QVERIFY2(refusal, "the file was read");
    const QString message = QString::fromStdString(*refusal);
    QVERIFY2(message.startsWith(path), qPrintable(message));
    if (!reason.isEmpty())
        QCOMPARE(message.mid(path.size()), reason);
}

void CasesTest::not_regular_files_refused_without_waiting()
{
    const QString fifo = dir_.filePath(QStringLiteral("fifo.csv"));
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QCOMPARE(refusal_of(fifo.toStdString()),
        std::optional(fifo.toStdString() + ": это не обычный файл, а устройство, канал или сокет"));
    QCOMPARE(refusal_of("/dev/zero"),
        std::optional(text("/dev/zero: это не обычный файл, а устройство, канал или сокет")));
    QCOMPARE(refusal_of(dir_.path().toStdString()),
        std::optional(dir_.path().toStdString() + ": это папка, а не файл"));
    const std::string missing = dir_.filePath(QStringLiteral("missing.csv")).toStdString();
    QCOMPARE(
        refusal_of(missing), std::optional(missing + ": не удаётся открыть: нет такого файла или папки"));
}

// Saving writes beside the file and renames: where that cannot be done, the
// old file stays whole. A read-only mount stops even root.
void CasesTest::failed_save_keeps_the_old_file()
{
    ScratchMount mount;
    if (!mount.mounted())
        QSKIP("mounting a tmpfs needs root");
    const QString path = mount.path(QStringLiteral("firm.csv"));
    cases::write_case(path.toStdString(), firm_case("9.6"));
    const QByteArray old = bytes_of(path);
    QVERIFY(mount.make_folder_read_only());

    cases::Case changed = firm_case("9.6");
    changed.inputs[0] = "2000000";
    try {
        cases::write_case(path.toStdString(), changed);
        QFAIL("the case was saved on a read-only mount");
    } catch (const files::FileError &error) {
        QCOMPARE(QString::fromUtf8(error.what()),
            path
                + QStringLiteral(": не удаётся создать файл в папке «%1»: файловая система только для чтения")
                      .arg(mount.path()));
    }
    QCOMPARE(bytes_of(path), old);
    QCOMPARE(cases::read_case(path.toStdString()), firm_case("9.6"));
}

// "-" names a file here, never standard input or output.
void CasesTest::file_named_dash_is_a_file()
{
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_.path()));
    auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });
    cases::write_case("-", firm_case("9.6"));
    QVERIFY(bytes_of(dir_.filePath(QStringLiteral("-"))).startsWith("\xEF\xBB\xBF"));
    QCOMPARE(cases::read_case("-"), firm_case("9.6"));
}

void CasesTest::references_checked_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("fault");

    QTest::newRow("a class for the country")
        << QStringList{"2025", "46", "", "3.2", "12.5", "", ""} << QString();
    QTest::newRow("as Russians write numbers")
        << QStringList{"2025", "46.31", "77", "3,2", "-1,5", "4,1", "80 000,50"} << QString();
    QTest::newRow("the finest code") << QStringList{"2025", "46.31.11", "01", "0", "0", "", "0"} << QString();
    QTest::newRow("a two-digit year") << QStringList{"25", "46", "", "3.2", "12.5", "", ""}
                                      << "столбец «Год»: «25» — не год; год пишется четырьмя цифрами";
    for (const char *code : {"4", "46.", "46.123", "46,3", "46.3.1.2.5", "А6"})
        QTest::newRow(qPrintable(QStringLiteral("code %1").arg(QString::fromUtf8(code))))
            << QStringList{"2025", QString::fromUtf8(code), "", "3.2", "12.5", "", ""}
            << QStringLiteral("столбец «Код ОКВЭД»: «%1» — не код ОКВЭД; код пишется как 46, 46.3 или 46.31")
                   .arg(QString::fromUtf8(code));
    QTest::newRow("a region of three digits") << QStringList{"2025", "46", "777", "3.2", "12.5", "",
        ""} << "столбец «Регион»: «777» — не код региона; код — две цифры (77), для всей страны столбец пуст";
    QTest::newRow("no burden") << QStringList{"2025", "46", "", "", "12.5", "", ""}
                               << "столбец «Налоговая нагрузка, %» не заполнен";
    QTest::newRow("no profitability, no wage")
        << QStringList{"2025", "46", "", "3.2", "", "", ""} << QString();
    QTest::newRow("a burden that is no number") << QStringList{"2025", "46", "", "3.2%", "12.5", "", ""}
                                                << "столбец «Налоговая нагрузка, %»: «3.2%» — не число";
    QTest::newRow("a negative wage") << QStringList{"2025", "46", "", "3.2", "12.5", "", "-1"}
                                     << "столбец «Средняя зарплата, руб.»: зарплата не бывает меньше нуля";
}

void CasesTest::references_checked()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, fault);
    std::array<std::string, tables::reference_columns.size()> row;
    for (std::size_t k = 0; k < row.size(); ++k)
        row[k] = texts[static_cast<qsizetype>(k)].toStdString();
    const auto found = tables::reference_fault(tables::row_of(row));
    QCOMPARE(found ? QString::fromStdString(*found) : QString(), fault);
}

// The table is kept exactly as typed, in a table a spreadsheet opens; an
// earlier version's averages become the first row until the table is kept.
void CasesTest::references_kept_in_the_settings_file()
{
    const QString config = dir_.filePath(QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    const std::string path = cases::default_references_file();
    QCOMPARE(QString::fromStdString(path), config + QStringLiteral("/kalventa/sector-references.csv"));
    QCOMPARE(cases::read_references(path), tables::SectorReferenceTable{});

    // What the earlier version kept.
    QVERIFY(QDir().mkpath(config + QStringLiteral("/kalventa")));
    const QByteArray earlier =
        "\xEF\xBB\xBFГод показателей отрасли;Налоговая нагрузка отрасли (%);Зарплата в "
        "отрасли по региону (руб.)\r\n2023;9.6;65000\r\n";
    QVERIFY(write_bytes(QString::fromStdString(cases::earlier_averages_file()), earlier));
    QCOMPARE(cases::read_references(path),
        (tables::SectorReferenceTable{{"2023", "46", "", "9.6", "", "", "65000"}}));

    const tables::SectorReferenceTable kept{{"2025", "46", "", "3,2", "12,5", "", "80 000"},
        {"2025", "46.3", "77", "2.9", "10.1", "4", "95000"}, {"2024", "46.31.11", "01", "-0,5", "1", "", ""}};
    cases::write_references(path, kept);
    QCOMPARE(cases::read_references(path), kept);
    QCOMPARE(bytes_of(QString::fromStdString(path)),
        QByteArray("\xEF\xBB\xBFГод;Код ОКВЭД;Регион;Налоговая нагрузка, %;Рентабельность проданных товаров, "
                   "%;Рентабельность активов, %;Средняя зарплата, руб.\r\n2025;46;;3,2;12,5;;80 000\r\n"
                   "2025;46.3;77;2.9;10.1;4;95000\r\n2024;46.31.11;01;-0,5;1;;\r\n"));
    // The earlier file stays as it was.
    QCOMPARE(bytes_of(QString::fromStdString(cases::earlier_averages_file())), earlier);

    QVERIFY(write_bytes(QString::fromStdString(path), "Год;Код ОКВЭД\r\n2025;46\r\n"));
    try {
        cases::read_references(path);
        QFAIL("a table without the burden was read");
    } catch (const files::FileError &error) {
        QCOMPARE(QString::fromUtf8(error.what()),
            QString::fromStdString(path)
                + QStringLiteral(", строка 1: в заголовке нет столбцов показателей отрасли: «Регион», "
                                 "«Налоговая нагрузка, %», «Рентабельность проданных товаров, %»"));
    }
}

// The texts of the two sets the program comes with, as the tax code sets
// the rates for 2025.
void CasesTest::built_in_rate_sets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("rates");
    QTest::newRow("design") << "Исходные ставки"
                            << QStringList{"16.67", "2.5", "1.5", "29", "3.6", "5.4", "1.5", "1", "12", "10",
                                   "2", "5", "35"};
    QTest::newRow("2025") << "2025"
                          << QStringList{"16.67", "0", "0", "22", "5.1", "2.9", "0", "0", "13", "10", "2.2",
                                 "0", "25"};
}

void CasesTest::built_in_rate_sets()
{
    QFETCH(QString, name);
    QFETCH(QStringList, rates);
    const cases::RateSets sets;
    const cases::RateSet *set = sets.find(name.toStdString());
    QVERIFY(set != nullptr);
    QVERIFY(set->built_in);
    QStringList texts;
    for (const std::string &text : set->rates)
        texts << QString::fromStdString(text);
    QCOMPARE(texts, rates);
    // Neither changed nor removed.
    cases::RateSets kept(dir_.filePath(QStringLiteral("sets.csv")).toStdString());
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, kept.save(name.toStdString(), set->rates));
    QVERIFY(!kept.remove(name.toStdString()));
    QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("sets.csv"))));
}

// Texts come back as typed, whatever they hold: spaces, a comma, quotes,
// separators and line ends of the file, letters.
void CasesTest::rate_sets_kept_exactly()
{
    const QString config = dir_.filePath(QStringLiteral("config-rates"));
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    const std::string path = cases::default_rate_sets_file();
    QCOMPARE(QString::fromStdString(path), config + QStringLiteral("/kalventa/rate-sets.csv"));
    cases::RateSets sets(path);
    QCOMPARE(sets.all().size(), std::size_t(2));

    const calc::RateTexts odd{
        "  20", "1,5", "\"5\"", "a;b", "x\r\ny", "", "0", "2E1", "-3", "ё", "1.", ".5", "35 "};
    sets.save("Регион 77; 2024 \"льготы\"", odd);
    const calc::RateTexts plain{"16.67", "0", "0", "22", "5.1", "2.9", "0", "0", "13", "10", "2", "0", "20"};
    sets.save("2024", plain);

    const cases::RateSets read(path);
    QCOMPARE(read.all().size(), std::size_t(4));
    QCOMPARE(read.all()[2], (cases::RateSet{"Регион 77; 2024 \"льготы\"", odd, false}));
    QCOMPARE(read.all()[3], (cases::RateSet{"2024", plain, false}));
    QCOMPARE(QString::fromStdString(read.names()),
        QStringLiteral("«Исходные ставки», «2025», «Регион 77; 2024 \"льготы\"», «2024»"));
    // The user's alone.
    QCOMPARE(
        QFileInfo(config + QStringLiteral("/kalventa")).permissions() & (QFile::ReadGroup | QFile::ReadOther),
        QFile::Permissions());
}

void CasesTest::rate_sets_replaced_and_removed()
{
    const std::string path = dir_.filePath(QStringLiteral("sets.csv")).toStdString();
    cases::RateSets sets(path);
    calc::RateTexts rates = cases::built_in_rate_sets()[1].rates;
    sets.save("Мой", rates);
    sets.save("Другой", rates);
    rates[12] = "20";
    sets.save("Мой", rates);
    QCOMPARE(cases::RateSets(path).find("Мой")->rates, rates);
    // Replaced in its place, not added again.
    QCOMPARE(cases::RateSets(path).all().size(), std::size_t(4));

    QVERIFY(sets.remove("Мой"));
    QVERIFY(!sets.remove("Мой"));
    const cases::RateSets read(path);
    QVERIFY(read.find("Мой") == nullptr);
    QVERIFY(read.find("Другой") != nullptr);
    QVERIFY(read.find("2025") != nullptr);
}

void CasesTest::damaged_rate_sets_file_refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray header =
        "Набор ставок;ст.1;ст.2;ст.3;ст.4;ст.5;ст.6;ст.7;ст.8;ст.9;ст.10;ст.11;ст.12;ст.13\r\n";
    const QByteArray rates = ";16.67;0;0;22;5.1;2.9;0;0;13;10;2.2;0;25\r\n";
    QTest::newRow("a rate missing") << QByteArray("Набор ставок;ст.1\r\nА;1\r\n")
                                    << "строка 1: в заголовке нет столбца «ст.2»";
    QTest::newRow("no name column") << QByteArray("ст.1;ст.2\r\n1;2\r\n")
                                    << "строка 1: в заголовке нет столбца «Набор ставок»";
    QTest::newRow("a set twice") << header + "А" + rates + "А" + rates
                                 << "строка 3: набор «А» записан дважды";
    QTest::newRow("a built-in name") << header + "2025" + rates
                                     << "строка 2: набор «2025» встроен в программу: его нельзя изменить, "
                                        "сохраните ставки под другим именем";
    QTest::newRow("no name") << header + rates << "строка 2: у набора ставок должно быть имя";
    QTest::newRow("short row") << header + "А;1\r\n"
                               << "строка 2: в строке полей: 2, а столбцов в заголовке: 14";
    QTest::newRow("not UTF-8") << header + "\xC0\xC1" + rates
                               << "строка 2: столбец 1: текст не в кодировке UTF-8";
}

// A damaged file is named with what is wrong; the built-in sets stay.
void CasesTest::damaged_rate_sets_file_refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString path = dir_.filePath(QStringLiteral("sets.csv"));
    QVERIFY(write_bytes(path, bytes));
    try {
        const cases::RateSets sets(path.toStdString());
        QFAIL("a damaged file was read");
    } catch (const files::FileError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), path + QStringLiteral(", ") + message);
    }
    QCOMPARE(cases::RateSets().all(), cases::built_in_rate_sets());
}

// A set that cannot be written changes nothing, neither the file nor the
// sets at hand.
void CasesTest::unwritable_rate_sets_file_keeps_the_sets()
{
    // The settings folder's place is taken by a file.
    QVERIFY(write_bytes(dir_.filePath(QStringLiteral("kalventa")), "a file"));
    const std::string path = dir_.filePath(QStringLiteral("kalventa/rate-sets.csv")).toStdString();
    cases::RateSets sets(path);
    try {
        sets.save("Мой", cases::built_in_rate_sets()[0].rates);
        QFAIL("a set was kept where nothing can be written");
    } catch (const files::FileError &error) {
        QVERIFY2(
            QString::fromUtf8(error.what()).startsWith(QString::fromStdString(path) + QStringLiteral(": ")),
            error.what());
    }
    QCOMPARE(sets.all(), cases::built_in_rate_sets());
    QVERIFY(sets.find("2025") != nullptr);
}

// A setting written leaves the others in the file, also ones this program
// does not know.
void CasesTest::settings_keep_what_they_do_not_know()
{
    const std::string path = dir_.filePath(QStringLiteral("settings.csv")).toStdString();
    QVERIFY(cases::read_settings(path).empty());
    QVERIFY(write_bytes(QString::fromStdString(path), "\xEF\xBB\xBFЧужое;Набор ставок\r\nзначение;2025\r\n"));
    cases::write_setting(path, cases::rate_set_setting, "Мой");
    const cases::ProgramSettings settings = cases::read_settings(path);
    QCOMPARE(settings.size(), std::size_t(2));
    QCOMPARE(settings.at("Чужое"), std::string("значение"));
    QCOMPARE(settings.at("Набор ставок"), std::string("Мой"));
    // A damaged file gives way to the setting written.
    QVERIFY(write_bytes(QString::fromStdString(path), "\xC0;\r\n"));
    cases::write_setting(path, cases::rate_set_setting, "2025");
    QCOMPARE(cases::read_settings(path).at("Набор ставок"), std::string("2025"));
}

void CasesTest::references_through_another_users_link_refused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("sector references")
        << "sector-references.csv"
        << QByteArray("Год;Код ОКВЭД;Регион;Налоговая нагрузка, %\r\n2023;46;;0.1\r\n");
    QTest::newRow("an earlier version's averages")
        << "sector-averages.csv"
        << QByteArray("Год показателей отрасли;Налоговая нагрузка отрасли (%);Зарплата в отрасли по региону "
                      "(руб.)\r\n"
                      "2023;0.1;1\r\n");
    QTest::newRow("rate sets") << "rate-sets.csv" << QByteArray("Набор ставок;ст.1\r\nЧужой;0\r\n");
    QTest::newRow("settings") << "settings.csv" << QByteArray("Набор ставок\r\nЧужой\r\n");
}

// Another user's link in a shared settings folder leads to that user's
// settings: they are refused, naming the link, rather than taken for the
// user's own (references that would hide every flag, rates of another's
// choosing). Run as root: the other user is nobody.
void CasesTest::references_through_another_users_link_refused()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    if (::geteuid() != 0)
        QSKIP("another user's link is made as root");
    const QString shared = dir_.filePath(QStringLiteral("shared-config-") + file);
    QVERIFY(QDir().mkpath(shared + QStringLiteral("/kalventa")));
    for (const QString &folder : {shared, shared + QStringLiteral("/kalventa")})
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
    const QString theirs = dir_.filePath(QStringLiteral("theirs-") + file);
    QVERIFY(write_bytes(theirs, bytes));
    QCOMPARE(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    const QString link = shared + QStringLiteral("/kalventa/") + file;
    QCOMPARE(::symlink(QFile::encodeName(theirs).constData(), QFile::encodeName(link).constData()), 0);
    QCOMPARE(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
    const std::string path = link.toStdString();
    const std::string folder = (shared + QStringLiteral("/kalventa")).toStdString();
    try {
        if (file == QLatin1String("rate-sets.csv")) {
            const cases::RateSets sets(path);
            QFAIL(
                qPrintable(QStringLiteral("another user's rate sets were read: %1").arg(sets.all().size())));
        } else if (file == QLatin1String("settings.csv")) {
            const cases::ProgramSettings settings = cases::read_settings(path);
            QFAIL(qPrintable(QStringLiteral("another user's settings were read: %1").arg(settings.size())));
        } else {
            // The earlier version's file is read when the table is missing.
            const tables::SectorReferenceTable read =
                cases::read_references(folder + "/sector-references.csv");
            QFAIL(qPrintable(QStringLiteral("another user's references were read: %1").arg(read.size())));
        }
    } catch (const files::FileError &error) {
        QCOMPARE(QString::fromUtf8(error.what()),
            QStringLiteral(
                "%1: не удаётся прочитать настройки: ссылка «%1» принадлежит другому пользователю, а "
                "настройки программа читает только из своих файлов и папок")
                .arg(link));
    }
}

// A case file a spreadsheet saved in Windows-1251 is read as the batch
// program and the table window read it.
void CasesTest::case_file_in_windows_1251_read_as_tables_are()
{
    const QString path = dir_.filePath(QStringLiteral("cp1251.csv"));
    const QString text = QStringLiteral("Наименование;ИНН;S;pz;n;w;K;y3;y4\r\n"
                                        "ООО «Ёлка»;7707083893;1000000;80;8;3000;200000;10000;8000\r\n");
    QVERIFY(write_bytes(path, cp1251(text)));
    const cases::Case read = cases::read_case(path.toStdString());
    QCOMPARE(QString::fromStdString(read.details.name), QStringLiteral("ООО «Ёлка»"));
    QCOMPARE(read.inputs[0], std::string("1000000"));
    // 0x98, which Windows-1251 leaves undefined, is refused with the line.
    QVERIFY(write_bytes(path, cp1251(text) + "\x98\r\n"));
    const std::optional<std::string> refusal = refusal_of(path.toStdString());
    QVERIFY(refusal);
    QVERIFY2(
        QString::fromStdString(*refusal).contains(QStringLiteral("строка 3: байт 0x98")), refusal->c_str());
}

void CasesTest::new_files_readable_by_their_user_alone_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("old_mode"); // 0: no file before
    QTest::addColumn<int>("mode");

    // A case and the settings are the user's alone, whatever the creation
    // mask; a file that is there keeps its mode; results are written as the
    // batch program's documented files are, 0666 less the mask.
    QTest::newRow("new case") << "case" << 0 << 0600;
    QTest::newRow("new settings") << "settings" << 0 << 0600;
    QTest::newRow("new results") << "results" << 0 << 0644;
    QTest::newRow("case over a file shared with the group") << "case" << 0640 << 0640;
    QTest::newRow("settings over a file others read") << "settings" << 0644 << 0644;
    QTest::newRow("results over a private file") << "results" << 0600 << 0600;
}

void CasesTest::new_files_readable_by_their_user_alone()
{
    QFETCH(QString, written);
    QFETCH(int, old_mode);
    QFETCH(int, mode);
    const QString path = dir_.filePath(QStringLiteral("file-") + QString::number(old_mode) + written);
    const bool as_root = ::geteuid() == 0;
    if (old_mode != 0) {
        QVERIFY(write_bytes(path, "old"));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(old_mode)), 0);
        // As root, a file that is there also keeps its owner.
        if (as_root)
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    const mode_t mask = ::umask(022);
    const auto restore = qScopeGuard([mask] { ::umask(mask); });
    const std::string file = QFile::encodeName(path).toStdString();
    if (written == QLatin1String("case")) {
        cases::write_case(file, firm_case("9.6"));
    } else if (written == QLatin1String("settings")) {
        cases::write_references(file, {tables::SectorReferenceRow{"2023", "46", "", "9.6", "", "", "65000"}});
    } else {
        tables::ResultsFile results(file);
        files::MemorySource source("firms.csv", "S;pz;n;w;K;y3;y4\n1;2;3;4;5;6;7\n");
        tables::TableReader reader(source, {});
        const tables::OutputLayout layout = tables::OutputLayout::of(reader.header(), reader.columns(), {});
        results.writer(layout, reader.output_form())->finish();
        results.commit();
    }
    struct stat status { };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    QCOMPARE(static_cast<int>(status.st_mode & 07777), mode);
    if (old_mode != 0 && as_root)
        QCOMPARE(status.st_uid, uid_t(65534));
}

QTEST_GUILESS_MAIN(CasesTest)
#include "tst_cases.moc"
