// Times opening a week of logs (a folder of CSV files), working out its survey report and
// redrawing its trend window over the whole week and over an hour of it, and measures the memory
// the opened week takes; saves a picture of the window. Goals: open in at most 3 s, redraw in at
// most 50 ms, at most 150 MB, the report in at most 5 s. Run by hand (not a test):
// bench_opened_week FOLDER [runs] [picture.png]
// tests/report/survey_logs.py FOLDER 1.5 makes such a week: 403,200 answers, 1.6 million rows.
#include "readings/LoggedReadings.h"
#include "readings/SurveyReport.h"
#include "support/BenchFigures.h"
#include "trend/LogTrendWindow.h"
#include "trend/LoggedChartLines.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_opened_week FOLDER [runs] [picture.png]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QStringList missing;
    const QStringList files = logFilesNamed({QString::fromLocal8Bit(argv[1])}, missing);

    const long before = residentKiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    LoggedReadings log = readReadingLogs(files);
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    const long after = residentKiB("VmRSS:");
    qint64 readings = 0;
    for (const LoggedItem &item : log.items)
        readings += qint64(item.timesMs.size());
    std::printf("opened %lld answers, %lld readings of %d items, %lld rows left out, in %.0f ms\n",
                qlonglong(log.answerTimesMs.size()), qlonglong(readings), int(log.items.size()),
                qlonglong(log.rowsLeftOut), openMs);
    std::printf("memory of the opened week: %.1f MB (VmRSS after minus before); peak VmHWM %.1f MB\n",
                double(after - before) / 1024, double(residentKiB("VmHWM:")) / 1024);
    for (int run = 1; run < runs; ++run) {
        timer.restart();
        const LoggedReadings again = readReadingLogs(files);
        std::printf("  open again: %.0f ms\n", double(timer.nsecsElapsed()) / 1e6);
    }

    reportTimes("survey report of the week", runs, [&] { surveyReport(log, std::nullopt, std::nullopt); });

    const qint64 first = log.firstMs(), last = log.lastMs();
    const std::vector<qint64> breaks = loggedBreaks(log);
    reportTimes("  of which the lines, a week thinned to 400 columns", runs,
                [&] { loggedChartLines(log, breaks, first, last, 400); });
    reportTimes("  of which the statistics of the week", runs,
                [&] { loggedStatistics(log, breaks, first, last); });
    LogTrendWindow window(std::move(log), QStringLiteral("week"), nullptr);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(1000, 1400);
    window.show();
    QApplication::processEvents();
    reportTimes("redraw: the whole week, charts and statistics", runs, [&] { window.showSpan(first, last); });
    reportTimes("redraw: one hour of the week", runs,
                [&] { window.showSpan(first + 50 * 3600 * 1000LL, first + 51 * 3600 * 1000LL); });
    reportTimes("redraw and paint the charts: the whole week", runs, [&] {
        window.showSpan(first, last);
        window.LogCharts->grab();
    });
    window.showSpan(first, last);
    std::printf("peak VmHWM with the window: %.1f MB\n", double(residentKiB("VmHWM:")) / 1024);
    if (argc > 3)
        window.grab().save(QString::fromLocal8Bit(argv[3]));
    return 0;
}
