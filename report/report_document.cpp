#include "report/report_document.h"

#include "calc/number_text.h"
#include "calc/vat_rate.h"
#include "cases/plausibility.h"
#include "criteria/risk_criteria.h"
#include "report/revenue_chart.h"
#include "tables/table.h"
#include "window_kit/file_dialogs.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <array>
#include <string_view>

namespace report {

namespace {

// A result as the report lists it: the number of its line in the output
// window (0 for a result that continues the line above), its formula in the
// output window's notation, and its unit; its name is the result's caption
// (tables::result_captions) without the unit.
struct ResultLine {
    int line;
    std::string_view formula;
    std::string_view unit;
};

constexpr std::string_view roubles = "руб.";
constexpr std::string_view percent = "%";

constexpr std::array<ResultLine, calc::result_count> result_lines{{
    {1, "S", roubles},
    {0, "x1 = S × ст.1", roubles},
    {2, "p_z = S × % прямых затрат", roubles},
    {0, "x2 = p_z × ст.1", roubles},
    {3, "x1 − x2", roubles},
    {4, "y = S − x1", roubles},
    {5, "x3 = y × ст.2", roubles},
    {0, "x4 = y × ст.3", roubles},
    {6, "f = численность сотрудников × средняя зарплата", roubles},
    {7, "x5 = f × ст.4", roubles},
    {0, "x6 = f × ст.5", roubles},
    {0, "x7 = f × ст.6", roubles},
    {0, "x8 = f × ст.7", roubles},
    {0, "x9 = f × ст.8", roubles},
    {0, "x13 = f × ст.9", roubles},
    {8, "y2 = ст.10 × среднегодовая стоимость имущества / 12", roubles},
    {9, "y3", roubles},
    {10, "x10 = среднегодовая стоимость имущества × ст.11 / 12", roubles},
    {11, "y4", roubles},
    {12, "x11 = y4 × ст.12", roubles},
    {13, "z = p_z − x2 + f + x5 + x6 + x7 + x8 + y2 + y3 + y4 + x3", roubles},
    {14, "V = y − z − x4 − x9 − x10 − x11", roubles},
    {15, "x12 = V × ст.13", roubles},
    {16, "ch = V − x12", roubles},
    {17, "X = x1 + x2 + … + x13", roubles},
    {18, "N_B = X / S × 100", percent},
    {19, "r = ch / S × 100", percent},
}};

// A result's name in the report: its caption, without the ", %" its unit
// column says.
QString result_name(std::size_t index)
{
    QString name = QString::fromStdString(tables::result_captions()[index]);
    if (name.endsWith(QStringLiteral(", %")))
        name.chop(3);
    return name;
}

// The units of the seven inputs, in input record order.
constexpr std::array<std::string_view, calc::input_count> input_units{
    roubles, percent, "чел.", roubles, roubles, roubles, roubles};

QString text_of(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The most characters in a row a line of the report may have to break
// within: a longer run without a space (a name of thousands of letters)
// takes time with the square of its length to lay out.
constexpr qsizetype longest_unbroken_run = 48;

bool breaks_a_line(QChar c)
{
    return c.isSpace() || c == QChar(0x200B) || c == u'-';
}

QString breakable(const QString &text)
{
    QString out;
    qsizetype run = 0;
    for (const QChar c : text) {
        if (breaks_a_line(c)) {
            run = 0;
        } else if (run == longest_unbroken_run) {
            // A place where the line may break, which shows nothing.
            out += QChar(0x200B);
            run = 0;
        }
        if (!breaks_a_line(c))
            ++run;
        out += c;
    }
    return out;
}

// A text as the document holds it: as the characters it holds, never as
// markup, and breakable where it runs long without a space.
QString html(std::string_view text)
{
    return breakable(text_of(text)).toHtmlEscaped();
}

QString html(const QString &text)
{
    return breakable(text).toHtmlEscaped();
}

// A value as the report writes it: the output window's text, written as
// Russian documents write numbers.
QString number(double value)
{
    return QString::fromStdString(calc::document_number_text(calc::format_number(value)));
}

// A text as typed: a number text is written as Russian documents write
// numbers, any other text as it stands, quoted.
QString typed(const std::string &text)
{
    if (calc::first_invalid_position(text))
        return QStringLiteral("«") + html(QString::fromStdString(text)) + QStringLiteral("»");
    return html(QString::fromStdString(calc::document_number_text(text)));
}

const QString missing = QStringLiteral("<span style=\"color:#707070\">не указано</span>");

QString detail(const std::string &text)
{
    return text.empty() ? missing : html(QString::fromStdString(text).simplified());
}

QString warning(const QString &text)
{
    return QStringLiteral("<span style=\"color:#a00000\">") + text + QStringLiteral("</span>");
}

// A section's heading, set apart from a table above it by an empty line of
// a small font (a heading's top margin does not follow a table).
QString heading(const QString &text)
{
    return QStringLiteral("<p style=\"font-size:5pt; margin:0px\">&nbsp;</p>"
                          "<h3 style=\"font-size:11.5pt; margin-top:4px; margin-bottom:6px\">")
        + text + QStringLiteral("</h3>");
}

const QString table_start =
    QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\" "
                   "style=\"border-collapse:collapse; border-color:#808080\">");
const QString table_end = QStringLiteral("</table>");

// A table's header: its row is repeated at the top of each page the table
// goes on to. The columns' widths, in per cent, when given.
QString header_row(std::initializer_list<QString> cells, std::initializer_list<int> widths = {})
{
    QString row = QStringLiteral("<thead><tr style=\"background-color:#e8e6e0\">");
    const int *width = widths.begin();
    for (const QString &cell : cells) {
        row += width != widths.end() ? QStringLiteral("<th align=\"left\" width=\"%1%\">").arg(*width++)
                                     : QStringLiteral("<th align=\"left\">");
        row += cell + QStringLiteral("</th>");
    }
    return row + QStringLiteral("</tr></thead>");
}

// A cell; a number (set to the right) is never broken over two lines.
QString cell(const QString &text, bool right = false)
{
    return (right ? QStringLiteral("<td align=\"right\" style=\"white-space:nowrap\">")
                  : QStringLiteral("<td>"))
        + text + QStringLiteral("</td>");
}

QString details_part(const ReportInput &input)
{
    const cases::FirmDetails &details = input.kept.details;
    QString part = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">");
    const auto row = [&part](const QString &name, const QString &value) {
        part += QStringLiteral("<tr><td style=\"padding-right:12px\"><b>") + name
            + QStringLiteral("</b></td><td>") + value + QStringLiteral("</td></tr>");
    };
    row(QStringLiteral("Фирма"), detail(details.name));
    QString inn = detail(details.inn);
    if (!details.inn.empty())
        if (const auto fault = cases::inn_fault(details.inn))
            inn +=
                QStringLiteral(" ") + warning(QStringLiteral("(не прошел проверку: ") + html(*fault) + u')');
    row(QStringLiteral("ИНН"), inn);
    if (!details.kpp.empty())
        row(QStringLiteral("КПП"), detail(details.kpp));
    row(QStringLiteral("Период"),
        details.period.empty() ? missing
                               : html(QString::fromStdString(cases::period_in_words(details.period)))
                + QStringLiteral(" (данные за месяц)"));
    row(QStringLiteral("Код ОКВЭД"),
        html(QString::fromStdString(cases::okved_of(input.kept)))
            + (details.okved.empty() ? QStringLiteral(" (оптовая торговля, по умолчанию)") : QString()));
    const std::string region = cases::region_of(input.kept);
    row(QStringLiteral("Регион"),
        region.empty() ? missing
                       : html(QString::fromStdString(region))
                + (details.region.empty() ? QStringLiteral(" (по ИНН)") : QString()));
    row(QStringLiteral("Инспектор"), detail(details.inspector));
    row(QStringLiteral("Дата составления"), input.date.toString(QStringLiteral("dd.MM.yyyy")));
    return part + QStringLiteral("</table>");
}

// The figures a firm cannot have, which the inspector is asked to look at
// again; nothing when there are none.
QString remarks_part(const ReportInput &input)
{
    const std::vector<std::string> remarks = cases::plausibility_remarks(
        input.kept, input.figures.reference, cases::Month{input.date.month(), input.date.year()});
    if (remarks.empty())
        return {};
    QString line = QStringLiteral("Проверьте данные:");
    for (const std::string &remark : remarks)
        line += u' ' + html(QString::fromStdString(remark));
    return QStringLiteral("<p style=\"margin-top:8px\"><b>") + warning(line) + QStringLiteral("</b></p>");
}

QString inputs_part(const ReportInput &input)
{
    QString part = heading(QStringLiteral("1. Входные данные"));
    part += table_start
        + header_row({QStringLiteral("Показатель"), QStringLiteral("Обозначение"), QStringLiteral("Значение"),
            QStringLiteral("Ед. изм.")});
    for (std::size_t i = 0; i < calc::input_count; ++i)
        part += QStringLiteral("<tr>") + cell(html(calc::input_names[i])) + cell(html(calc::input_symbols[i]))
            + cell(typed(input.kept.inputs[i]), true) + cell(html(input_units[i])) + QStringLiteral("</tr>");
    return part + table_end;
}

// The thirteen rates in two columns: ст.1 to ст.7, then ст.8 to ст.13.
QString rates_part(const ReportInput &input)
{
    QString part = heading(QStringLiteral("2. Ставки справочника ставок"));
    part += QStringLiteral("<p>")
        + (input.kept.rate_set.empty()
                ? QStringLiteral("Ставки окна справочника ставок (не из набора ставок).")
                : QStringLiteral("Набор ставок «%1».").arg(html(QString::fromStdString(input.kept.rate_set))))
        + QStringLiteral("</p>");
    part += table_start
        + header_row(
            {QStringLiteral("Ставка"), QStringLiteral("%"), QStringLiteral("Ставка"), QStringLiteral("%")});
    constexpr std::size_t rows = (calc::rate_count + 1) / 2;
    for (std::size_t row = 0; row < rows; ++row) {
        part += QStringLiteral("<tr>");
        for (const std::size_t r : {row, row + rows})
            part += r < calc::rate_count
                ? cell(html(calc::rate_names[r])) + cell(typed(input.kept.rates[r]), true)
                : cell(QString()) + cell(QString());
        part += QStringLiteral("</tr>");
    }
    return part + table_end;
}

QString results_part(const ReportInput &input)
{
    const cases::CaseFigures &figures = input.figures;
    QString part = heading(QStringLiteral("3. Результаты расчета"));
    if (figures.refused)
        return part + QStringLiteral("<p>")
            + warning(QStringLiteral("Расчет не выполнен: ") + html(figures.stop_message))
            + QStringLiteral("</p>");
    // Widths of its own, which a part of the table on the next page keeps.
    part += table_start
        + header_row({QStringLiteral("Строка"), QStringLiteral("Показатель"), QStringLiteral("Формула"),
                         QStringLiteral("Значение"), QStringLiteral("Ед. изм.")},
            {8, 30, 41, 12, 9});
    for (std::size_t k = 0; k < calc::result_count; ++k) {
        const ResultLine &line = result_lines[k];
        const QString value =
            k < figures.results.delivered ? number(figures.results.values[k]) : QStringLiteral("—");
        part += QStringLiteral("<tr>") + cell(line.line > 0 ? QString::number(line.line) + u'.' : QString())
            + cell(html(result_name(k))) + cell(html(line.formula)) + cell(value, true)
            + cell(html(line.unit)) + QStringLiteral("</tr>");
    }
    part += table_end;
    if (!figures.stop_message.empty())
        part += QStringLiteral("<p>")
            + warning(QStringLiteral("Расчет остановлен на позиции %1: %2")
                          .arg(figures.results.delivered + 1)
                          .arg(html(figures.stop_message)))
            + QStringLiteral("</p>");
    return part;
}

QString flag_cell(const std::optional<bool> &flag)
{
    const QString text = text_of(calc::flag_text(flag));
    return cell(flag.value_or(false) ? QStringLiteral("<b>") + warning(text) + QStringLiteral("</b>") : text);
}

// A figure of a criterion: a number with two decimals, or a dash.
QString figure(const std::optional<double> &value)
{
    return value ? number(*value) : QStringLiteral("—");
}

// How many of criteria 2 and 4 the firm meets over its periods.
std::size_t period_criteria_met(const ReportInput &input)
{
    if (!input.periods)
        return 0;
    return (input.periods->criteria.losses.answer == criteria::Answer::yes ? 1 : 0)
        + (input.periods->criteria.growth.answer == criteria::Answer::yes ? 1 : 0);
}

QString criterion_answer_cell(criteria::Answer answer)
{
    const QString text = text_of(criteria::answer_text(answer));
    return cell(answer == criteria::Answer::yes
            ? QStringLiteral("<b>") + warning(text) + QStringLiteral("</b>")
            : text);
}

QString indicators_part(const ReportInput &input)
{
    const cases::CaseFigures &figures = input.figures;
    const cases::CaseReference &reference = figures.reference;
    QString part = heading(QStringLiteral("4. Налоговая нагрузка для сравнения с отраслью"));
    part += table_start + header_row({QStringLiteral("Показатель"), QStringLiteral("Значение")});
    const auto row = [&part](const QString &name, const QString &value) {
        part += QStringLiteral("<tr>") + cell(name) + cell(value, true) + QStringLiteral("</tr>");
    };
    if (figures.indicators.available()) {
        row(html(calc::comparable_burden_name), number(figures.indicators.comparable_burden));
        row(html(calc::contributions_burden_name), number(figures.indicators.contributions_burden));
    }
    if (figures.actual_burden)
        row(html(calc::actual_burden_name), number(*figures.actual_burden));
    if (reference.row) {
        const tables::SectorReferenceRow &sector = *reference.row;
        row(QStringLiteral("Среднеотраслевая налоговая нагрузка, %"), typed(sector.tax_burden));
        if (!sector.profitability.empty())
            row(QStringLiteral("Среднеотраслевая рентабельность проданных товаров, %"),
                typed(sector.profitability));
        if (!sector.assets_profitability.empty())
            row(QStringLiteral("Среднеотраслевая рентабельность активов, %"),
                typed(sector.assets_profitability));
        if (!sector.monthly_wage.empty())
            row(QStringLiteral("Среднемесячная зарплата в отрасли по региону, руб."),
                typed(sector.monthly_wage));
        row(QStringLiteral("Средняя зарплата фирмы, руб."),
            typed(input.kept.inputs[calc::average_wage_input]));
    }
    part += table_end;
    part += QStringLiteral("<p>Показатели отрасли: ")
        + (reference.row ? QStringLiteral("строка «") + html(QString::fromStdString(reference.description))
                    + QStringLiteral("».")
                         : warning(html(QString::fromStdString(reference.description)))
                    + QStringLiteral(
                        " — нагрузка, зарплата и рентабельность с отраслью не сравниваются (меню "
                        "«Расчет налоговых платежей», пункт «Среднеотраслевые показатели…»)."))
        + QStringLiteral("</p>");
    if (!figures.indicators.available())
        part += QStringLiteral("<p>") + warning(html(calc::gap_text(figures.indicators.gap)))
            + QStringLiteral(".</p>");

    part += QStringLiteral("<p style=\"margin-top:8px\">") + table_start
        + header_row({QStringLiteral("Признак"), QStringLiteral("Есть ли")});
    if (reference.row) {
        part += QStringLiteral("<tr>") + cell(html(calc::burden_flag_name))
            + flag_cell(figures.flags.burden_below_sector) + QStringLiteral("</tr>");
        part += QStringLiteral("<tr>") + cell(html(calc::wage_flag_name))
            + flag_cell(figures.flags.wage_below_sector) + QStringLiteral("</tr>");
    }
    part += QStringLiteral("<tr>") + cell(html(calc::loss_flag_name)) + flag_cell(figures.flags.loss)
        + QStringLiteral("</tr>") + table_end + QStringLiteral("</p>");
    part += QStringLiteral(
        "<p style=\"font-size:8.5pt\">Сопоставимая налоговая нагрузка = (НДС к уплате + налог на "
        "пользователей "
        "автодорог + налог на жилищный фонд + взнос на нужды образовательных учреждений + подоходный налог + "
        "налог на имущество + налог на рекламу + налог на прибыль, если финансовый результат положителен) / "
        "выручка без НДС × 100 — налоги, уплачиваемые фирмой, с НДФЛ, к выручке без НДС, как считает ФНС "
        "России (письмо от 29.06.2018 № БА-4-1/12589@); страховые взносы — отдельной нагрузкой: (ПФ + ФОМС + "
        "ФСС + ФЗ) / выручка без НДС × 100. Фактическая налоговая нагрузка — то же по уплаченным налогам "
        "(без страховых взносов).</p>");
    return part;
}

// The paid taxes beside the model's, when the case has them.
QString paid_part(const ReportInput &input)
{
    const cases::CaseFigures &figures = input.figures;
    QString part = heading(QStringLiteral("5. Уплаченные налоги и расчетные"));
    if (!calc::paid_taxes_given(figures.paid))
        return part
            + QStringLiteral("<p>Уплаченные налоги не введены (меню «Расчет налоговых платежей», пункт "
                             "«Уплаченные налоги…»).</p>");
    if (!figures.taxes)
        return part
            + QStringLiteral("<p>Расчет не завершен, поэтому уплаченные налоги с расчетными не "
                             "сравниваются.</p>");
    part += table_start
        + header_row({QStringLiteral("Налог"), QStringLiteral("По расчету, руб."),
            QStringLiteral("Уплачено, руб."), QStringLiteral("Разница, руб."), QString()});
    for (std::size_t tax = 0; tax < calc::paid_tax_count; ++tax) {
        const calc::TaxComparison &compared = (*figures.taxes)[tax];
        part += QStringLiteral("<tr>") + cell(html(calc::paid_tax_names[tax]))
            + cell(number(compared.model), true) + cell(number(compared.paid), true)
            + cell(number(compared.difference), true)
            + cell(compared.paid_less
                    ? QStringLiteral("<b>") + warning(html(calc::paid_less_text)) + QStringLiteral("</b>")
                    : QString())
            + QStringLiteral("</tr>");
    }
    part += table_end;
    part += QStringLiteral(
        "<p style=\"font-size:8.5pt\">По расчету: НДС — строка 3 (НДС к уплате в бюджет); налог на прибыль — "
        "строка 15, "
        "если прибыль; налог на имущество — строка 10; НДФЛ — подоходный налог строки 7; страховые взносы — "
        "ПФ, "
        "ФОМС, ФСС и ФЗ строки 7; прочие налоги — налоги на пользователей автодорог и на жилищный фонд, "
        "взнос на "
        "нужды образовательных учреждений и налог на рекламу. «Уплачено меньше расчетного» — уплаченное ниже "
        "расчетного больше чем на 10 % расчетного.</p>");
    return part;
}

// Criterion 2 or 4 over the firm's periods, as a row of the criteria's
// table; empty when the register does not hold the firm.
QString period_criterion_row(const ReportInput &input, int number)
{
    if (!input.periods)
        return {};
    const criteria::PeriodCriteria &over = input.periods->criteria;
    QString firm;
    QString threshold;
    criteria::Answer answer = criteria::Answer::no_data;
    if (number == 2) {
        answer = over.losses.answer;
        firm = over.losses.years.empty() ? QStringLiteral("—")
                                         : QStringLiteral("убыточных лет: %1 из %2")
                                               .arg(over.losses.loss_years)
                                               .arg(over.losses.years.size());
        threshold = QStringLiteral("2 года и более");
    } else {
        answer = over.growth.answer;
        firm = over.growth.expense_growth.empty() || over.growth.revenue_growth.empty()
            ? QStringLiteral("—")
            : QStringLiteral("расходы %1 %, доходы %2 %")
                  .arg(html(calc::document_number_text(over.growth.expense_growth)),
                      html(calc::document_number_text(over.growth.revenue_growth)));
        threshold = QStringLiteral("рост расходов выше роста доходов");
    }
    return QStringLiteral("<tr>") + cell(QString::number(number) + u'.')
        + cell(html(criteria::criterion_title(number)) + QStringLiteral(" (по периодам журнала расчетов)"))
        + cell(firm, true) + cell(threshold, true) + criterion_answer_cell(answer) + QStringLiteral("</tr>");
}

// What the figures behind criteria 2 and 4 are, or why they are not there.
QString period_criteria_note(const ReportInput &input)
{
    if (!input.periods) {
        if (!input.register_fault.empty())
            return QStringLiteral("<p>")
                + warning(QStringLiteral("Критерии 2 и 4 не оценены: журнал расчетов не "
                                         "прочитан: ")
                    + html(input.register_fault))
                + QStringLiteral("</p>");
        return QStringLiteral("<p>Критерии 2 и 4 не оценены: расчетов фирмы нет в журнале расчетов (расчет "
                              "заносится в него при сохранении).</p>");
    }
    const criteria::PeriodCriteria &over = input.periods->criteria;
    return QStringLiteral("<p>Критерии 2 и 4 — по периодам фирмы в журнале расчетов (%1) и этому расчету. "
                          "2: %2. 4: %3.</p>")
        .arg(input.periods->stored_periods)
        .arg(html(calc::document_numbers_in(over.losses.figures)),
            html(calc::document_numbers_in(over.growth.figures)));
}

// The tax service's criteria, each with the firm's figure and the sector's
// (or the threshold), and the answer.
QString criteria_part(const ReportInput &input)
{
    const cases::CaseFigures &figures = input.figures;
    QString part = heading(QStringLiteral("6. Критерии отбора для выездной проверки"));
    part += table_start
        + header_row({QStringLiteral("№"), QStringLiteral("Критерий"), QStringLiteral("Фирма"),
            QStringLiteral("Отрасль или порог"), QStringLiteral("Выполнен")});
    for (const criteria::Criterion &criterion : figures.criteria) {
        // Criteria 2 and 4, over the periods, in their places.
        if (criterion.number == 3 || criterion.number == 5)
            part += period_criterion_row(input, criterion.number - 1);
        QString name = html(criteria::criterion_title(criterion.number));
        if (criterion.number == 1)
            name += figures.actual_burden ? QStringLiteral(" (по фактической нагрузке)")
                                          : QStringLiteral(" (по сопоставимой нагрузке)");
        if (criterion.number == 7 && figures.criteria[3].answer == criteria::Answer::no
            && criteria::entrepreneur_of_inn(input.kept.details.inn) == false)
            name += QStringLiteral(" (организация, не предприниматель)");
        part += QStringLiteral("<tr>") + cell(QString::number(criterion.number) + u'.') + cell(name)
            + cell(figure(criterion.firm), true) + cell(figure(criterion.sector), true)
            + criterion_answer_cell(criterion.answer) + QStringLiteral("</tr>");
    }
    part += table_end;
    part += QStringLiteral("<p>Выполнено критериев: <b>%1</b> из %2.</p>")
                .arg(criteria::met_count(figures.criteria) + period_criteria_met(input))
                .arg(figures.criteria.size() + (input.periods ? 2 : 0));
    part += period_criteria_note(input);
    part += QStringLiteral(
        "<p style=\"font-size:8.5pt\">Общедоступные критерии самостоятельной оценки рисков для "
        "налогоплательщиков, приложение 2 к приказу ФНС России от 30.05.2007 № ММ-3-06/333@ (в ред. "
        "приказов ФНС России): 1 — налоговая нагрузка ниже среднеотраслевой; 3 — доля вычетов по НДС "
        "(строка 2, НДС поставщикам, к строке 1, НДС с выручки) не менее 89 %; 5 — среднемесячная зарплата "
        "ниже среднеотраслевой "
        "в "
        "регионе; 7 — у индивидуального предпринимателя расходы (строка 13) не менее 83 % доходов (строка "
        "4); "
        "11 — рентабельность проданных товаров (строка 14 к строке 13, аналог модели) ниже среднеотраслевой "
        "на 10 % и более. Критерии 2 и 4 (убытки двух и более лет, опережающий рост расходов) оцениваются "
        "по периодам фирмы в журнале расчетов.</p>");
    return part;
}

// A marker paragraph that the bar replaces once the document is built.
const QString chart_marker = QStringLiteral("[chart]");

QString split_part(const ReportInput &input)
{
    const cases::CaseFigures &figures = input.figures;
    QString part = heading(QStringLiteral("7. Куда идет выручка без НДС"));
    if (!figures.split)
        return part + QStringLiteral("<p>Расчет не завершен, поэтому распределение выручки не показано.</p>");
    const calc::RevenueSplit &split = *figures.split;
    const double revenue = figures.results.values[calc::revenue_without_vat_position - 1];
    if (!(revenue > 0))
        return part
            + QStringLiteral("<p>Выручка без НДС не больше нуля, поэтому распределение выручки не "
                             "показано.</p>");
    if (split.costs < 0 || split.taxes < 0 || split.contributions < 0)
        return part
            + QStringLiteral("<p>Затраты, налоги или взносы отрицательны, поэтому распределение "
                             "выручки не показано.</p>");
    part += QStringLiteral("<p>") + chart_marker + QStringLiteral("</p>");
    part += table_start
        + header_row({QString(), QStringLiteral("Часть выручки без НДС"), QStringLiteral("Сумма, руб."),
            QStringLiteral("Доля, %")});
    const auto row = [&part, &figures](const QColor &colour, const QString &name, double amount) {
        part += QStringLiteral("<tr><td width=\"4%\" bgcolor=\"") + colour.name() + QStringLiteral("\"></td>")
            + cell(name) + cell(number(amount), true)
            + cell(number(calc::share_of_revenue(figures.results, amount)), true) + QStringLiteral("</tr>");
    };
    row(costs_colour(),
        QStringLiteral("Затраты (без НДС, налогов и взносов; фонд оплаты труда без подоходного налога)"),
        split.costs);
    row(taxes_colour(), QStringLiteral("Налоги в бюджет, кроме НДС (с подоходным налогом)"), split.taxes);
    row(contributions_colour(), QStringLiteral("Страховые взносы (ПФ, ФОМС, ФСС, ФЗ)"), split.contributions);
    if (split.net_result >= 0)
        row(net_profit_colour(), QStringLiteral("Чистая прибыль"), split.net_result);
    else
        row(loss_colour(), QStringLiteral("Убыток (налог на прибыль не уплачивается)"), split.net_result);
    return part + table_end;
}

QString assumptions_part(const ReportInput &input)
{
    return heading(QStringLiteral("8. Допущения модели"))
        + QStringLiteral(
            "<ul style=\"margin-top:0px\">"
            "<li>Все суммы — за месяц: износ и налог на имущество — двенадцатая часть годовых сумм от "
            "среднегодовой стоимости имущества; фонд оплаты труда — численность сотрудников, умноженная на "
            "среднюю месячную зарплату.</li>"
            "<li>Налоги и их ставки — тринадцать ставок справочника ставок (ст.1 — ст.13), как они "
            "введены; другие налоги и льготы в расчет не входят, а набор налогов справочника может не "
            "совпадать с действующим.</li>"
            "<li>")
        + html(QString::fromStdString(calc::vat_rate_note(input.kept.rates[0])))
        + QStringLiteral(
            "</li>"
            "<li>"
            "Налоговое бремя строки 18 — сумма всех тринадцати налогов, включая НДС с выручки и НДС "
            "поставщикам, к выручке с НДС; при убытке отрицательный налог на прибыль его уменьшает. Для "
            "сравнения с отраслью служит сопоставимая налоговая нагрузка раздела 4.</li>"
            "<li>Числа записаны по тексту окна выходных данных: с двумя знаками после запятой, "
            "округление — как в окне.</li>"
            "</ul>");
}

// Lines for the signatures: the inspector's, with the name from the details
// and the day the report is made; the head of department's, with the name
// and the day to be written in.
QString signatures_part(const ReportInput &input)
{
    const QString line = QStringLiteral("______________________");
    const QString inspector = QString::fromStdString(input.kept.details.inspector).simplified();
    const auto row = [](const QString &who, const QString &signature, const QString &name,
                         const QString &date) {
        return QStringLiteral("<tr><td width=\"20%\"><b>") + who
            + QStringLiteral("</b></td><td width=\"25%\">") + signature
            + QStringLiteral("</td><td width=\"25%\">") + name
            + QStringLiteral("</td><td width=\"30%\" style=\"white-space:nowrap\">") + date
            + QStringLiteral("</td></tr>");
    };
    const auto under = [](const QString &text) {
        return QStringLiteral("<span style=\"font-size:7pt; color:#505050\">") + text
            + QStringLiteral("</span>");
    };
    const QString captions = row(QString(), under(QStringLiteral("(подпись)")),
        under(QStringLiteral("(фамилия, инициалы)")), under(QStringLiteral("(дата)")));
    return QStringLiteral("<p style=\"font-size:5pt; margin:0px\">&nbsp;</p>")
        + QStringLiteral(
            "<table cellspacing=\"0\" cellpadding=\"3\" width=\"100%\" style=\"margin-top:18px\">")
        + row(QStringLiteral("Инспектор"), line, inspector.isEmpty() ? line : html(inspector),
            input.date.toString(QStringLiteral("dd.MM.yyyy")))
        + captions
        + row(QStringLiteral("Начальник отдела"), line, line, QStringLiteral("«____» ____________ 20___ г."))
        + captions + table_end;
}

} // namespace

ReportInput report_of(
    const cases::Case &kept, const tables::SectorReferenceTable &references, const QDate &date)
{
    return ReportInput{kept, cases::figures_of(kept, references), date, {}, {}};
}

QString report_title(const cases::Case &kept)
{
    QString title = QStringLiteral("Расчет налоговых платежей");
    QStringList about;
    if (!kept.details.name.empty())
        about << QString::fromStdString(kept.details.name).simplified();
    if (!kept.details.period.empty())
        about << QString::fromStdString(cases::period_in_words(kept.details.period));
    if (!about.isEmpty())
        title += QStringLiteral(": ") + about.join(QStringLiteral(", "));
    return title;
}

QString report_footer(const cases::Case &kept)
{
    QStringList parts;
    if (!kept.details.name.empty())
        parts << QString::fromStdString(kept.details.name).simplified();
    if (!kept.details.inn.empty())
        parts << QStringLiteral("ИНН ") + QString::fromStdString(kept.details.inn);
    if (!kept.details.period.empty())
        parts << QString::fromStdString(cases::period_in_words(kept.details.period));
    return parts.join(QStringLiteral(" · "));
}

QString suggested_report_file_name(const cases::FirmDetails &details)
{
    QStringList parts;
    const QString name = QString::fromStdString(details.name).simplified();
    if (!name.isEmpty())
        parts << name;
    const QString period = QString::fromStdString(details.period).simplified();
    if (!period.isEmpty())
        parts << period;
    return kit::fit_file_name(parts.join(u' '), QStringLiteral("Отчет"), QStringLiteral("pdf"));
}

QFont report_font()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(9);
    return font;
}

std::unique_ptr<QTextDocument> report_document(const ReportInput &input, QPaintDevice *paint_device)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(report_font());
    // A long word (a firm's name without spaces) breaks rather than runs off
    // the page.
    QTextOption wrapping = document->defaultTextOption();
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(wrapping);
    if (paint_device != nullptr)
        document->documentLayout()->setPaintDevice(paint_device);
    document->setMetaInformation(QTextDocument::DocumentTitle, report_title(input.kept));

    QString body = QStringLiteral("<h2 align=\"center\" style=\"font-size:14pt\">Расчет налоговых платежей и "
                                  "налоговой нагрузки</h2>");
    body += details_part(input) + remarks_part(input) + inputs_part(input) + rates_part(input)
        + results_part(input) + indicators_part(input) + paid_part(input) + criteria_part(input)
        + split_part(input) + assumptions_part(input) + signatures_part(input);
    document->setHtml(body);
    RevenueChart::install(document.get());

    // From the end: a typed text that reads "[chart]" comes before it.
    QTextCursor marker =
        document->find(chart_marker, document->characterCount(), QTextDocument::FindBackward);
    if (!marker.isNull() && input.figures.split) {
        QTextCharFormat format = RevenueChart::format_for(*input.figures.split, input.figures.results);
        format.setFont(report_font());
        marker.insertText(QString(QChar::ObjectReplacementCharacter), format);
    }
    return document;
}

} // namespace report
