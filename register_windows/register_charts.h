#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QChartView;
class QWidget;

// A line of a chart of a firm's periods: its name and a value for each
// column of the firm (nothing where the period does not give it: the line
// passes over it).
struct ChartLine {
    QString name;
    std::vector<std::optional<double>> values;
};

// A chart view of lines over a firm's periods (Qt Charts): the horizontal
// axis counts the columns, 0 the oldest, each labelled with its period; the
// vertical axis takes in every value and zero. It takes no keyboard focus:
// what it draws is in the table of periods, and its accessible description
// says it in words.
QChartView *period_chart_view(const QString &object_name, const QString &title, QWidget *parent);

// Draws the lines anew.
void show_lines(QChartView *view, const QStringList &columns, const std::vector<ChartLine> &lines);
