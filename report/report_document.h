#pragma once

#include "cases/case_figures.h"
#include "cases/case_file.h"

#include <QDate>
#include <QString>

#include <memory>

class QFont;
class QPaintDevice;
class QTextDocument;

namespace report {

// What a report shows: the case, what it computes to, and the day the
// report is made.
struct ReportInput {
    cases::Case kept;
    cases::CaseFigures figures;
    QDate date;
};

ReportInput report_of(
    const cases::Case &kept, const tables::SectorReferenceTable &references, const QDate &date);

// The document's title, also the title of its PDF: "Расчет налоговых
// платежей", the firm's name and the period when they are there.
QString report_title(const cases::Case &kept);

// One line for the foot of each page: the firm, its taxpayer number and
// the period, as far as they are there.
QString report_footer(const cases::Case &kept);

// The name a PDF of the report is offered under: the firm's name and the
// period as typed ("ООО Ромашка 03.2024.pdf"), or "Отчет.pdf" without
// them, fit for a file name.
QString suggested_report_file_name(const cases::FirmDetails &details);

// The report as a document: a heading, the details and the date, a line
// asking to check figures a firm cannot have (cases/plausibility.h), the
// seven inputs with their names and units, the thirteen rates, the
// nineteen numbered lines with their 27 values, the indicators and flags,
// the paid taxes, the criteria, the bar of where the revenue without VAT
// goes (an object of the document's text, see RevenueChart, whose handler
// is installed), the model's assumptions, and lines for the signatures of
// the inspector and the head of department. The names are the report's
// own, spelt out and spelt right (the designed windows keep theirs), the
// results' those of tables::result_captions. Numbers are written as
// Russian documents write them, from the output window's texts. Each
// table's header row is repeated at the top of every page the table goes
// on to, and no row is split between pages. The document is laid out for
// `paint_device` (the screen when null).
std::unique_ptr<QTextDocument> report_document(
    const ReportInput &input, QPaintDevice *paint_device = nullptr);

// The font the report is written in, at the point size of its body text.
QFont report_font();

} // namespace report
