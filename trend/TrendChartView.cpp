/*
 * Paints marks over a chart's plot area after the chart itself. setMarks and setGaps store the
 * marks and request a repaint. drawForeground maps each mark's milliseconds through the first
 * horizontal axis, and draws nothing unless that axis is a QDateTimeAxis. Grey answer gaps go
 * first, then red alarm spells over them, then dashed clock-step lines with their text on top.
 */
#include "trend/TrendChartView.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QPainter>

#include <algorithm>

namespace {

// Translucent, so the line stays visible under the shading.
const QColor SpellShade(220, 0, 0, 48);
const QColor SpellEdge(200, 0, 0);
const QColor StepLine(90, 90, 90);
const QColor GapShade(120, 120, 120, 60);

// "clock set back 1:00:00", "clock set forward 0:05:00"
QString stepText(qint64 stepMs) {
    // A step of -3,725,000 ms gives 3725 s, which reads "clock set back 1:02:05". Hours are not
    // padded.
    const qint64 seconds = std::abs(stepMs) / 1000;
    return QStringLiteral("clock set %1 %2:%3:%4")
        .arg(stepMs < 0 ? QStringLiteral("back") : QStringLiteral("forward"))
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TrendChartView::TrendChartView(QChart *chart) : QChartView(chart) {}

void TrendChartView::setMarks(std::vector<Spell> spells, std::vector<Step> steps) {
    alarmSpells = std::move(spells);
    clockSteps = std::move(steps);
    viewport()->update();
}

void TrendChartView::setGaps(std::vector<Spell> gaps) {
    answerGaps = std::move(gaps);
    viewport()->update();
}

void TrendChartView::drawForeground(QPainter *painter, const QRectF &rect) {
    QChartView::drawForeground(painter, rect);
    const QList<QAbstractAxis *> axes = chart()->axes(Qt::Horizontal);
    const auto *time = axes.isEmpty() ? nullptr : qobject_cast<QDateTimeAxis *>(axes.constFirst());
    if (!time)
        return;
    const double from = double(time->min().toMSecsSinceEpoch());
    const double to = double(time->max().toMSecsSinceEpoch());
    const QRectF plot = chart()->mapRectToScene(chart()->plotArea());
    // An empty or reversed range would divide by zero in xOf.
    if (to <= from || plot.isEmpty())
        return;
    // Clamping pins marks outside the axis range to the plot's edges. With a range of 0 to 1000
    // and a plot 800 wide starting at 50, 250 ms maps to x 250.
    const auto xOf = [&](double msecs) {
        return plot.left() + (std::clamp(msecs, from, to) - from) / (to - from) * plot.width();
    };
    painter->save();
    painter->setClipRect(plot);
    for (const Spell &gap : answerGaps)
        painter->fillRect(QRectF(QPointF(xOf(gap.from), plot.top()), QPointF(xOf(gap.to), plot.bottom())),
                          GapShade);
    for (const Spell &spell : alarmSpells) {
        const QRectF shade(QPointF(xOf(spell.from), plot.top()), QPointF(xOf(spell.to), plot.bottom()));
        painter->fillRect(shade, SpellShade);
        // A solid 3-pixel bar along the plot's top marks each spell.
        painter->fillRect(QRectF(shade.left(), plot.top(), shade.width(), 3), SpellEdge);
    }
    painter->setPen(QPen(StepLine, 1, Qt::DashLine));
    for (const Step &step : clockSteps) {
        const double x = xOf(step.at);
        painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        // The label sits 4 pixels right of the line, with its top 4 pixels below the plot's top.
        painter->drawText(QPointF(x + 4, plot.top() + painter->fontMetrics().ascent() + 4),
                          stepText(step.stepMs));
    }
    painter->restore();
}
