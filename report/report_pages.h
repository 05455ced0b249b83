#pragma once

#include "report/report_document.h"

#include <QByteArray>
#include <QMarginsF>
#include <QString>

class QPdfWriter;
class QTextDocument;

namespace report {

// The report's margins from the paper's edges, in millimetres, whatever the
// printer cannot print on.
inline const QMarginsF report_margins{20, 15, 12, 12};

// Paints the report's pages on `pdf`, whose page layout is already the
// paper with its printable area as margins (as print jobs and saved PDF
// files have it): the document broken into pages at the report's margins,
// each page with a footer naming the firm and "стр. N из M". The text stays
// text and the bar stays drawing; the PDF's title is the report's. Returns
// false when the pages cannot be painted.
bool draw_report(QPdfWriter &pdf, const ReportInput &input);

// Keeps every row of the tables of a document laid out in pages (its page
// size set) on one page: a row that a page break would cut goes, with the
// rows after it, into a table of its own that starts the next page with
// the table's header rows (a table cut at its first row starts the next
// page whole). A row taller than half a page is left as it is.
void keep_rows_on_their_pages(QTextDocument &document);

// The report as a PDF file of A4 pages.
QByteArray report_pdf(const ReportInput &input);

// Saves the report as a PDF file: written beside it and renamed into place,
// so that a failure leaves an old file whole. Throws std::runtime_error
// ("PDF не сохранен: ..." naming the file and why).
void save_report_pdf(const QString &path, const ReportInput &input);

} // namespace report
