// Times appending one realtime answer to the reading log and redrawing the trend (charts and
// statistics) over 24 hours of readings, and measures the memory those readings take. Goals:
// append at most 0.2 ms, redraw at most 16 ms, 24 hours of readings at most 30 MB. Run by hand
// (not a test):
// bench_log_trend [runs]
#include "app/Form1.h"
#include "link/Protocol.h"
#include "readings/RunReadings.h"
#include "readings/SpanStatistics.h"
#include "support/BenchFigures.h"
#include "support/FakePlatform.h"
#include "support/MeterTexts.h"
#include "support/ScriptedDialog.h"
#include "support/WindowControls.h"
#include "support/WindowMeter.h"
#include "trend/ChartLines.h"
#include "trend/TrendWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// P1, Q1, S1 and PF1 as the meter sends them.
const QByteArray Payload("0B 07 20 32 37 36 2E 31  0F 09 20 20 35 31 2E 32"
                         "13 0C 30 2E 32 38 31 20  17 13 20 30 2E 39 38 20");

// A day of polling on the platform's clocks: an answer every 1.5 s, four readings each, the link
// lost for a minute every two hours.
void fillDay(FakePlatform &platform, RunReadings &readings) {
    const int answers = 24 * 3600 * 2 / 3;
    for (int answer = 0; answer < answers; ++answer) {
        platform.clock.advance(1500);
        if (answer % 4800 == 4760)
            readings.takeLinkLost(platform.currentDateTime());
        if (answer % 4800 >= 4760)
            continue;
        const double wave = (answer % 400) / 4.0;
        readings.takeAnswer(platform.currentDateTime(),
                            meterReadings({{"P1", QString::number(200 + wave, 'f', 1), "W"},
                                           {"Q1", QString::number(50 + wave / 2, 'f', 1), "var"},
                                           {"S1", QString::number(0.25 + wave / 1000, 'f', 3), "KVA"},
                                           {"PF1", QString::number(0.9 + wave / 1000, 'f', 3), " "}}));
    }
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));

    {
        FakePlatform platform;
        Form1 form(platform);
        platform.dialog->script = {DialogAnswer::confirm(home.filePath(QStringLiteral("log.csv")), 1)};
        chooseMenu(form, "menulog");
        WindowMeter meter(platform, form);
        if (!meter.findMeter())
            qFatal("the window did not find the meter");
        meter.answerDelayMs = 1;
        const QByteArray answer = ScriptedMeter::frame(RequestType::Realtime, QByteArray::fromHex(Payload));
        // Timed from the answer's arrival to the window having taken it; the wait for the poll is not.
        reportTimes(
            "log: one answer (decode, panel, history, alarms, 4 CSV rows, append)", runs * 10,
            [&] { platform.clock.advance(meter.answerDelayMs); },
            [&] {
                meter.scriptedAnswers.push_back(answer);
                if (!meter.advanceToNextRequest())
                    qFatal("the window stopped polling");
            });
        // Only a figure of answers that reached the log counts: one P1 row each.
        QFile log(home.filePath(QStringLiteral("log.csv")));
        if (!log.open(QIODevice::ReadOnly) || log.readAll().count(",P1,") != runs * 10)
            qFatal("the log does not hold every timed answer");
    }

    const long before = residentKiB();
    FakePlatform platform;
    auto readings = std::make_unique<RunReadings>([&platform] { return platform.monotonicMs(); });
    fillDay(platform, *readings);
    const long after = residentKiB();
    const ReadingHistory &history = readings->history();
    std::printf("24 h of readings: %zu answers kept, %zu bytes each; resident memory %+.1f MB\n",
                history.answers().size(), sizeof(ReadingHistory::Answer), double(after - before) / 1024);

    const qint64 now = platform.monotonicMs();
    reportTimes("thinning alone: 24 h into 400 columns per item", runs / 4,
                [&history, now] { chartLines(history, now - 24 * 3600 * 1000, now, 400); });
    reportTimes("statistics alone: 24 h, every item", runs / 4,
                [&history, now] { spanStatistics(history, now - 24 * 3600 * 1000, now); });

    TrendWindow window(*readings, platform, nullptr);
    window.show();
    QApplication::processEvents();
    const char *const spans[] = {"last 5 minutes", "last hour", "whole session"};
    for (int span = 0; span < 3; ++span) {
        window.TrendSpan->setCurrentIndex(span);
        const std::string what = std::string("trend redraw, 24 h held, ") + spans[span];
        reportTimes(what.c_str(), runs / 4, [&window] { window.redraw(); });
        const std::string painted = what + ", painted";
        reportTimes(painted.c_str(), runs / 4, [&window] {
            window.redraw();
            window.TrendCharts->grab();
        });
    }
    std::printf("resident memory with the trend window drawn: %+.1f MB over the start\n",
                double(residentKiB() - before) / 1024);
    return 0;
}
