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
#include <QTextDocument>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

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

} // namespace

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
    const int pages = document->pageCount();
    const QString footer = report_footer(input.kept);
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !pdf.newPage())
            return false;
        painter.save();
        painter.translate(content.left(), content.top() - page * body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, page * body.height(), body.width(), body.height());
        context.palette.setColor(QPalette::Text, Qt::black);
        painter.setClipRect(context.clip);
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
