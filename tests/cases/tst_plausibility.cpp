#include "case_fixtures.h"

#include "cases/case_figures.h"
#include "cases/plausibility.h"

#include <QStringList>
#include <QTest>

#include <string>
#include <vector>

namespace {

QStringList listed(const std::vector<std::string> &remarks)
{
    QStringList texts;
    for (const std::string &remark : remarks)
        texts << QString::fromStdString(remark);
    return texts;
}

// April 2026, the month the remarks compare periods with.
const cases::Month today{4, 2026};

} // namespace

class PlausibilityTest : public QObject {
    Q_OBJECT

private slots:
    void remarks_data();
    void remarks();
    void remarks_on_a_case_take_its_row_of_references();
};

// The inputs are texts in the program's grammar; the period and the year as
// typed. Each row changes the design figures by what it names.
void PlausibilityTest::remarks_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QStringList>("expected");

    const QStringList design{"1000000", "80", "8", "3000", "200000", "10000", "8000"};
    const auto with = [&design](int index, const QString &text) {
        QStringList inputs = design;
        inputs[index] = text;
        return inputs;
    };
    QTest::newRow("a firm as it can be") << design << "03.2024"
                                         << "2024" << QStringList();
    QTest::newRow("nothing but the inputs") << design << ""
                                            << "" << QStringList();
    QTest::newRow("negative revenue") << with(0, "-1000000") << "03.2024"
                                      << "" << QStringList{"Выручка меньше нуля."};
    QTest::newRow("negative staff") << with(2, "-8") << ""
                                    << "" << QStringList{"Численность сотрудников меньше нуля."};
    QTest::newRow("negative wage") << with(3, "-3000") << ""
                                   << "" << QStringList{"Средняя зарплата меньше нуля."};
    QTest::newRow("negative property, costs and advertising")
        << QStringList{"1000000", "80", "8", "3000", "-1", "-0.5", "-2e3"} << ""
        << ""
        << QStringList{"Стоимость имущества меньше нуля.", "Хозяйственные расходы меньше нуля.",
               "Расходы на рекламу меньше нуля."};
    QTest::newRow("direct costs above 100 %") << with(1, "100.01") << ""
                                              << "" << QStringList{"Прямые затраты больше 100 % выручки."};
    QTest::newRow("direct costs of exactly 100 %") << with(1, "100") << ""
                                                   << "" << QStringList();
    QTest::newRow("negative direct costs") << with(1, "-5") << ""
                                           << "" << QStringList{"Доля прямых затрат меньше нуля."};
    QTest::newRow("minus zero") << with(0, "-0") << ""
                                << "" << QStringList();
    // Texts the computation refuses are its own concern.
    QTest::newRow("texts that are no numbers")
        << QStringList{"-1 000", "-12,5", "", "-", "abc", "1e999", "-."} << ""
        << "" << QStringList();
    QTest::newRow("this month") << design << "04.2026"
                                << "" << QStringList();
    QTest::newRow("next month") << design << "05.2026"
                                << "" << QStringList{"Период 05.2026 позже текущего месяца (04.2026)."};
    QTest::newRow("next year, a month written with one digit")
        << design << "1.2027"
        << "" << QStringList{"Период 01.2027 позже текущего месяца (04.2026)."};
    QTest::newRow("January 1992") << design << "01.1992"
                                  << "" << QStringList();
    QTest::newRow("December 1991") << design << "12.1991"
                                   << "" << QStringList{"Период 12.1991 раньше 1992 года."};
    QTest::newRow("a period that is no ММ.ГГГГ") << design << "2024-03"
                                                 << "2019" << QStringList();
    QTest::newRow("references a year earlier") << design << "03.2024"
                                               << "2023" << QStringList();
    QTest::newRow("references a year later") << design << "03.2024"
                                             << "2025" << QStringList();
    QTest::newRow("references two years earlier")
        << design << "03.2024"
        << "2022" << QStringList{"Показатели отрасли за 2022 год, а период — 2024 год: разница больше года."};
    QTest::newRow("references two years later")
        << design << "12.2023"
        << "2025" << QStringList{"Показатели отрасли за 2025 год, а период — 2023 год: разница больше года."};
    QTest::newRow("references without a period") << design << ""
                                                 << "2010" << QStringList();
    QTest::newRow("a year that is no year") << design << "03.2024"
                                            << "20" << QStringList();
    QTest::newRow("everything at once")
        << QStringList{"-1", "150", "-2", "-3", "200000", "10000", "8000"} << "01.2030"
        << "2010"
        << QStringList{"Выручка меньше нуля.", "Численность сотрудников меньше нуля.",
               "Средняя зарплата меньше нуля.", "Прямые затраты больше 100 % выручки.",
               "Период 01.2030 позже текущего месяца (04.2026).",
               "Показатели отрасли за 2010 год, а период — 2030 год: разница больше года."};
}

void PlausibilityTest::remarks()
{
    QFETCH(QStringList, inputs);
    QFETCH(QString, period);
    QFETCH(QString, year);
    QFETCH(QStringList, expected);
    calc::InputTexts texts;
    for (std::size_t i = 0; i < calc::input_count; ++i)
        texts[i] = inputs[static_cast<qsizetype>(i)].toStdString();
    QCOMPARE(listed(cases::plausibility_remarks(texts, period.toStdString(), year.toStdString(), today)),
        expected);
}

// A case is compared with the row of references it would be reported
// against: the table's row for its year, else the row its file recorded.
void PlausibilityTest::remarks_on_a_case_take_its_row_of_references()
{
    cases::Case kept = firm_case();
    kept.inputs[0] = "-5";
    // The recorded row is of 2023, the period March 2024.
    QCOMPARE(listed(cases::plausibility_remarks(kept, cases::reference_of(kept, {}), today)),
        QStringList{"Выручка меньше нуля."});
    kept.sector->year = "2021";
    QCOMPARE(listed(cases::plausibility_remarks(kept, cases::reference_of(kept, {}), today)),
        (QStringList{"Выручка меньше нуля.",
            "Показатели отрасли за 2021 год, а период — 2024 год: разница больше года."}));
    // A row of the table for the firm's year wins over the recorded one.
    const tables::SectorReferenceTable table{{"2024", "46", "", "3,2", "12,5", "", ""}};
    QCOMPARE(listed(cases::plausibility_remarks(kept, cases::reference_of(kept, table), today)),
        QStringList{"Выручка меньше нуля."});
    kept.sector.reset();
    kept.details.period.clear();
    QCOMPARE(listed(cases::plausibility_remarks(kept, cases::reference_of(kept, table), today)),
        QStringList{"Выручка меньше нуля."});
}

QTEST_GUILESS_MAIN(PlausibilityTest)
#include "tst_plausibility.moc"
