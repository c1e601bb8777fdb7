// The run's readings and the trend window: what the history keeps, how the lines are cut and
// thinned, the window opened from the Operate menu, following the readings whatever the wall
// clock does, its statistics and alarm spells, exported.
#include "app/Form1.h"
#include "readings/RunReadings.h"
#include "support/FakePlatform.h"
#include "support/MeterTexts.h"
#include "support/WindowControls.h"
#include "support/WindowMeter.h"
#include "trend/ChartLines.h"
#include "trend/TrendChartView.h"
#include "trend/TrendWindow.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>

namespace {

const QDateTime Start(QDate(2026, 12, 10), QTime(8, 0), Qt::UTC);

// A fixed UTC instant from which every test offsets its wall times, so expected clock texts are
// computed from it rather than read from a real clock.
std::vector<Reading> power(const QString &watts) {
    // One answer holding P1 with the given watts text and U1 at a steady 230.1 V. In the window
    // tests this puts P1 on chart 0 and U1 on chart 1.
    return meterReadings({{"P1", watts, "W"}, {"U1", " 230.1", "V"}});
}

// The points of one item's segments as "seconds on the monotonic clock: value".
QStringList pointsOf(const ChartLine &line) {
    // Each segment becomes one string of space-separated points. x is in milliseconds and is cut
    // to whole seconds by integer division, so a point at 7.5 s reads "7:…" in the expected rows.
    QStringList segments;
    for (const std::vector<QPointF> &segment : line.segments) {
        QStringList points;
        for (const QPointF &point : segment)
            points << QStringLiteral("%1:%2").arg(qint64(point.x()) / 1000).arg(point.y());
        segments << points.join(u' ');
    }
    return segments;
}

// A run of readings on the fake platform's clocks, without a window to drive them.
struct Run {
    FakePlatform platform;
    // The lambda captures this. A copied or moved Run would still read the first Run's platform,
    // so a Run is used only where it is declared.
    RunReadings readings{[this] { return platform.monotonicMs(); }};

    // The wall stamp is the fake platform's date-time at the moment of the call. The monotonic
    // stamp comes through the callback above.
    void answer(const std::vector<Reading> &shown) { readings.takeAnswer(platform.currentDateTime(), shown); }
    // Answers taken on either side of this call are stamped exactly `msecs` apart.
    void after(int64_t msecs) { platform.clock.advance(msecs); }
};

// Every series of a chart of the window, in the order the chart holds them.
QList<QLineSeries *> seriesOf(const TrendWindow &window, int chart) {
    // Charts are found by object name, TrendChart0 first. A missing chart gives an empty list, so
    // checks on it fail instead of crashing.
    const auto *view = window.findChild<QChartView *>(QStringLiteral("TrendChart%1").arg(chart));
    return view ? view->chart()->findChildren<QLineSeries *>() : QList<QLineSeries *>();
}

QString statisticsOf(const TrendWindow &window, int chart) {
    // A missing label gives a marker text, so startsWith and contains checks fail and print it.
    const auto *label = window.findChild<QLabel *>(QStringLiteral("TrendStatistics%1").arg(chart));
    return label ? label->text() : QStringLiteral("(no statistics)");
}

} // namespace

// Qt Test runs the private slots in declaration order. Each *_data slot supplies the rows of the
// slot with the same name, which reads them with QFETCH.
class TestTrend : public QObject {
    Q_OBJECT
private slots:
    void historyItemsAndLink();
    void historyIsBounded();
    void linesBreakAndThin_data();
    void linesBreakAndThin();
    void chartsPerItemAndUnit_data();
    void chartsPerItemAndUnit();
    void clockSetBackKeepsTheSpan();
    void windowIsOneAndFollowsTheReadings();
    void everySegmentIsDrawn_data();
    void everySegmentIsDrawn();
    void valueAxisFitsTheReadings_data();
    void valueAxisFitsTheReadings();
    void statisticsFollowTheSpan();
    void alarmSpellsAreShaded();
    void exportWritesPngAndSvg_data();
    void exportWritesPngAndSvg();
    void failedExportIsReported();
};

void TestTrend::historyItemsAndLink() {
    ReadingHistory history;
    // One changed signal is expected per addAnswer or addLinkLost call, four in all. This includes
    // the last answer, which repeats the one before it.
    QSignalSpy changes(&history, &ReadingHistory::changed);
    history.addAnswer(
        Start, 0, meterReadings({{"P1", " 1.200", "KW"}, {"TIME", "12:34", "mins"}, {"P1", " 999", "OL."}}));
    history.addLinkLost(Start.addSecs(3), 3000);
    history.addAnswer(Start.addSecs(9), 9000, power(" 276.1"));
    history.addAnswer(Start.addSecs(10), 10000, power(" 276.1"));

    QCOMPARE(changes.size(), 4);
    // P1 from the first answer, U1 from power(); the TIME reading adds no item.
    QCOMPARE(history.items().size(), size_t(2));
    QCOMPARE(history.items()[0].name, QStringLiteral("P1"));
    QCOMPARE(history.items()[0].unit, QStringLiteral("W")); // kilowatts kept as watts
    QCOMPARE(history.items()[1].name, QStringLiteral("U1"));
    // Samples keep the order of the readings in the answer: P1, TIME, then the overloaded P1.
    const ReadingHistory::Answer &first = history.answers().front();
    QCOMPARE(first.samples[0].value, 1200.0);
    QVERIFY(std::isnan(first.samples[1].value)); // the overload: P1's chart, a gap
    QCOMPARE(first.samples[1].item, qint16(0));
    QCOMPARE(first.samples[2].item, qint16(-1)); // the time reading is not charted
    // The link-lost marker is stored as an answer of its own, in call order, with both of its
    // stamps.
    QVERIFY(history.answers()[1].linkLost);
    QCOMPARE(history.answers()[1].wallMs, Start.addSecs(3).toMSecsSinceEpoch());
    QCOMPARE(history.answers()[1].monotonicMs, qint64(3000));
}

void TestTrend::historyIsBounded() {
    ReadingHistory history;
    size_t answer = 0;
    // The counter `answer` is shared across calls, so the second call continues from where the
    // first stopped. Answer i is at i × 1500 ms and reads i watts.
    const auto pollUntil = [&](size_t answers) {
        for (; answer < answers; ++answer)
            history.addAnswer(Start.addMSecs(qint64(answer) * 1500), qint64(answer) * 1500,
                              power(QString::number(answer)));
    };
    // A day at 1.5 s a poll is 57 600 answers. The front is still the first one, so the bound is
    // at least that large.
    pollUntil(24 * 3600 * 1000 / 1500); // a day of polling is all kept
    QCOMPARE(history.answers().front().wallMs, Start.toMSecsSinceEpoch());
    pollUntil(ReadingHistory::MaxAnswers + 100); // past the bound the oldest go
    QCOMPARE(history.answers().size(), ReadingHistory::MaxAnswers);
    // Watts equal the answer's index, so a front value of 100 means exactly answers 0 to 99 were
    // dropped.
    QCOMPARE(history.answers().front().samples[0].value, 100.0);
}

void TestTrend::linesBreakAndThin_data() {
    // "seconds value" gives P1 watts, "Q" an answer holding only Q1, "OL" a P1 overload, and
    // "lost" a link-lost marker. columns is the chart width passed to chartLines.
    QTest::addColumn<QStringList>("events"); // "seconds value" or "seconds lost"
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("segments");

    QTest::newRow("one point a column: all kept")
        << QStringList{"0 1", "1.5 2", "3 3"} << 100 << QStringList{"0:1 1:2 3:3"};
    QTest::newRow("lost link breaks the line")
        << QStringList{"0 1", "1.5 2", "3 lost", "6 5", "7.5 6"} << 100 << QStringList{"0:1 1:2", "6:5 7:6"};
    QTest::newRow("a pause longer than three polls breaks it")
        << QStringList{"0 1", "1.5 2", "7 3", "8.5 4"} << 100 << QStringList{"0:1 1:2", "7:3 8:4"};
    QTest::newRow("other items between readings do not break it")
        << QStringList{"0 1", "1.5 Q", "3 Q", "4.5 Q", "6 Q", "7.5 2"} << 100 << QStringList{"0:1 7:2"};
    // Other items' answers every 1.5 s from 1.5 s up to `seconds`.
    const auto otherItemsUntil = [](int seconds) {
        QStringList answers;
        for (int tenths = 15; tenths <= seconds * 10; tenths += 15)
            answers << QStringLiteral("%1 Q").arg(tenths / 10.0);
        return answers;
    };
    QTest::newRow("an item away for less than a minute is joined")
        << QStringList{"0 1"} + otherItemsUntil(58) + QStringList{"59 2"} << 100 << QStringList{"0:1 59:2"};
    QTest::newRow("an item away for over a minute is broken")
        << QStringList{"0 1"} + otherItemsUntil(61) + QStringList{"62 2"} << 100
        << QStringList{"0:1", "62:2"};
    QTest::newRow("an overload breaks it")
        << QStringList{"0 1", "1.5 OL", "3 3", "4.5 4"} << 100 << QStringList{"0:1", "3:3 4:4"};
    // Two columns over ten seconds: each keeps its lowest and highest, in the order they came.
    QTest::newRow("thinned to low and high per column")
        << QStringList{"0 5", "1 9", "2 1", "3 4", "4 6", "5 2", "6 8", "7 3", "8 7", "9 5"} << 2
        << QStringList{"1:9 2:1 5:2 6:8"};
    // Breaks that would not show at the chart's scale do not start a line of their own.
    QTest::newRow("many breaks in one column: one segment")
        << QStringList{"0 1", "0.5 OL", "1 5", "1.5 lost", "2 2", "2.5 OL", "3 3", "6 OL", "7 4"} << 2
        << QStringList{"0:1 1:5 7:4"};
    // Ten columns of about a second each. The point at 1.5 s falls in the very next column after
    // the overload, so no column is left empty and the line is joined.
    QTest::newRow("a break before the next column is not drawn")
        << QStringList{"0 1", "0.5 OL", "1.5 2"} << 10 << QStringList{"0:1 1:2"};
    // With the next point at 2.5 s, the column from about 1 s to 2 s has nothing in it, so the
    // break shows.
    QTest::newRow("a break over a whole column is drawn")
        << QStringList{"0 1", "0.5 OL", "2.5 2"} << 10 << QStringList{"0:1", "2:2"};
    // The reading at −10 s lies before the span's start of 0 and neither appears nor affects the
    // line.
    QTest::newRow("before the span is left out")
        << QStringList{"-10 7", "0 1", "1 2"} << 100 << QStringList{"0:1 1:2"};
}

void TestTrend::linesBreakAndThin() {
    QFETCH(QStringList, events);
    QFETCH(int, columns);
    QFETCH(QStringList, segments);
    ReadingHistory history;
    // Ten seconds, or up to the last event.
    qint64 to = 9999;
    for (const QString &event : events) {
        const QStringList parts = event.split(u' ');
        // For example "7.5" becomes 7500 ms. The same offset is used for the wall stamp and the
        // monotonic stamp.
        const qint64 msecs = qint64(parts[0].toDouble() * 1000);
        const QDateTime time = Start.addMSecs(msecs);
        to = std::max(to, msecs);
        if (parts[1] == QLatin1String("lost"))
            history.addLinkLost(time, msecs);
        else if (parts[1] == QLatin1String("Q"))
            history.addAnswer(time, msecs, meterReadings({{"Q1", " 1.0", "var"}}));
        else if (parts[1] == QLatin1String("OL"))
            history.addAnswer(time, msecs, meterReadings({{"P1", "   999", "OL."}}));
        else
            history.addAnswer(time, msecs, meterReadings({{"P1", parts[1], "W"}}));
    }
    // Every row's first event is a P1 reading, so P1 is item 0. at() throws if chartLines returned
    // no line for it.
    const std::vector<ChartLine> lines = chartLines(history, 0, to, columns);
    QCOMPARE(pointsOf(lines.at(0)), segments);
}

void TestTrend::chartsPerItemAndUnit_data() {
    // Readings are 1.5 s apart; charts are listed in items() order with segments joined by " | ".
    QTest::addColumn<QStringList>("readings"); // "item value unit", 1.5 s apart
    QTest::addColumn<QStringList>("charts");   // "item unit: segments"
    QTest::newRow("an overload first makes no chart and later ones still break the line")
        << QStringList{"R1 OL. OL.", "R1 100.0 \u03A9", "R1 OL. OL.", "R1 OL. OL.", "R1 1.000 k\u03A9"}
        << QStringList{"R1 \u03A9: 1:100 | 6:1000"};
    QTest::newRow("a number without a unit joins the item's chart")
        << QStringList{"U1 230.1 V", "U1 231.0 _", "U1 232.0 V"} << QStringList{"U1 V: 0:230.1 1:231 3:232"};
    QTest::newRow("a number without a unit first has a chart of its own")
        << QStringList{"PF1 0.98 _", "PF1 0.97 _"} << QStringList{"PF1 : 0:0.98 1:0.97"};
    QTest::newRow("an overload breaks the line its item's last number went to")
        << QStringList{"W 1.0 KWh", "W 5.0 W", "W OL. OL.", "W OL. OL.", "W 6.0 W", "W 1.1 KWh"}
        << QStringList{"W Wh: 0:1000 7:1100", "W W: 1:5 | 6:6"};
}

void TestTrend::chartsPerItemAndUnit() {
    QFETCH(QStringList, readings);
    QFETCH(QStringList, charts);
    ReadingHistory history;
    for (qsizetype index = 0; index < readings.size(); ++index) {
        QStringList parts = readings[index].split(u' ');
        // The row format cannot carry a blank field through split, so "_" stands for a unit of one
        // space.
        if (parts[2] == QLatin1String("_"))
            parts[2] = QStringLiteral(" ");
        history.addAnswer(Start.addMSecs(index * 1500), index * 1500,
                          meterReadings({{parts[0], parts[1], parts[2]}}));
    }
    // A hundred columns over ten seconds is fine enough that none of these rows is thinned.
    const std::vector<ChartLine> lines = chartLines(history, 0, 9999, 100);
    QStringList drawn;
    for (size_t item = 0; item < history.items().size(); ++item)
        drawn << QStringLiteral("%1 %2: %3")
                     .arg(history.items()[item].name, history.items()[item].unit,
                          pointsOf(lines.at(item)).join(QStringLiteral(" | ")));
    QCOMPARE(drawn, charts);
}

// The wall clock set back an hour in the middle of ten minutes of readings: the five-minute span
// still holds the five minutes just gone, on both sides of the step, and marks the step.
void TestTrend::clockSetBackKeepsTheSpan() {
    Run run;
    // The window is shown before the answers arrive, so it follows them as they come.
    TrendWindow window(run.readings, run.platform, nullptr);
    window.show();
    for (int answer = 0; answer < 400; ++answer) {
        // Setting the step before answer 300 makes that answer the first stamped after it,
        // matching stepAt below.
        if (answer == 300)
            run.platform.wallClockStep = -3600 * 1000;
        run.answer(power(QString::number(200 + answer)));
        run.after(1500);
    }
    // Forces a redraw so the chart reflects all 400 answers before it is inspected.
    window.redraw();
    QCOMPARE(window.TrendSpan->currentIndex(), int(TrendWindow::LastFiveMinutes));
    const QList<QLineSeries *> series = seriesOf(window, 0);
    QVERIFY(!series.isEmpty());
    // Five minutes at 1.5 s is 200 answers, answers 200 to 399, reading 400 to 599 W.
    const QList<QPointF> points = series.constFirst()->points();
    // 200 answers in the last five minutes, thinned to no more than two a column but not emptied.
    QVERIFY2(points.size() > 150, qPrintable(QString::number(points.size())));
    QCOMPARE(points.constLast().y(), 599.0);
    // Answers below 500 W come before answer 300, so at least one point from before the step is
    // shown.
    QVERIFY(points.constFirst().y() < 300 + 200); // before the step
    // x keeps rising across the step although the wall clock went back, so x is not the raw wall
    // time.
    for (qsizetype index = 1; index < points.size(); ++index)
        QVERIFY(points[index].x() > points[index - 1].x());
    // The axis ends at the wall clock's now.
    const auto *axis =
        qobject_cast<QDateTimeAxis *>(seriesOf(window, 0).constFirst()->attachedAxes().constFirst());
    QVERIFY(axis);
    QCOMPARE(axis->max(), run.platform.currentDateTime());
    const auto *view = window.findChild<TrendChartView *>(QStringLiteral("TrendChart0"));
    QCOMPARE(view->steps().size(), size_t(1));
    QCOMPARE(view->steps()[0].stepMs, qint64(-3600 * 1000));
    // The step stands where the answer after it is drawn.
    const qint64 stepAt = run.platform.currentDateTime().toMSecsSinceEpoch() - 100 * 1500;
    QCOMPARE(qint64(view->steps()[0].at), stepAt);
    // Each reading's time is the one the clock gave when it came: before the step, an hour later.
    const auto clockAgo = [&run](int64_t msecs) {
        return run.platform.currentDateTime().addMSecs(-msecs).toLocalTime().toString(
            QStringLiteral("HH:mm:ss"));
    };
    // Answer 200 came 300 s ago by the monotonic clock. It was stamped before the step, so its
    // clock text is an hour ahead of now minus 300 s.
    QVERIFY2(statisticsOf(window, 0).startsWith(
                 QStringLiteral("lowest 400 W at %1").arg(clockAgo(300 * 1000 - 3600 * 1000))),
             qPrintable(statisticsOf(window, 0)));
    QVERIFY2(statisticsOf(window, 0).contains(QStringLiteral("latest 599 W at %1").arg(clockAgo(1500))),
             qPrintable(statisticsOf(window, 0)));
}

void TestTrend::windowIsOneAndFollowsTheReadings() {
    FakePlatform platform;
    Form1 form(platform);
    WindowMeter meter(platform, form);
    QVERIFY(meter.findMeter());
    // The first answer from the fake meter; per the check below, it yields two charts.
    QVERIFY(meter.answerNextPoll("04 03 20 32 33 30 2E 31  31 01 20 20 31 2E 32 30"
                                 "20 20 20 20 20 20 20 20  20 20 20 20 20 20 20 20"));

    // The menu action is found by object name, as a user's click would reach it. The window is
    // then looked up by its own object name.
    chooseMenu(form, "menutrend");
    TrendWindow *window = form.findChild<TrendWindow *>(QStringLiteral("TrendWindow"));
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->isWindow());
    QCOMPARE(window->windowModality(), Qt::NonModal);
    // Three spans; the last one covers the whole session.
    QCOMPARE(window->TrendSpan->count(), 3);
    QCOMPARE(window->TrendSpan->itemText(2), QStringLiteral("Whole session"));
    QCOMPARE(window->findChildren<QChartView *>().size(), 2); // U1 and I1

    QVERIFY(meter.answerNextPoll("0B 07 20 32 37 36 2E 31  04 03 20 32 33 31 2E 30"
                                 "20 20 20 20 20 20 20 20  20 20 20 20 20 20 20 20"));
    // A later answer with a new item adds its chart to the already open window.
    QCOMPARE(window->findChildren<QChartView *>().size(), 3); // P1 joins
    const QList<QLineSeries *> u1 = seriesOf(*window, 0);
    QVERIFY(!u1.isEmpty());
    // One point per answer so far on U1's first series.
    QCOMPARE(u1.constFirst()->count(), 2);
    QCOMPARE(u1.constFirst()->at(1).y(), 231.0);

    // Choosing the menu again opens no second window and shows no message.
    chooseMenu(form, "menutrend");
    QCOMPARE(form.findChildren<TrendWindow *>().size(), 1);
    QCOMPARE(platform.messages.size(), size_t(0));
}

void TestTrend::everySegmentIsDrawn_data() {
    // Each reading is P1 at 270 plus its seconds-ago value, with the clock advanced by the
    // difference to the next one.
    QTest::addColumn<QList<int>>("secondsAgo"); // one P1 reading each
    QTest::addColumn<int>("segments");
    QTest::newRow("a line of two readings") << QList<int>{3, 0} << 1;
    QTest::newRow("a lone reading") << QList<int>{0} << 1;
    // A 60 s pause splits the two readings into separate one-point series, both of which must
    // still be visible.
    QTest::newRow("lone readings either side of a pause") << QList<int>{60, 0} << 2;
}

void TestTrend::everySegmentIsDrawn() {
    QFETCH(QList<int>, secondsAgo);
    QFETCH(int, segments);
    Run run;
    for (qsizetype reading = 0; reading < secondsAgo.size(); ++reading) {
        run.answer(meterReadings({{"P1", QString::number(270 + secondsAgo[reading]), "W"}}));
        // There is no advance after the last reading, so it is stamped at now.
        if (reading + 1 < secondsAgo.size())
            run.after((secondsAgo[reading] - secondsAgo[reading + 1]) * 1000);
    }
    TrendWindow window(run.readings, run.platform, nullptr);
    window.show();
    QChartView *view = window.findChild<QChartView *>(QStringLiteral("TrendChart0"));
    QVERIFY(view);
    const QList<QLineSeries *> series = view->chart()->findChildren<QLineSeries *>();
    QCOMPARE(series.size(), segments);

    // Every reading has pixels of the line's colour around it (nothing else in the chart has it).
    const QImage picture = view->grab().toImage();
    for (QLineSeries *segment : series) {
        const QColor colour = segment->color();
        for (const QPointF &point : segment->points()) {
            // Data point to chart coordinates, then to scene, then to view pixels in the grabbed
            // image.
            const QPoint centre =
                view->mapFromScene(view->chart()->mapToScene(view->chart()->mapToPosition(point, segment)));
            int linePixels = 0;
            // A 7 × 7 box around the point. A pixel counts when the summed absolute RGB difference
            // from the series colour is under 60.
            for (int y = centre.y() - 3; y <= centre.y() + 3; ++y)
                for (int x = centre.x() - 3; x <= centre.x() + 3; ++x) {
                    const QColor pixel = picture.pixelColor(x, y);
                    const int distance = std::abs(pixel.red() - colour.red()) +
                                         std::abs(pixel.green() - colour.green()) +
                                         std::abs(pixel.blue() - colour.blue());
                    linePixels += distance < 60 ? 1 : 0;
                }
            QVERIFY2(linePixels > 0,
                     qPrintable(QStringLiteral("nothing drawn at %1, %2").arg(centre.x()).arg(centre.y())));
        }
    }
}

void TestTrend::valueAxisFitsTheReadings_data() {
    QTest::addColumn<QStringList>("watts"); // three seconds apart
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("highest");
    // Range 10, and a twentieth of it is 0.5 on each side: 269.5 to 280.5.
    QTest::newRow("readings that vary: a twentieth either side")
        << QStringList{" 270.0", " 280.0"} << 269.5 << 280.5;
    // A flat 230.1 gets a hundredth of its value, 2.301, on each side: 227.799 to 232.401.
    QTest::newRow("a flat reading: a hundredth of it")
        << QStringList{" 230.1", " 230.1"} << 227.799 << 232.401;
    // A single reading is flat as well. A hundredth of 5 is 0.05, so the axis runs from −5.05 to
    // −4.95.
    QTest::newRow("a flat negative reading") << QStringList{"-5.000"} << -5.05 << -4.95;
    // A hundredth of zero is zero, so a fixed ±0.001 keeps the axis from collapsing.
    QTest::newRow("a flat zero") << QStringList{" 0.000", " 0.000"} << -0.001 << 0.001;
}

void TestTrend::valueAxisFitsTheReadings() {
    QFETCH(QStringList, watts);
    QFETCH(double, lowest);
    QFETCH(double, highest);
    Run run;
    for (const QString &reading : watts) {
        run.answer(meterReadings({{"P1", reading, "W"}}));
        run.after(3000);
    }
    // The window is never shown, so the axis range has to be set when it is built.
    TrendWindow window(run.readings, run.platform, nullptr);
    QChartView *view = window.findChild<QChartView *>(QStringLiteral("TrendChart0"));
    QVERIFY(view);
    const auto *axis = qobject_cast<QValueAxis *>(view->chart()->axes(Qt::Vertical).constFirst());
    QVERIFY(axis);
    QCOMPARE(axis->min(), lowest);
    QCOMPARE(axis->max(), highest);
}

// Ten minutes of watts rising by one each answer, with the link lost for ten seconds at the start.
void TestTrend::statisticsFollowTheSpan() {
    Run run;
    const QString clockAtStart =
        run.platform.currentDateTime().toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    // The window is built before the readings, so the statistics are updated as they come.
    TrendWindow window(run.readings, run.platform, nullptr);
    window.show();
    // Answer 0 at 0 s. The link is lost at 1.5 s and comes back with answer 1 at 10 s.
    run.answer(power(QStringLiteral("1000")));
    run.after(1500);
    run.readings.takeLinkLost(run.platform.currentDateTime());
    run.after(8500);
    // Answer k is at 10 s + (k − 1) × 1.5 s, so answer 400 is at 608.5 s, which is now.
    for (int answer = 1; answer <= 400; ++answer) {
        if (answer > 1)
            run.after(1500);
        run.answer(power(QString::number(1000 + answer)));
    }
    const auto clockAgo = [&run](int64_t msecs) {
        return run.platform.currentDateTime().addMSecs(-msecs).toLocalTime().toString(
            QStringLiteral("HH:mm:ss"));
    };
    // The last five minutes: 201 answers from 1200 W to 1400 W, 300 s joined.
    QCOMPARE(
        statisticsOf(window, 0),
        QStringLiteral("lowest 1200 W at %1  \u00B7  highest 1400 W at %2  \u00B7  mean 1300 W over 0:05:00"
                       "  \u00B7  latest 1400 W at %2  \u00B7  energy 108.3 Wh")
            .arg(clockAgo(300 * 1000), clockAgo(0)));
    // Chart 1 is U1, steady at 230.1 V. Its lowest value is first met at the start of the span.
    QVERIFY(
        statisticsOf(window, 1).startsWith(QStringLiteral("lowest 230.1 V at %1").arg(clockAgo(300 * 1000))));
    QVERIFY(!statisticsOf(window, 1).contains(QLatin1String("energy"))); // volts are not a power

    // The whole session: the lost link's ten seconds are in no mean and no energy.
    window.TrendSpan->setCurrentIndex(TrendWindow::WholeSession);
    QVERIFY2(statisticsOf(window, 0).startsWith(QStringLiteral("lowest 1000 W at %1").arg(clockAtStart)),
             qPrintable(statisticsOf(window, 0)));
    // 1200.5 W is the mean of 1001 to 1400 alone. 0:09:58 is the 598.5 s from answer 1 to answer
    // 400, so answer 0's 1.5 s and the lost 8.5 s are left out.
    QVERIFY2(statisticsOf(window, 0).contains(QLatin1String("mean 1200.5 W over 0:09:58")),
             qPrintable(statisticsOf(window, 0)));
}

void TestTrend::alarmSpellsAreShaded() {
    Run run;
    AlarmLimit limit;
    limit.item = QStringLiteral("P1");
    limit.upper = 300;
    // A hold of zero lets the spell start on the first reading above the limit.
    limit.holdMs = 0;
    // The limit is set before any reading, so all eight readings are judged against it.
    run.readings.setAlarmLimits({limit}, run.platform.currentDateTime());
    const QStringList watts{"250", "250", "350", "350", "350", "250", "250", "250"};
    for (const QString &reading : watts) {
        run.answer(power(reading));
        run.after(1500);
    }
    TrendWindow window(run.readings, run.platform, nullptr);
    window.resize(900, 700);
    window.show();
    auto *p1 = window.findChild<TrendChartView *>(QStringLiteral("TrendChart0"));
    auto *u1 = window.findChild<TrendChartView *>(QStringLiteral("TrendChart1"));
    QVERIFY(p1 && u1);
    QVERIFY(u1->spells().empty()); // the alarm is P1's
    QCOMPARE(p1->spells().size(), size_t(1));
    // Eight readings 1.5 s apart, with an advance after each one, so now is 12 s after the first.
    const qint64 end = run.platform.currentDateTime().toMSecsSinceEpoch();
    // From the first reading above the limit (the third) to the one that cleared it (the sixth).
    QCOMPARE(qint64(p1->spells()[0].from), end - 6 * 1500);
    QCOMPARE(qint64(p1->spells()[0].to), end - 3 * 1500);

    // The shade is drawn: the middle of the spell is redder than the plot beside it.
    const QImage picture = p1->grab().toImage();
    const QRectF plot = p1->chart()->mapRectToScene(p1->chart()->plotArea());
    const auto *axis = qobject_cast<QDateTimeAxis *>(p1->chart()->axes(Qt::Horizontal).constFirst());
    // Maps a wall time in milliseconds linearly between the axis's minimum and maximum onto the
    // plot's width.
    const auto xOf = [&](double msecs) {
        const double from = double(axis->min().toMSecsSinceEpoch());
        const double to = double(axis->max().toMSecsSinceEpoch());
        return int(plot.left() + (msecs - from) / (to - from) * plot.width());
    };
    // The sample row lies 90% of the way down the plot.
    const int y = int(plot.top() + plot.height() * 0.9);
    const QColor inside = picture.pixelColor(xOf((p1->spells()[0].from + p1->spells()[0].to) / 2), y);
    const QColor outside = picture.pixelColor(xOf(p1->spells()[0].to + 2000), y);
    // Redness is taken as red minus green. The shaded midpoint must beat a point 2 s past the
    // spell by more than 20.
    QVERIFY2(inside.red() - inside.green() > outside.red() - outside.green() + 20,
             qPrintable(inside.name() + QLatin1String(" against ") + outside.name()));
}

void TestTrend::exportWritesPngAndSvg_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("PNG") << "trend.png" << QByteArray("\x89PNG");
    // The PNG signature and the XML declaration that begins an SVG file.
    QTest::newRow("SVG") << "trend.svg" << QByteArray("<?xml");
}

void TestTrend::exportWritesPngAndSvg() {
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    Run run;
    run.answer(power(" 270.0"));
    run.after(3000);
    run.answer(power(" 280.0"));
    TrendWindow window(run.readings, run.platform, nullptr);
    window.show();
    // The folder and everything written into it are removed when it goes out of scope.
    QTemporaryDir folder;
    const QString path = folder.filePath(name);

    // An empty result means success; otherwise it holds the error text, which the failure test
    // relies on.
    QCOMPARE(window.exportTo(path), QString());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY2(bytes.startsWith(start), bytes.left(16).toHex().constData());
    if (name.endsWith(QLatin1String(".svg"))) {
        QVERIFY(bytes.contains("<svg"));
        QVERIFY(bytes.contains("highest")); // the statistics are part of the picture
    } else {
        // The PNG is exactly the size of the charts widget.
        QCOMPARE(QImage::fromData(bytes).size(), window.TrendCharts->size());
    }
}

void TestTrend::failedExportIsReported() {
    Run run;
    TrendWindow window(run.readings, run.platform, nullptr);
    QTemporaryDir folder;
    // The folder "missing" does not exist, so the export cannot create the file.
    const QString path = folder.filePath(QStringLiteral("missing/trend.png"));
    QVERIFY(!window.exportTo(path).isEmpty());
    QVERIFY(!QFile::exists(path));
}

int main(int argc, char **argv) {
    // Widgets and charts need a QApplication before the test object is made. qExec takes the
    // command line to select tests.
    QApplication app(argc, argv);
    TestTrend test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trend.moc"
