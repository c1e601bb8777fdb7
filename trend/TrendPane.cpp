#include "trend/TrendPane.h"

#include "trend/TrendChartView.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

namespace {

constexpr int ChartHeight = 220;

} // namespace

TrendPane addTrendPane(QVBoxLayout *column, const QString &item, const QString &unit,
                       const QString &namePrefix, size_t number) {
    auto *chart = new QChart;
    chart->setTitle(item);
    chart->legend()->hide();
    auto *time = new QDateTimeAxis;
    time->setFormat(QStringLiteral("HH:mm:ss"));
    time->setTickCount(6);
    auto *value = new QValueAxis;
    value->setTitleText(unit.isEmpty() ? item : QStringLiteral("%1 (%2)").arg(item, unit));
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(value, Qt::AlignLeft);
    auto *view = new TrendChartView(chart);
    view->setObjectName(QStringLiteral("%1Chart%2").arg(namePrefix).arg(number));
    view->setMinimumHeight(ChartHeight);
    // The chart and its statistics close together, apart from the next chart.
    auto *pane = new QWidget;
    auto *paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(2);
    auto *statistics = new QLabel;
    statistics->setObjectName(QStringLiteral("%1Statistics%2").arg(namePrefix).arg(number));
    statistics->setTextFormat(Qt::PlainText);
    statistics->setWordWrap(true);
    statistics->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statistics->setContentsMargins(12, 0, 12, 0);
    paneLayout->addWidget(view);
    paneLayout->addWidget(statistics);
    column->insertWidget(column->count() - 1, pane);
    return {chart, time, value, view, statistics, {}};
}

void TrendPane::showLine(const ChartLine &line, double xOffset) {
    while (segments.size() < line.segments.size()) {
        auto *series = new QLineSeries;
        chart->addSeries(series);
        series->attachAxis(time);
        series->attachAxis(value);
        // One colour for the whole item: its segments are one line with gaps.
        series->setColor(segments.empty() ? series->color() : segments.front()->color());
        segments.push_back(series);
    }
    for (size_t segment = 0; segment < segments.size(); ++segment) {
        QLineSeries *series = segments[segment];
        if (segment < line.segments.size()) {
            QList<QPointF> points;
            points.reserve(qsizetype(line.segments[segment].size()));
            for (const QPointF &point : line.segments[segment])
                points.append(QPointF(point.x() + xOffset, point.y()));
            series->replace(points);
            // A line through one point paints nothing: a lone reading shows as its marker.
            series->setPointsVisible(points.size() == 1);
        } else if (series->count() > 0) {
            series->clear();
        }
    }
    // A flat line has no height to take a margin from: a hundredth of its value keeps the axis readable.
    const double margin = line.highest > line.lowest ? (line.highest - line.lowest) * 0.05
                                                     : std::max(std::abs(line.highest) * 0.01, 1e-3);
    if (line.points > 0)
        value->setRange(line.lowest - margin, line.highest + margin);
}
