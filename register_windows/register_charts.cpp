#include "register_windows/register_charts.h"

#include "calc/number_text.h"
#include "tables/table.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

QChartView *period_chart_view(const QString &object_name, const QString &title, QWidget *parent)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    // Numbers on the axes as the program writes them, whatever the locale.
    chart->setLocalizeNumbers(false);
    auto *view = new QChartView(chart, parent);
    view->setObjectName(object_name);
    view->setAccessibleName(title);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFocusPolicy(Qt::NoFocus);
    view->setMinimumHeight(220);
    return view;
}

void show_lines(QChartView *view, const QStringList &columns, const std::vector<ChartLine> &lines)
{
    QChart *chart = view->chart();
    chart->removeAllSeries();
    // The chart gives up an axis it removes: the axis is deleted here.
    for (QAbstractAxis *axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }

    auto *periods = new QCategoryAxis;
    periods->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (qsizetype k = 0; k < columns.size(); ++k)
        periods->append(columns[k], static_cast<qreal>(k));
    periods->setRange(-0.5, std::max<qreal>(0.5, static_cast<qreal>(columns.size()) - 0.5));
    auto *values = new QValueAxis;
    chart->addAxis(periods, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);

    double low = 0;
    double high = 0;
    QStringList described;
    for (const ChartLine &line : lines) {
        auto *series = new QLineSeries;
        series->setName(line.name);
        series->setPointsVisible(true);
        QStringList points;
        for (std::size_t k = 0; k < line.values.size(); ++k) {
            if (!line.values[k] || !std::isfinite(*line.values[k]))
                continue;
            series->append(static_cast<qreal>(k), *line.values[k]);
            low = std::min(low, *line.values[k]);
            high = std::max(high, *line.values[k]);
            if (static_cast<qsizetype>(k) < columns.size())
                points << columns[static_cast<qsizetype>(k)] + QStringLiteral(" — ")
                        + QString::fromStdString(
                            calc::document_number_text(tables::table_number_text(*line.values[k])));
        }
        chart->addSeries(series);
        series->attachAxis(periods);
        series->attachAxis(values);
        described << line.name + QStringLiteral(": ")
                + (points.isEmpty() ? QStringLiteral("нет данных") : points.join(QStringLiteral("; ")));
    }
    const double margin = (high - low) * 0.1;
    values->setRange(low - (low < 0 ? margin : 0), high + (high > low ? margin : 1));
    values->applyNiceNumbers();
    view->setAccessibleDescription(described.join(QStringLiteral(". ")));
}
