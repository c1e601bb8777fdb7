// Past logs opened from the File menu into a trend window of their own: what it draws and
// marks, its statistics, zoom and drag, what it says about left-out rows and files, the report it
// exports, and that the logs stay as they were; and the thinning of a long log to pixel columns.
#include "app/Failures.h"
#include "app/Form1.h"
#include "app/OpenLogCommand.h"
#include "readings/LoggedReadings.h"
#include "readings/LoggedRun.h"
#include "readings/RunReadings.h"
#include "readings/SurveyReport.h"
#include "support/FakePlatform.h"
#include "support/MeterTexts.h"
#include "support/WindowControls.h"
#include "trend/LogTrendWindow.h"
#include "trend/LoggedChartLines.h"
#include "trend/TrendChartView.h"
#include "trend/TrendWindow.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

const QByteArray Header = "time,item,value,unit,base_value,base_unit\r\n";
const QDateTime Start(QDate(2026, 10, 19), QTime(8, 0), Qt::OffsetFromUTC, 7200);

QByteArray row(qint64 afterMs, const char *item, double value, const char *unit) {
    return QStringLiteral("%1,%2,%3,%4,%3,%4\r\n")
        .arg(Start.addMSecs(afterMs).toString(Qt::ISODateWithMs), QLatin1String(item))
        .arg(value)
        .arg(QLatin1String(unit))
        .toUtf8();
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestLogTrend : public QObject {
    Q_OBJECT
private slots:
    void openedLogInItsOwnWindow();
    void openedFromTheFileMenu();
    void thinnedToColumns();
    void runExportsTheSameReport();
};

void TestLogTrend::openedLogInItsOwnWindow() {
    QTemporaryDir folder;
    // U1 rising 230..239 V over ten answers, the link lost, five answers at 240 V a minute in;
    // P beside it; U1 below its limit for a while; a cut last row; and a file that is no log.
    QByteArray log = Header;
    const auto at = [](qint64 afterMs) {
        return Start.addMSecs(afterMs).toString(Qt::ISODateWithMs).toUtf8();
    };
    for (int answer = 0; answer < 10; ++answer) {
        log += row(answer * 1500, "U1", 230 + answer, "V") + row(answer * 1500, "P", 1000, "W");
        if (answer == 1)
            log += at(1500) + ",U1,231 V,alarm low,,\r\n";
    }
    log += at(16000) + ",,Unconnected,,,\r\n" + at(60000) + ",,Connected,,,\r\n";
    log += at(60000) + ",U1,240 V,alarm cleared,,\r\n";
    for (int answer = 0; answer < 5; ++answer)
        log += row(60000 + answer * 1500, "U1", 240, "V") + row(60000 + answer * 1500, "P", 2000, "W");
    log += at(67000) + ",U1,24";
    QFile file(folder.filePath(QStringLiteral("readings-2026-10-19.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(log);
    file.close();
    QFile notes(folder.filePath(QStringLiteral("notes.csv")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("what,when\r\n");
    notes.close();

    FakePlatform platform;
    Form1 form(platform);
    QCOMPARE(control<QAction>(form, "menuopenlog").text(), QStringLiteral("Open log\u2026"));
    // The menu's command, given a folder of logs as its file dialog cannot.
    const Failures failures(platform, form);
    OpenLogCommand openLog(failures, form);
    LogTrendWindow *window = openLog.openLogs({folder.path()});
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->isWindow());
    QVERIFY2(window->LogSummary->text().contains(QStringLiteral("15 answers")),
             qPrintable(window->LogSummary->text()));
    QVERIFY2(window->LogSummary->text().contains(QStringLiteral("1 rows left out")),
             qPrintable(window->LogSummary->text()));
    QVERIFY2(window->LogSummary->text().contains(QStringLiteral("notes.csv")),
             qPrintable(window->LogSummary->text()));

    auto *u1 = window->findChild<TrendChartView *>(QStringLiteral("LogChart0"));
    auto *p = window->findChild<TrendChartView *>(QStringLiteral("LogChart1"));
    QVERIFY(u1 && p);
    QVERIFY(!window->findChild<TrendChartView *>(QStringLiteral("LogChart2")));
    // The whole span; the time without answers shaded on every chart, the alarm on U1's only.
    QCOMPARE(window->shownFromMs(), Start.toMSecsSinceEpoch());
    QCOMPARE(window->shownToMs(), Start.toMSecsSinceEpoch() + 66000);
    QCOMPARE(u1->gaps().size(), size_t(1));
    QCOMPARE(u1->gaps().front().from, double(Start.toMSecsSinceEpoch() + 13500));
    QCOMPARE(u1->gaps().front().to, double(Start.toMSecsSinceEpoch() + 60000));
    QCOMPARE(p->gaps().size(), size_t(1));
    QCOMPARE(u1->spells().size(), size_t(1));
    QCOMPARE(u1->spells().front().from, double(Start.toMSecsSinceEpoch() + 1500));
    QCOMPARE(u1->spells().front().to, double(Start.toMSecsSinceEpoch() + 60000));
    QVERIFY(p->spells().empty());
    // Two lines: the gap breaks U1's.
    int drawn = 0;
    for (const QLineSeries *series : u1->chart()->findChildren<QLineSeries *>())
        drawn += series->count() > 0;
    QCOMPARE(drawn, 2);

    // Mean over the joined time: 234.5 V for 13.5 s, 240 V for 6 s.
    const QString statistics = window->findChild<QLabel *>(QStringLiteral("LogStatistics0"))->text();
    const double mean = (234.5 * 13.5 + 240 * 6) / 19.5;
    QVERIFY2(statistics.startsWith(QStringLiteral("lowest 230 V at ")), qPrintable(statistics));
    QVERIFY2(statistics.contains(QStringLiteral("highest 240 V at ")), qPrintable(statistics));
    QVERIFY2(statistics.contains(QStringLiteral("mean %1 V over 0:00:19").arg(QString::number(mean, 'f', 2))),
             qPrintable(statistics));

    // The wheel zooms around the pointer, a drag moves the span, "Whole span" shows it all again.
    const qint64 whole = window->shownToMs() - window->shownFromMs();
    QWidget *viewport = u1->viewport();
    const QPointF middle = u1->mapFromScene(u1->chart()->plotArea().center());
    QWheelEvent wheel(middle, viewport->mapToGlobal(middle), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    const qint64 zoomed = window->shownToMs() - window->shownFromMs();
    QVERIFY2(std::abs(double(zoomed) - double(whole) * 0.64) < 1000, qPrintable(QString::number(zoomed)));
    const qint64 fromBefore = window->shownFromMs();
    QTest::mousePress(viewport, Qt::LeftButton, {}, middle.toPoint());
    QTest::mouseMove(viewport, middle.toPoint() + QPoint(40, 0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, middle.toPoint() + QPoint(40, 0));
    QVERIFY(window->shownFromMs() < fromBefore);
    QCOMPARE(window->shownToMs() - window->shownFromMs(), zoomed);
    window->LogWholeSpan->click();
    QCOMPARE(window->shownToMs() - window->shownFromMs(), whole);

    // The report of the span shown, and the logs as they were.
    const QString report = folder.filePath(QStringLiteral("report.html"));
    QCOMPARE(window->exportReport(report), QString());
    const QByteArray html = readAll(report);
    QVERIFY(html.contains("Power survey"));
    QVERIFY(html.contains("<h3>U1 (V)</h3>"));
    QCOMPARE(readAll(folder.filePath(QStringLiteral("readings-2026-10-19.csv"))), log);
    QCOMPARE(readAll(folder.filePath(QStringLiteral("notes.csv"))), QByteArray("what,when\r\n"));
}

void TestLogTrend::openedFromTheFileMenu() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("readings.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Header + row(0, "U1", 230, "V") + row(1500, "U1", 231, "V"));
    file.close();

    FakePlatform platform;
    Form1 form(platform);
    // The person at the file dialog types the log's path and opens it.
    int picks = 0;
    constexpr int MostPicks = 100;
    QTimer picker;
    QObject::connect(&picker, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (++picks > MostPicks) {
            dialog->reject();
            return;
        }
        auto *fileName = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!fileName)
            qFatal("the file dialog has no file name to type");
        fileName->setText(path);
        static_cast<QDialog *>(dialog)->accept(); // the dialog's own Open
    });
    picker.start(10);
    chooseMenu(form, "menuopenlog");
    picker.stop();
    QVERIFY(picks > 0);
    QVERIFY(picks <= MostPicks);
    auto *window = form.findChild<LogTrendWindow *>(QStringLiteral("LogTrendWindow"));
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY2(window->LogSummary->text().contains(QStringLiteral("2 answers")),
             qPrintable(window->LogSummary->text()));
}

void TestLogTrend::thinnedToColumns() {
    // A day of readings every 1.5 s with one spike and one overload, into 100 columns.
    LoggedReadings log;
    LoggedItem item{QStringLiteral("P"), QStringLiteral("W"), {}, {}};
    const qint64 start = Start.toMSecsSinceEpoch();
    for (qint64 answer = 0; answer < 57600; ++answer) {
        const qint64 timeMs = start + answer * 1500;
        log.answerTimesMs.push_back(timeMs);
        item.timesMs.push_back(timeMs);
        item.values.push_back(answer == 12345   ? 9000.0
                              : answer == 40000 ? std::numeric_limits<double>::quiet_NaN()
                                                : 1000.0 + double(answer % 7));
    }
    log.items.push_back(item);
    const std::vector<ChartLine> lines =
        loggedChartLines(log, loggedBreaks(log), log.firstMs(), log.lastMs(), 100);
    QCOMPARE(lines.size(), size_t(1));
    QCOMPARE(lines[0].segments.size(), size_t(2)); // the overload breaks the line
    size_t points = 0;
    double highest = 0;
    for (const std::vector<QPointF> &segment : lines[0].segments) {
        points += segment.size();
        for (size_t index = 1; index < segment.size(); ++index)
            QVERIFY(segment[index].x() >= segment[index - 1].x());
        for (const QPointF &point : segment)
            highest = std::max(highest, point.y());
    }
    // At most a lowest and a highest per column, and per piece of the column the overload cuts;
    // the last reading starts a column of its own.
    QVERIFY2(points <= 2 * (100 + 2), qPrintable(QString::number(points)));
    QCOMPARE(highest, 9000.0);
    QCOMPARE(lines[0].lowest, 1000.0);
    QCOMPARE(lines[0].highest, 9000.0);
}

void TestLogTrend::runExportsTheSameReport() {
    // Twenty answers of 1000 W 1.5 s apart, then the wall clock set back half a minute: the three
    // answers and the loss of the link after it are earlier than ones kept and left out, as
    // reading the log back would.
    qint64 monotonicMs = 0;
    RunReadings run([&monotonicMs] { return monotonicMs; });
    QDateTime wall = Start;
    const auto answer = [&] {
        run.takeAnswer(wall, meterReadings({{"P", "1000", "W"}, {"U1", "230.0", "V"}}));
        monotonicMs += 1500;
        wall = wall.addMSecs(1500);
    };
    for (int count = 0; count < 20; ++count)
        answer();
    wall = wall.addSecs(-30);
    for (int count = 0; count < 3; ++count)
        answer();
    run.takeLinkLost(wall);

    const LoggedReadings log = loggedReadingsOf(run);
    QCOMPARE(log.answerTimesMs.size(), size_t(20));
    QCOMPARE(log.rowsLeftOut, 4);
    const SurveyReport report = surveyReport(log, std::nullopt, std::nullopt);
    QCOMPARE(report.answeredMs, 19 * 1500);
    QCOMPARE(report.days.size(), size_t(1));
    QVERIFY(report.days[0].energyWh);
    QVERIFY(!report.days[0].energyFromMeter);
    QVERIFY(qFuzzyCompare(*report.days[0].energyWh, 1000.0 * 19 * 1.5 / 3600));

    FakePlatform platform;
    TrendWindow window(run, platform, nullptr);
    QCOMPARE(window.TrendReport->text(), QStringLiteral("Export report\u2026"));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("run.html"));
    QCOMPARE(window.exportReport(path), QString());
    const QByteArray html = readAll(path);
    QVERIFY(html.contains("<h3>P (W)</h3>"));
    QVERIFY(html.contains("7.917 Wh"));
}

QTEST_MAIN(TestLogTrend)
#include "tst_logtrend.moc"
