#pragma once

#include "calc/indicators.h"

#include <QObject>
#include <QTextObjectInterface>

class QTextCharFormat;
class QTextDocument;

namespace report {

// The bar of where the revenue without VAT goes, drawn in a document as an
// object of its text: costs, taxes to the budget, insurance contributions
// and the net profit in proportion to the revenue, each with its share; a
// loss, where the first three exceed the revenue, as a bracket from a mark
// at the revenue to the end of what is spent. Drawn with lines, areas and text, so that a PDF of the document
// holds it as vector drawing.
class RevenueChart : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    // The object type of the bar in a document's text.
    static constexpr int object_type = QTextFormat::UserObject + 1;

    // The format of the object character that draws the split of the
    // revenue without VAT of these results.
    static QTextCharFormat format_for(const calc::RevenueSplit &split, const calc::ComputedResults &results);

    // Draws the bars of `document` from now on; the chart is owned by the
    // document. Call once the document's layout has its paint device.
    static void install(QTextDocument *document);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
        const QTextFormat &format) override;

private:
    using QObject::QObject;
};

// The colours of the four parts, as the bar and its legend show them.
QColor costs_colour();
QColor taxes_colour();
QColor contributions_colour();
QColor net_profit_colour();
QColor loss_colour();

} // namespace report
