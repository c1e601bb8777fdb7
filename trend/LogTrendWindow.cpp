/*
 * Shows a loaded reading log as one trend pane per logged item, all panes sharing one time span
 * from fromMs to toMs. showSpan clamps a requested span and calls redraw, which recomputes every
 * pane's line, statistics, gaps and alarm spells for that span. An event filter on each pane's
 * viewport turns the wheel into a zoom around the pointer and a drag into a move in time. The
 * report export covers the span on screen.
 */
#include "trend/LogTrendWindow.h"

#include "Version.h"
#include "output/SurveyDocuments.h"
#include "readings/StatisticsText.h"
#include "readings/SurveyReport.h"
#include "trend/LoggedChartLines.h"
#include "trend/ReportPath.h"
#include "trend/TrendChartView.h"
#include "trend/TrendPane.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Time slots per chart: a lowest and a highest reading every two pixels of a plot about 800 wide.
constexpr int ChartColumns = 400;
// No zoom shows less than ten seconds.
constexpr qint64 ShortestSpanMs = 10 * 1000;
// Each wheel notch scales the span by this factor: two notches in give 0.64, one notch out gives
// 1.25.
constexpr double ZoomPerNotch = 0.8;

QString summaryText(const LoggedReadings &log) {
    QStringList parts;
    parts << QStringLiteral("%1 to %2")
                 .arg(QDateTime::fromMSecsSinceEpoch(log.firstMs())
                          .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                      QDateTime::fromMSecsSinceEpoch(log.lastMs())
                          .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    parts << QStringLiteral("%1 answers").arg(log.answerTimesMs.size());
    parts << (log.rowsLeftOut > 0
                  ? QStringLiteral("%1 rows left out (cut, unreadable, or earlier than a row before them)")
                        .arg(log.rowsLeftOut)
                  : QStringLiteral("no row left out"));
    QString text = parts.join(QStringLiteral("  \u00B7  "));
    for (const QString &refused : log.refusedFiles)
        text += QStringLiteral("\nNot a reading log, left out: ") + refused;
    return text;
}

} // namespace

LogTrendWindow::LogTrendWindow(LoggedReadings log, const QString &title, QWidget *parent)
    : QWidget(parent, Qt::Window), logged(std::move(log)), breaks(loggedBreaks(logged)) {
    setObjectName(QStringLiteral("LogTrendWindow"));
    // The window deletes itself when closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("%1 - Trend - Large Caliber Power Clamp").arg(title));
    resize(960, 760);

    LogSummary = new QLabel(summaryText(logged), this);
    LogSummary->setObjectName(QStringLiteral("LogSummary"));
    LogSummary->setTextFormat(Qt::PlainText);
    LogSummary->setWordWrap(true);
    LogWholeSpan = new QPushButton(QStringLiteral("Whole span"), this);
    LogWholeSpan->setObjectName(QStringLiteral("LogWholeSpan"));
    LogExportReport = new QPushButton(QStringLiteral("Export report\u2026"), this);
    LogExportReport->setObjectName(QStringLiteral("LogExportReport"));

    // Created without a parent; the scroll area takes ownership of it in setWidget.
    LogCharts = new QWidget;
    LogCharts->setObjectName(QStringLiteral("LogCharts"));
    chartsLayout = new QVBoxLayout(LogCharts);
    chartsLayout->setSpacing(12);
    chartsLayout->addStretch();
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(LogCharts);

    auto *controls = new QHBoxLayout;
    controls->addWidget(LogSummary, 1);
    controls->addWidget(LogWholeSpan);
    controls->addWidget(LogExportReport);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(
        new QLabel(QStringLiteral("Wheel: zoom  \u00B7  drag: move in time  \u00B7  grey: no answers  "
                                  "\u00B7  red: an alarm raised"),
                   this));
    layout->addWidget(scroll);

    // Panes are built in the order of logged.items, so pane index matches item index in redraw.
    for (const LoggedItem &item : logged.items) {
        panes.push_back(
            addTrendPane(chartsLayout, item.name, item.unit, QStringLiteral("Log"), panes.size()));
        // Routes each chart's wheel and mouse events through eventFilter.
        panes.back().view->viewport()->installEventFilter(this);
    }
    connect(LogWholeSpan, &QPushButton::clicked, this,
            [this] { showSpan(logged.firstMs(), logged.lastMs()); });
    connect(LogExportReport, &QPushButton::clicked, this, &LogTrendWindow::askAndExport);
    showSpan(logged.firstMs(), logged.lastMs());
}

LogTrendWindow::~LogTrendWindow() = default;

void LogTrendWindow::showSpan(qint64 from, qint64 to) {
    const qint64 first = logged.firstMs(),
                 last = std::max(logged.lastMs(), logged.firstMs() + ShortestSpanMs);
    // Worked example: for a log from 0 to 100000 and a request of 90000 to 130000, the length
    // stays 40000 and the start is pulled back to 60000, ending at 100000.
    const qint64 length = std::clamp(to - from, ShortestSpanMs, last - first);
    fromMs = std::clamp(from, first, last - length);
    toMs = fromMs + length;
    redraw();
}

void LogTrendWindow::redraw() {
    const std::vector<ChartLine> lines = loggedChartLines(logged, breaks, fromMs, toMs, ChartColumns);
    const std::vector<ItemStatistics> statistics = loggedStatistics(logged, breaks, fromMs, toMs);
    std::vector<TrendChartView::Spell> gaps;
    for (const LoggedGap &gap : loggedGaps(logged, fromMs, toMs))
        gaps.push_back({double(gap.fromMs), double(gap.toMs)});
    const std::vector<SurveyAlarm> alarms = loggedAlarmSpells(logged, toMs);
    // Spans over two days show the day and date, and spans over twelve hours show the weekday;
    // shorter spans show seconds.
    const QString timeFormat = toMs - fromMs > 2 * 24 * 3600 * 1000LL ? QStringLiteral("ddd d MMM HH:mm")
                               : toMs - fromMs > 12 * 3600 * 1000LL   ? QStringLiteral("ddd HH:mm")
                                                                      : QStringLiteral("HH:mm:ss");

    for (size_t index = 0; index < panes.size(); ++index) {
        TrendPane &pane = panes[index];
        pane.showLine(lines[index], 0);
        pane.time->setFormat(timeFormat);
        pane.time->setRange(QDateTime::fromMSecsSinceEpoch(fromMs), QDateTime::fromMSecsSinceEpoch(toMs));
        pane.statistics->setText(statisticsText(statistics[index], logged.items[index].unit));
        std::vector<TrendChartView::Spell> spells;
        for (const SurveyAlarm &alarm : alarms) {
            // An alarm still raised at the end of the log runs to the log's last time and is then
            // clipped to the span.
            const qint64 end = alarm.toMs.value_or(logged.lastMs());
            if (alarm.item == logged.items[index].name && end >= fromMs && alarm.fromMs <= toMs)
                spells.push_back({double(std::max(alarm.fromMs, fromMs)), double(std::min(end, toMs))});
        }
        pane.view->setMarks(std::move(spells), {});
        pane.view->setGaps(gaps);
    }
}

bool LogTrendWindow::eventFilter(QObject *watched, QEvent *event) {
    const auto pane = std::find_if(panes.begin(), panes.end(), [watched](const TrendPane &each) {
        return each.view->viewport() == watched;
    });
    if (pane == panes.end())
        return QWidget::eventFilter(watched, event);
    const QRectF plot = pane->chart->plotArea();
    // Maps a scene x to a time in the span, clamped to the plot's edges. A width floor of 1 avoids
    // dividing by zero.
    const auto timeAt = [&](double x) {
        const double share = std::clamp((x - plot.left()) / std::max(1.0, plot.width()), 0.0, 1.0);
        return fromMs + qint64(share * double(toMs - fromMs));
    };
    switch (event->type()) {
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // One notch is 120 units; high-resolution wheels give fractions of a notch.
        const double notches = wheel->angleDelta().y() / 120.0;
        // Horizontal-only scrolling is swallowed without zooming.
        if (notches == 0)
            return true;
        const double x = pane->view->mapToScene(wheel->position().toPoint()).x();
        const qint64 at = timeAt(x);
        const double factor = std::pow(ZoomPerNotch, notches);
        // Keeps the time under the pointer fixed: span 0 to 10000 with the pointer at 5000 and a
        // factor of 0.8 becomes 1000 to 9000.
        showSpan(at - qint64(double(at - fromMs) * factor), at + qint64(double(toMs - at) * factor));
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        dragStartX = mouse->position().x();
        // The span is snapshotted so every move shifts it from where the drag began, not from the
        // last move.
        dragFromMs = fromMs;
        dragToMs = toMs;
        return true;
    }
    case QEvent::MouseMove: {
        // Moves without a button press pass through to the default handling.
        if (!dragStartX)
            break;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Dragging right moves earlier in time: 200 px of an 800 px plot showing 60000 ms gives a
        // shift of -15000.
        const qint64 shift = qint64((*dragStartX - mouse->position().x()) / std::max(1.0, plot.width()) *
                                    double(dragToMs - dragFromMs));
        showSpan(dragFromMs + shift, dragToMs + shift);
        return true;
    }
    case QEvent::MouseButtonRelease:
        dragStartX.reset();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Returns a failure message, or an empty string on success.
QString LogTrendWindow::exportReport(const QString &path) const {
    return saveSurveyReport(surveyReport(logged, fromMs, toMs), path, QStringLiteral(POWERCLAMP_VERSION));
}

void LogTrendWindow::askAndExport() {
    const QString path = askReportPath(this);
    // An empty path from the dialog means nothing is exported.
    if (path.isEmpty())
        return;
    if (const QString failure = exportReport(path); !failure.isEmpty())
        emit exportFailed(path, failure);
}
