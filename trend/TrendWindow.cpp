/*
 * Shows the live run's readings as a column of trend panes and exports them. redraw runs once at
 * construction, on each change of the span box, and on each history change while the window is
 * visible. It adds panes for new items, works out the span on the monotonic clock, and shifts
 * everything to wall time through one offset. The charts can be saved as a PNG or SVG picture, and
 * the readings as a survey report; failures are reported through exportFailed.
 */
#include "trend/TrendWindow.h"

#include "Version.h"
#include "app/Platform.h"
#include "output/SaveFile.h"
#include "output/SaveLocation.h"
#include "output/SurveyDocuments.h"
#include "readings/LoggedRun.h"
#include "readings/RunReadings.h"
#include "readings/SpanStatistics.h"
#include "readings/StatisticsText.h"
#include "readings/SurveyReport.h"
#include "trend/ChartLines.h"
#include "trend/ReportPath.h"
#include "trend/TrendChartView.h"
#include "trend/TrendPane.h"

#include <QBuffer>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSvgGenerator>

#include <cmath>

namespace {

// Time slots per chart: two points (its low and high) every two pixels of a plot area about
// 800 pixels wide, which looks the same as more and paints in half the time.
constexpr int ChartColumns = 400;

// A length of -1 stands for no fixed length; redraw tests for a negative span. Last hour gives
// 3,600,000 ms.
qint64 spanMsecs(TrendWindow::Span span) {
    switch (span) {
    case TrendWindow::LastFiveMinutes:
        return 5 * 60 * 1000;
    case TrendWindow::LastHour:
        return 60 * 60 * 1000;
    case TrendWindow::WholeSession:
        break;
    }
    return -1;
}

} // namespace

TrendWindow::TrendWindow(const RunReadings &readings, const Platform &clock, QWidget *parent)
    : QWidget(parent, Qt::Window), readings(readings), clock(clock) {
    setObjectName(QStringLiteral("TrendWindow"));
    setWindowTitle(QStringLiteral("Trend - Large Caliber Power Clamp"));
    resize(900, 700);

    TrendSpan = new QComboBox(this);
    TrendSpan->setObjectName(QStringLiteral("TrendSpan"));
    // The order must match the Span enum, because redraw casts the current index to a Span.
    TrendSpan->addItems(
        {QStringLiteral("Last 5 minutes"), QStringLiteral("Last hour"), QStringLiteral("Whole session")});
    TrendExport = new QPushButton(QStringLiteral("Export..."), this);
    TrendExport->setObjectName(QStringLiteral("TrendExport"));
    TrendReport = new QPushButton(QStringLiteral("Export report\u2026"), this);
    TrendReport->setObjectName(QStringLiteral("TrendReport"));

    TrendCharts = new QWidget;
    TrendCharts->setObjectName(QStringLiteral("TrendCharts"));
    chartsLayout = new QVBoxLayout(TrendCharts);
    chartsLayout->setSpacing(16);
    // Closes the column with a stretch; addTrendPane inserts each pane before it.
    chartsLayout->addStretch();
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(TrendCharts);

    auto *controls = new QHBoxLayout;
    controls->addWidget(TrendSpan);
    controls->addStretch();
    controls->addWidget(TrendExport);
    controls->addWidget(TrendReport);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(scroll);

    connect(TrendSpan, &QComboBox::currentIndexChanged, this, &TrendWindow::redraw);
    connect(TrendExport, &QPushButton::clicked, this, &TrendWindow::askAndExport);
    connect(TrendReport, &QPushButton::clicked, this, &TrendWindow::askAndExportReport);
    // Changes that arrive while the window is hidden are not drawn by this connection.
    connect(&readings.history(), &ReadingHistory::changed, this, [this] {
        if (isVisible())
            redraw();
    });
    redraw();
}

TrendWindow::~TrendWindow() = default;

void TrendWindow::redraw() {
    const ReadingHistory &history = readings.history();
    const std::vector<ReadingHistory::Item> &items = history.items();
    // Panes are only ever added. The index becomes the number in the pane's object names. lines
    // and statistics must hold one entry per item.
    for (size_t index = panes.size(); index < items.size(); ++index)
        panes.push_back(
            addTrendPane(chartsLayout, items[index].name, items[index].unit, QStringLiteral("Trend"), index));

    const qint64 now = clock.monotonicMs();
    // The time axis reads the wall clock as it is now: earlier readings stand where their age puts
    // them, whatever the clock said when they came.
    const qint64 wallOffset = clock.currentDateTime().toMSecsSinceEpoch() - now;
    const std::deque<ReadingHistory::Answer> &answers = history.answers();
    const qint64 span = spanMsecs(Span(TrendSpan->currentIndex()));
    // The span ends at the later of now and the last answer.
    const qint64 to = answers.empty() ? now : std::max(now, answers.back().monotonicMs);
    const qint64 first = answers.empty() ? now : answers.front().monotonicMs;
    // For the whole session, the span starts at the first answer, but at least one minute before
    // its end. If the first answer is 20,000 ms before to, the span starts 60,000 ms before to.
    const qint64 from = span < 0 ? std::min(first, to - 60 * 1000) : to - span;
    const std::vector<ChartLine> lines = chartLines(history, from, to, ChartColumns);
    const std::vector<ItemStatistics> statistics = spanStatistics(history, from, to);
    std::vector<TrendChartView::Step> steps;
    for (const ClockStep &step : clockSteps(history, from, to))
        steps.push_back({double(step.monotonicMs + wallOffset), step.stepMs});

    for (size_t index = 0; index < panes.size(); ++index) {
        TrendPane &pane = panes[index];
        const ChartLine &line = lines[index];
        pane.showLine(line, double(wallOffset));
        pane.time->setRange(QDateTime::fromMSecsSinceEpoch(from + wallOffset),
                            QDateTime::fromMSecsSinceEpoch(to + wallOffset));
        pane.statistics->setText(statisticsText(statistics[index], items[index].unit));

        std::vector<TrendChartView::Spell> spells;
        for (const AlarmSpell &spell : readings.alarmSpells()) {
            // A negative end marks a spell still open, which runs to the span's end. Spells are
            // matched to panes by item name and clipped to the span.
            const qint64 end = spell.toMs < 0 ? to : spell.toMs;
            if (spell.item == items[index].name && end >= from && spell.fromMs <= to)
                spells.push_back({double(std::max(spell.fromMs, from) + wallOffset),
                                  double(std::min(end, to) + wallOffset)});
        }
        // The same clock steps are copied to every pane.
        pane.view->setMarks(std::move(spells), steps);
    }
}

// The picture is built in memory, and only saveBytes touches the file, so a drawing failure leaves
// it alone.
QString TrendWindow::exportTo(const QString &path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(TrendCharts->size());
        svg.setViewBox(TrendCharts->rect());
        svg.setTitle(windowTitle());
        QPainter painter;
        if (!painter.begin(&svg))
            return QStringLiteral("The SVG picture cannot be drawn.");
        TrendCharts->render(&painter);
        painter.end();
    } else if (!TrendCharts->grab().save(&buffer, "PNG")) {
        return QStringLiteral("The picture cannot be converted to PNG.");
    }
    return saveBytes(path, bytes);
}

void TrendWindow::askAndExport() {
    // Starts as PNG so that filter is preselected; the dialog then writes the chosen filter back.
    QString filter = QStringLiteral("PNG (*.png)");
    const QString suggested = QDir(defaultSaveFolder()).filePath(QStringLiteral("Trend.png"));
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Trend"), suggested,
                                                QStringLiteral("PNG (*.png);;SVG (*.svg)"), &filter);
    if (path.isEmpty())
        return;
    // The suffix is added only when the name has neither extension. With the SVG filter, "Trend"
    // becomes "Trend.svg", but "Trend.png" stays a PNG, because exportTo goes by the name.
    const QString suffix =
        filter.startsWith(QLatin1String("SVG")) ? QStringLiteral(".svg") : QStringLiteral(".png");
    if (!path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) &&
        !path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        path += suffix;
    const QString failure = exportTo(path);
    if (!failure.isEmpty())
        emit exportFailed(path, failure);
}

QString TrendWindow::exportReport(const QString &path) const {
    // Builds a LoggedReadings from the run's readings and refuses when it is empty.
    const LoggedReadings log = loggedReadingsOf(readings);
    if (log.isEmpty())
        return QStringLiteral("The run has no readings yet.");
    return saveSurveyReport(surveyReport(log, std::nullopt, std::nullopt), path,
                            QStringLiteral(POWERCLAMP_VERSION));
}

void TrendWindow::askAndExportReport() {
    const QString path = askReportPath(this);
    if (path.isEmpty())
        return;
    // A cancelled dialog writes nothing; a failure is only signalled.
    if (const QString failure = exportReport(path); !failure.isEmpty())
        emit exportFailed(path, failure);
}
