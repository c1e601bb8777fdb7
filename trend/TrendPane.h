#pragma once

// One chart of a trend window, an item in its base unit against time, with its statistics under
// it; the run's trend window and an opened log's both are columns of these.

#include "trend/ChartLines.h"

#include <QString>

#include <vector>

class QChart;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QValueAxis;
class QVBoxLayout;
class TrendChartView;

struct TrendPane {
    QChart *chart;
    QDateTimeAxis *time;
    QValueAxis *value;
    TrendChartView *view;
    QLabel *statistics;
    std::vector<QLineSeries *> segments; // reused from one redraw to the next

    // Draws the line's segments, each point's x moved by `xOffset`, and fits the value axis to it.
    void showLine(const ChartLine &line, double xOffset);
};

// Makes the pane of the item, its chart and statistics named `namePrefix` + "Chart" / "Statistics"
// + its number, and adds it to `column` before the column's closing stretch.
TrendPane addTrendPane(QVBoxLayout *column, const QString &item, const QString &unit,
                       const QString &namePrefix, size_t number);
