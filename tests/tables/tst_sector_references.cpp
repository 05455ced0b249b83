// The row of sector references a firm is compared with: the longest code
// that begins the firm's, its region's rows before the country's, its year.

#include "memory_streams.h"

#include "files/byte_streams.h"
#include "files/file_error.h"
#include "tables/sector_references.h"

#include <QTest>

#include <optional>
#include <string>

Q_DECLARE_METATYPE(std::optional<std::size_t>)

namespace {

// Rows 0 … 6.
const tables::SectorReferenceTable table{
    {"2025", "46", "", "3.0", "12", "", "80000"},
    {"2025", "46.3", "", "2.9", "10", "", ""},
    {"2025", "46.31", "77", "2.5", "9", "", "95000"},
    {"2025", "46", "77", "3.3", "11", "", "90000"},
    {"2024", "46.31", "", "2.7", "8", "", ""},
    {"2025", "47", "", "4.0", "20", "", ""},
    {"2025", "46.31.11", "", "2.1", "7", "", ""},
};

} // namespace

class SectorReferencesTest : public QObject {
    Q_OBJECT

private slots:
    void row_found_data();
    void row_found();
    void references_read_as_spreadsheets_save_them();
    void missing_columns_and_wrong_rows_refused_data();
    void missing_columns_and_wrong_rows_refused();
};

void SectorReferencesTest::row_found_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("okved");
    QTest::addColumn<QString>("region");
    QTest::addColumn<std::optional<std::size_t>>("row");
    QTest::addColumn<QString>("description");

    const auto at = [](std::size_t row) { return std::optional<std::size_t>(row); };
    QTest::newRow("the class, the country") << 2025 << "46"
                                            << "" << at(0) << "46, вся страна, 2025";
    QTest::newRow("a finer code takes the longest that begins it")
        << 2025 << "46.32"
        << "50" << at(1) << "46.3, вся страна, 2025";
    QTest::newRow("the region's row first, though shorter") << 2025 << "46.39"
                                                            << "77" << at(3) << "46, регион 77, 2025";
    QTest::newRow("the region's longest") << 2025 << "46.31.2"
                                          << "77" << at(2) << "46.31, регион 77, 2025";
    QTest::newRow("the finest code") << 2025 << "46.31.11"
                                     << "50" << at(6) << "46.31.11, вся страна, 2025";
    QTest::newRow("digits, not a text's beginning: 46.31 is no beginning of 46.3")
        << 2025 << "46.3"
        << "" << at(1) << "46.3, вся страна, 2025";
    QTest::newRow("no row of 46.1: 46.12 takes its class") << 2025 << "46.12"
                                                           << "" << at(0) << "46, вся страна, 2025";
    QTest::newRow("the year counts") << 2024 << "46.31"
                                     << "77" << at(4) << "46.31, вся страна, 2024";
    QTest::newRow("another year, no row")
        << 2023 << "46"
        << "" << std::optional<std::size_t>() << "нет строки показателей отрасли для 46, вся страна, 2023";
    QTest::newRow("another class, no row")
        << 2025 << "45.1"
        << "77" << std::optional<std::size_t>() << "нет строки показателей отрасли для 45.1, регион 77, 2025";
}

void SectorReferencesTest::row_found()
{
    QFETCH(int, year);
    QFETCH(QString, okved);
    QFETCH(QString, region);
    QFETCH(std::optional<std::size_t>, row);
    QFETCH(QString, description);
    const auto match = tables::find_reference(table, year, okved.toStdString(), region.toStdString());
    QCOMPARE(match ? std::optional<std::size_t>(match->row) : std::nullopt, row);
    const tables::ResolvedReference resolved =
        tables::resolve_reference(table, year, okved.toStdString(), region.toStdString(), std::nullopt);
    QCOMPARE(QString::fromStdString(resolved.description), description);
    if (match) {
        QCOMPARE(resolved.figures.tax_burden, tables::figures_of(table[*row]).tax_burden);
        QCOMPARE(resolved.source, tables::ResolvedReference::Source::table);
    }
}

// Windows-1251, ";", decimal commas and digit groups, columns named with
// other spaces and letters' cases, optional columns missing, blank lines.
void SectorReferencesTest::references_read_as_spreadsheets_save_them()
{
    QByteArray bytes = "\xC3\xEE\xE4;\xCA\xEE\xE4  \xCE\xCA\xC2\xDD\xC4;\xD0\xE5\xE3\xE8\xEE\xED;"
                       "\xCD\xE0\xEB\xEE\xE3\xEE\xE2\xE0\xFF \xED\xE0\xE3\xF0\xF3\xE7\xEA\xE0, %;"
                       "\xD0\xE5\xED\xF2\xE0\xE1\xE5\xEB\xFC\xED\xEE\xF1\xF2\xFC \xEF\xF0\xEE\xE4\xE0\xED"
                       "\xED\xFB\xF5 \xF2\xEE\xE2\xE0\xF0\xEE\xE2, %\r\n"
                       "2025;46;;3,2;12,5\r\n\r\n2025;46.3;77;2,9;10\r\n";
    files::MemorySource source("refs.csv", bytes.toStdString(), 3);
    const tables::SectorReferenceTable read = tables::read_reference_table(source);
    QCOMPARE(read,
        (tables::SectorReferenceTable{
            {"2025", "46", "", "3,2", "12,5", "", ""}, {"2025", "46.3", "77", "2,9", "10", "", ""}}));
    QCOMPARE(tables::figures_of(read[0]).tax_burden, std::optional<double>(3.2));
}

void SectorReferencesTest::missing_columns_and_wrong_rows_refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("no region, no profitability")
        << QByteArray("Год;Код ОКВЭД;Налоговая нагрузка, %\r\n2025;46;3\r\n")
        << "refs.csv, строка 1: в заголовке нет столбцов показателей отрасли: «Регион», «Рентабельность "
           "проданных "
           "товаров, %»";
    QTest::newRow("a code of another form")
        << QByteArray("Год;Код ОКВЭД;Регион;Налоговая нагрузка, %;Рентабельность проданных товаров, %\r\n"
                      "2025;46-31;;3;12\r\n")
        << "refs.csv, строка 2: столбец «Код ОКВЭД»: «46-31» — не код ОКВЭД; код пишется как 46, 46.3 или "
           "46.31";
    QTest::newRow("a column twice") << QByteArray(
        "Год;Год;Код ОКВЭД;Регион;Налоговая нагрузка, %;Рентабельность проданных товаров, %\r\n")
                                    << "refs.csv, строка 1: столбец «Год» встречается в заголовке дважды";
}

void SectorReferencesTest::missing_columns_and_wrong_rows_refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    files::MemorySource source("refs.csv", bytes.toStdString());
    try {
        tables::read_reference_table(source);
        QFAIL("the table was read");
    } catch (const files::FileError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

QTEST_GUILESS_MAIN(SectorReferencesTest)
#include "tst_sector_references.moc"
