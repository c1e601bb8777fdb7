#pragma once

#include "readings/LoggedReadings.h"
#include "trend/TrendPane.h"

#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The trend of logs opened from files: one chart per item and unit over the logs' whole span,
// zoomed with the wheel and panned by dragging, every chart showing the same span; times without
// answers shaded grey, alarm spells red, the statistics of the span shown under each chart, and
// what was left out of the files said on top. "Export report..." writes the survey report of the
// span shown. The logs are never written.
class LogTrendWindow final : public QWidget {
    Q_OBJECT
public:
    LogTrendWindow(LoggedReadings log, const QString &title, QWidget *parent);
    ~LogTrendWindow() override;

    QLabel *LogSummary;
    QPushButton *LogWholeSpan;
    QPushButton *LogExportReport;
    QWidget *LogCharts;

    // Shows this span, kept within the logs' own.
    void showSpan(qint64 fromMs, qint64 toMs);
    qint64 shownFromMs() const { return fromMs; }
    qint64 shownToMs() const { return toMs; }
    const LoggedReadings &log() const { return logged; }
    // Writes the survey report of the span shown as HTML; returns why it could not, or an empty text.
    QString exportReport(const QString &path) const;

signals:
    void exportFailed(const QString &path, const QString &reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void redraw();
    void askAndExport();

    LoggedReadings logged;
    std::vector<qint64> breaks;
    QVBoxLayout *chartsLayout;
    std::vector<TrendPane> panes;
    qint64 fromMs = 0, toMs = 0;
    // Where a drag began: the pointer's x and the span then.
    std::optional<double> dragStartX;
    qint64 dragFromMs = 0, dragToMs = 0;
};
