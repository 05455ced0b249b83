#include "report/report_pages.h"

#include "cases/one_row_table.h"
#include "files/input_file.h"
#include "files/output_file.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace report {

namespace {

// Saved PDF files are drawn in the units print jobs are: dots of 1/1200 inch.
constexpr int dots_per_inch = 1200;
constexpr double millimetres_per_inch = 25.4;

QFont footer_font()
{
    QFont font = report_font();
    font.setPointSizeF(7.5);
    return font;
}

// The tables of a document, in the document's order.
void tables_in(QTextFrame *frame, QList<QTextTable *> &tables)
{
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child))
            tables << table;
        tables_in(child, tables);
    }
}

// Where a row of a table lies in the laid-out document: the top of its
// highest cell's text and the bottom of its lowest.
struct RowExtent {
    double top = 0;
    double bottom = 0;
};

RowExtent extent_of(const QTextTable &table, int row, const QAbstractTextDocumentLayout &layout)
{
    RowExtent extent{std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
    for (int column = 0; column < table.columns(); ++column) {
        const QTextTableCell cell = table.cellAt(row, column);
        for (QTextBlock block = cell.firstCursorPosition().block();
             block.isValid() && block.position() <= cell.lastCursorPosition().position();
             block = block.next()) {
            const QRectF rect = layout.blockBoundingRect(block);
            extent.top = std::min(extent.top, rect.top());
            extent.bottom = std::max(extent.bottom, rect.bottom());
        }
    }
    return extent;
}

// Copies a cell: its format, its first paragraph's format and its text
// with the text's formats.
void copy_cell(const QTextTableCell &from, QTextTableCell to)
{
    to.setFormat(from.format());
    QTextCursor source = from.firstCursorPosition();
    source.setPosition(from.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    QTextCursor target = to.firstCursorPosition();
    target.setBlockFormat(from.firstCursorPosition().blockFormat());
    target.setBlockCharFormat(from.firstCursorPosition().blockCharFormat());
    target.insertFragment(source.selection());
}

// Moves the rows of a table from `row` on into a table of their own that
// starts a new page, headed by the table's header rows.
void move_rows_to_a_new_page(QTextTable *table, int row)
{
    const int header_rows = table->format().headerRowCount();
    const int moved = table->rows() - row;
    QTextCursor after = table->lastCursorPosition();
    after.movePosition(QTextCursor::NextBlock);
    after.insertBlock();
    after.movePosition(QTextCursor::PreviousBlock);
    // The table's format, its columns' widths with it.
    QTextTableFormat format = table->format();
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    QTextTable *rest = after.insertTable(header_rows + moved, table->columns(), format);
    for (int r = 0; r < header_rows + moved; ++r)
        for (int column = 0; column < table->columns(); ++column)
            copy_cell(
                table->cellAt(r < header_rows ? r : row + r - header_rows, column), rest->cellAt(r, column));
    table->removeRows(row, moved);
}

// A row a page break would cut, of the document laid out in pages: its
// table, and the row; nothing when every row is whole on its page. A row
// taller than a page cannot be helped and is left.
std::optional<std::pair<QTextTable *, int>> first_cut_row(QTextDocument &document)
{
    const double page_height = document.pageSize().height();
    const QAbstractTextDocumentLayout &layout = *document.documentLayout();
    QList<QTextTable *> tables;
    tables_in(document.rootFrame(), tables);
    for (QTextTable *table : tables) {
        const int header_rows = table->format().headerRowCount();
        for (int row = header_rows; row < table->rows(); ++row) {
            const RowExtent extent = extent_of(*table, row, layout);
            const double first_page = std::floor(extent.top / page_height);
            const double last_page = std::floor((extent.bottom - 0.5) / page_height);
            if (first_page != last_page && extent.bottom - extent.top < page_height / 2)
                return std::make_pair(table, row);
        }
    }
    return std::nullopt;
}

} // namespace

void keep_rows_on_their_pages(QTextDocument &document)
{
    // Each move settles one page break; a report has a few pages.
    for (int moves = 0; moves < 100; ++moves) {
        // The whole document laid out anew: a change lays out only what it
        // touched, which leaves the rest where it stood.
        document.markContentsDirty(0, document.characterCount());
        document.pageCount();
        const auto cut = first_cut_row(document);
        if (!cut)
            return;
        auto [table, row] = *cut;
        if (row == table->format().headerRowCount()) {
            // The first row after the header: the whole table starts the
            // next page.
            QTextTableFormat format = table->format();
            if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
                return;
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            table->setFormat(format);
        } else {
            move_rows_to_a_new_page(table, row);
        }
    }
}

bool draw_report(QPdfWriter &pdf, const ReportInput &input)
{
    pdf.setTitle(report_title(input.kept));
    pdf.setCreator(QStringLiteral("Кальвента"));
    QPainter painter;
    if (!painter.begin(&pdf))
        return false;

    // The printable area begins at the painter's origin; the report keeps
    // its own margins from the paper's edges.
    const double dots_per_millimetre = pdf.resolution() / millimetres_per_inch;
    const QMarginsF printable = pdf.pageLayout().margins(QPageLayout::Millimeter);
    const QMarginsF inset((std::max(0.0, report_margins.left() - printable.left())) * dots_per_millimetre,
        (std::max(0.0, report_margins.top() - printable.top())) * dots_per_millimetre,
        (std::max(0.0, report_margins.right() - printable.right())) * dots_per_millimetre,
        (std::max(0.0, report_margins.bottom() - printable.bottom())) * dots_per_millimetre);
    const QRectF content = QRectF(0, 0, pdf.width(), pdf.height()).marginsRemoved(inset);

    const QFontMetricsF footer_metrics(footer_font(), &pdf);
    const double footer_height = footer_metrics.height() * 2;
    const QSizeF body(content.width(), content.height() - footer_height);

    const std::unique_ptr<QTextDocument> document = report_document(input, &pdf);
    document->setDocumentMargin(0);
    document->setPageSize(body);
    keep_rows_on_their_pages(*document);
    const int pages = document->pageCount();
    const QString footer = report_footer(input.kept);
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !pdf.newPage())
            return false;
        painter.save();
        painter.translate(content.left(), content.top() - page * body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        const QRectF page_area(0, page * body.height(), body.width(), body.height());
        // A line is drawn unless it starts below the area the layout is
        // given: a line that starts the next page exactly (a heading moved
        // there) would be drawn here too, clipped away but still text to a
        // reader that searches the PDF. The area the layout is given ends a
        // dot short of the page's.
        context.clip = page_area.adjusted(0, 0, 0, -1);
        context.palette.setColor(QPalette::Text, Qt::black);
        painter.setClipRect(page_area);
        document->documentLayout()->draw(&painter, context);
        painter.restore();

        const QRectF foot(content.left(), content.bottom() - footer_metrics.height(), content.width(),
            footer_metrics.height());
        painter.setFont(footer_font());
        painter.setPen(QPen(Qt::gray, dots_per_millimetre / 5));
        painter.drawLine(foot.topLeft() - QPointF(0, footer_metrics.height() * 0.4),
            foot.topRight() - QPointF(0, footer_metrics.height() * 0.4));
        painter.setPen(Qt::black);
        painter.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter,
            footer_metrics.elidedText(footer, Qt::ElideRight, content.width() * 0.8));
        painter.drawText(foot, Qt::AlignRight | Qt::AlignVCenter,
            QStringLiteral("стр. %1 из %2").arg(page + 1).arg(pages));
    }
    return painter.end();
}

QByteArray report_pdf(const ReportInput &input)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setResolution(dots_per_inch);
        pdf.setPageLayout(QPageLayout(
            QPageSize(QPageSize::A4), QPageLayout::Portrait, report_margins, QPageLayout::Millimeter));
        if (!draw_report(pdf, input))
            throw std::runtime_error("не удается нарисовать страницы отчета");
    }
    return buffer.data();
}

void save_report_pdf(const QString &path, const ReportInput &input)
{
    QByteArray bytes;
    try {
        bytes = report_pdf(input);
    } catch (const std::exception &error) {
        throw std::runtime_error("PDF не сохранен: " + path.toStdString() + ": " + error.what());
    }
    try {
        files::OutputFile file(cases::as_file_path(QFile::encodeName(path).toStdString()));
        file.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        file.commit();
    } catch (const std::exception &error) {
        throw std::runtime_error("PDF не сохранен: " + std::string(error.what()));
    }
}

} // namespace report
