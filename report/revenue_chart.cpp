#include "report/revenue_chart.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextCharFormat>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <cmath>

namespace report {

namespace {

enum Property {
    costs_property = QTextFormat::UserProperty + 1,
    taxes_property,
    contributions_property,
    net_result_property,
    revenue_property,
};

// The bar and the line of words under it, in lines of the document's font.
constexpr double bar_lines = 1.8;
constexpr double chart_lines = 3.2;

QString percent_text(double share)
{
    return QString::number(share, 'f', 0) + QStringLiteral(" %");
}

// Hatching drawn as lines rather than a pattern brush, which a PDF would
// hold as a picture.
void hatch(QPainter *painter, const QRectF &area, const QColor &colour)
{
    painter->save();
    painter->setClipRect(area, Qt::IntersectClip);
    QPen pen(colour);
    pen.setWidthF(area.height() / 16);
    painter->setPen(pen);
    const double step = area.height() / 3;
    for (double x = area.left() - area.height(); x < area.right(); x += step)
        painter->drawLine(QPointF(x, area.bottom()), QPointF(x + area.height(), area.top()));
    painter->restore();
}

} // namespace

QColor costs_colour()
{
    return QColor(0x8c, 0x96, 0xa8);
}

QColor taxes_colour()
{
    return QColor(0x80, 0x00, 0x00);
}

QColor contributions_colour()
{
    return QColor(0xd9, 0x9a, 0x1e);
}

QColor net_profit_colour()
{
    return QColor(0x2e, 0x7d, 0x32);
}

QColor loss_colour()
{
    return QColor(0xc6, 0x28, 0x28);
}

QTextCharFormat RevenueChart::format_for(const calc::RevenueSplit &split, double revenue_without_vat)
{
    QTextCharFormat format;
    format.setObjectType(object_type);
    format.setProperty(costs_property, split.costs);
    format.setProperty(taxes_property, split.taxes);
    format.setProperty(contributions_property, split.contributions);
    format.setProperty(net_result_property, split.net_result);
    format.setProperty(revenue_property, revenue_without_vat);
    return format;
}

void RevenueChart::install(QTextDocument *document)
{
    auto *chart = new RevenueChart(document);
    document->documentLayout()->registerHandler(object_type, chart);
}

QSizeF RevenueChart::intrinsicSize(QTextDocument *document, int, const QTextFormat &format)
{
    const QFontMetricsF metrics(format.toCharFormat().font(), document->documentLayout()->paintDevice());
    const double width =
        document->pageSize().width() > 0 ? document->pageSize().width() : document->textWidth();
    return QSizeF(std::max(width - 2 * document->documentMargin() - metrics.height(), metrics.height() * 10),
        metrics.height() * chart_lines);
}

void RevenueChart::drawObject(
    QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format)
{
    const double revenue = format.doubleProperty(revenue_property);
    const std::array<double, 3> outgoings{format.doubleProperty(costs_property),
        format.doubleProperty(taxes_property), format.doubleProperty(contributions_property)};
    const std::array<QColor, 3> colours{costs_colour(), taxes_colour(), contributions_colour()};
    const double net_result = format.doubleProperty(net_result_property);
    const double spent = outgoings[0] + outgoings[1] + outgoings[2];
    const double scale = std::max(revenue, spent);
    if (!(scale > 0) || !std::isfinite(scale))
        return;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QFont font = format.toCharFormat().font();
    painter->setFont(font);
    const QFontMetricsF metrics(font, painter->device());
    const double line = metrics.height();
    const QRectF bar(rect.left(), rect.top() + line * 0.2, rect.width(), line * bar_lines);
    const auto x_of = [&bar, scale](double amount) { return bar.left() + bar.width() * amount / scale; };

    const auto segment = [&](double from, double to, const QColor &colour, double share) {
        const QRectF area(QPointF(x_of(from), bar.top()), QPointF(x_of(to), bar.bottom()));
        painter->fillRect(area, colour);
        const QString words = percent_text(share);
        if (metrics.horizontalAdvance(words) + line * 0.4 < area.width()) {
            painter->setPen(colour.lightnessF() > 0.55 ? Qt::black : Qt::white);
            painter->drawText(area, Qt::AlignCenter, words);
        }
    };
    double at = 0;
    for (std::size_t i = 0; i < outgoings.size(); ++i) {
        segment(at, at + outgoings[i], colours[i], outgoings[i] / revenue * 100);
        at += outgoings[i];
    }
    const QRectF under(bar.left(), bar.bottom() + line * 0.15, bar.width(), line);
    painter->setPen(Qt::black);
    if (net_result >= 0) {
        segment(at, revenue, net_profit_colour(), net_result / revenue * 100);
    } else {
        // The loss: what is spent beyond the revenue.
        const QRectF loss(QPointF(x_of(revenue), bar.top()), bar.bottomRight());
        hatch(painter, loss, loss_colour());
        painter->setPen(QPen(loss_colour(), line / 12));
        painter->drawRect(loss);
        QPen mark(Qt::black);
        mark.setWidthF(line / 8);
        painter->setPen(mark);
        painter->drawLine(QPointF(x_of(revenue), bar.top() - line * 0.2),
            QPointF(x_of(revenue), bar.bottom() + line * 0.2));
        painter->setPen(Qt::black);
        painter->drawText(QRectF(x_of(revenue) - bar.width(), under.top(), bar.width() - line * 0.3, line),
            Qt::AlignRight | Qt::AlignTop, QStringLiteral("выручка без НДС"));
        painter->setPen(loss_colour());
        painter->drawText(QRectF(x_of(revenue) + line * 0.3, under.top(), bar.width(), line),
            Qt::AlignLeft | Qt::AlignTop, QStringLiteral("убыток"));
    }
    painter->setPen(QPen(Qt::black, line / 16));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(bar);
    painter->restore();
}

} // namespace report
