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
    // Each part's share of the revenue, in percent.
    costs_share_property,
    taxes_share_property,
    contributions_share_property,
    net_result_share_property,
};

// The bar and the line of words under it, in lines of the document's font.
constexpr double bar_lines = 1.8;
constexpr double chart_lines = 3.2;

QString percent_text(double share)
{
    return QString::number(share, 'f', 0) + QStringLiteral(" %");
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

QTextCharFormat RevenueChart::format_for(
    const calc::RevenueSplit &split, const calc::ComputedResults &results)
{
    QTextCharFormat format;
    format.setObjectType(object_type);
    format.setProperty(costs_property, split.costs);
    format.setProperty(taxes_property, split.taxes);
    format.setProperty(contributions_property, split.contributions);
    format.setProperty(net_result_property, split.net_result);
    format.setProperty(revenue_property, results.values[calc::revenue_without_vat_position - 1]);
    format.setProperty(costs_share_property, calc::share_of_revenue(results, split.costs));
    format.setProperty(taxes_share_property, calc::share_of_revenue(results, split.taxes));
    format.setProperty(contributions_share_property, calc::share_of_revenue(results, split.contributions));
    format.setProperty(net_result_share_property, calc::share_of_revenue(results, split.net_result));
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
    const std::array<double, 3> shares{format.doubleProperty(costs_share_property),
        format.doubleProperty(taxes_share_property), format.doubleProperty(contributions_share_property)};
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
        segment(at, at + outgoings[i], colours[i], shares[i]);
        at += outgoings[i];
    }
    painter->setPen(Qt::black);
    if (net_result >= 0) {
        segment(at, revenue, net_profit_colour(), format.doubleProperty(net_result_share_property));
    } else {
        // The loss: what is spent beyond the revenue, bracketed under the bar
        // from a mark at the revenue.
        const double mark_x = x_of(revenue);
        const double end_x = x_of(spent);
        QPen bracket(loss_colour());
        bracket.setWidthF(line / 8);
        painter->setPen(bracket);
        const double bracket_y = bar.bottom() + line * 0.25;
        painter->drawLine(QPointF(mark_x, bracket_y), QPointF(end_x, bracket_y));
        painter->drawLine(QPointF(end_x, bar.bottom()), QPointF(end_x, bracket_y));
        QPen mark(Qt::black);
        mark.setWidthF(line / 8);
        painter->setPen(mark);
        painter->drawLine(QPointF(mark_x, bar.top() - line * 0.2), QPointF(mark_x, bracket_y));
        const QRectF words_line(bar.left(), bracket_y + line * 0.05, bar.width(), line);
        painter->setPen(Qt::black);
        painter->drawText(
            QRectF(words_line.left(), words_line.top(), mark_x - words_line.left() - line * 0.3, line),
            Qt::AlignRight | Qt::AlignTop, QStringLiteral("выручка без НДС"));
        painter->setPen(loss_colour());
        painter->drawText(QRectF(mark_x + line * 0.3, words_line.top(), bar.right() - mark_x, line),
            Qt::AlignLeft | Qt::AlignTop,
            QStringLiteral("убыток ") + percent_text(-format.doubleProperty(net_result_share_property)));
    }
    painter->setPen(QPen(Qt::black, line / 16));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(bar);
    painter->restore();
}

} // namespace report
