// A run fed with answers and losses of the link: when the link counts as lost and as regained,
// what the log's sink is handed, and what a reader of the run (a page, a report) finds in it.
#include "output/LogFormat.h"
#include "readings/LogSink.h"
#include "readings/RunReadings.h"
#include "support/MeterTexts.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QDateTime Start(QDate(2026, 12, 10), QTime(9, 0), Qt::UTC);

struct KeptLog final : LogSink {
    void add(LogEntry entry) override { entries.push_back(std::move(entry)); }
    std::vector<LogEntry> entries;
};

} // namespace

class TestRun : public QObject {
    Q_OBJECT
private slots:
    void linkEdges_data();
    void linkEdges();
    void logEntries();
    void whatAReaderFinds();
};

void TestRun::linkEdges_data() {
    // Events "seconds answer" or "seconds lost"; told: the edges the run says, "seconds up/down".
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<QString>("linkAtEnd"); // "never", "up" or "lost", and since when: "up 9"
    QTest::newRow("a loss before any answer is no news")
        << QStringList{"0 lost", "1.5 lost"} << QStringList{} << "never";
    QTest::newRow("the first answer is not a return")
        << QStringList{"0 lost", "1 answer", "2 answer"} << QStringList{} << "up 1";
    QTest::newRow("lost once, however often it is said")
        << QStringList{"1 answer", "5 lost", "8 lost"} << QStringList{"5 down"} << "lost 5";
    QTest::newRow("regained by the first answer after a loss")
        << QStringList{"1 answer", "5 lost", "8 lost", "9 answer", "10 answer", "12 lost"}
        << QStringList{"5 down", "9 up", "12 down"} << "lost 12";
}

void TestRun::linkEdges() {
    QFETCH(QStringList, events);
    QFETCH(QStringList, told);
    QFETCH(QString, linkAtEnd);
    qint64 nowMs = 0;
    RunReadings run([&nowMs] { return nowMs; });
    QStringList said;
    const auto seconds = [](const QDateTime &time) { return QString::number(Start.secsTo(time)); };
    connect(&run, &RunReadings::linkRegained, this,
            [&](const QDateTime &time) { said << seconds(time) + " up"; });
    connect(&run, &RunReadings::linkLost, this,
            [&](const QDateTime &time) { said << seconds(time) + " down"; });
    for (const QString &event : events) {
        const QStringList parts = event.split(u' ');
        nowMs = qint64(parts[0].toDouble() * 1000);
        const QDateTime time = Start.addMSecs(nowMs);
        if (parts[1] == QLatin1String("lost"))
            run.takeLinkLost(time);
        else
            run.takeAnswer(time, meterReadings({{"U1", " 230.1", "V"}}));
    }
    QCOMPARE(said, told);
    const QString state = run.link() == RunReadings::Link::NeverUp ? QStringLiteral("never")
                          : run.link() == RunReadings::Link::Up    ? QStringLiteral("up")
                                                                   : QStringLiteral("lost");
    QCOMPARE(run.linkSince().isValid() ? state + u' ' + seconds(run.linkSince()) : state, linkAtEnd);
}

// Rows as the window's log has always written them: the return of the link before the answer's
// readings, its alarms after them, a loss as a mark of its own.
void TestRun::logEntries() {
    KeptLog log;
    qint64 nowMs = 0;
    RunReadings run([&nowMs] { return nowMs; });
    run.setLogSink(&log);
    run.setAlarmLimits({{QStringLiteral("U1"), std::nullopt, 250.0, 0, 1.0}}, Start);
    const std::vector<Reading> inside = meterReadings({{"U1", " 230.1", "V"}});
    const std::vector<Reading> above = meterReadings({{"U1", " 251.0", "V"}, {"I1", " 1.000", "A"}});
    run.takeAnswer(Start, inside);
    nowMs = 1500;
    run.takeLinkLost(Start.addMSecs(nowMs));
    nowMs = 6000;
    run.takeAnswer(Start.addMSecs(nowMs), above);

    QCOMPARE(log.entries.size(), size_t(3));
    QCOMPARE(log.entries[0].rows, csvReadingRows(Start, inside));
    QCOMPARE(log.entries[0].rowCount, 1);
    QVERIFY(log.entries[0].answer);
    QCOMPARE(log.entries[1].rows, QByteArray("2026-12-10T09:00:01.500+00:00,,Unconnected,,,\r\n"));
    QVERIFY(!log.entries[1].answer);
    const QDateTime back = Start.addMSecs(6000);
    QCOMPARE(log.entries[2].rows, QByteArray("2026-12-10T09:00:06.000+00:00,,Connected,,,\r\n") +
                                      csvReadingRows(back, above) +
                                      "2026-12-10T09:00:06.000+00:00,U1,251.0 V,alarm high,,\r\n");
    QCOMPARE(log.entries[2].rowCount, 4);
    QCOMPARE(log.entries[2].time, back);
}

// The latest answer, the alarms raised, the history and the statistics of a span.
void TestRun::whatAReaderFinds() {
    qint64 nowMs = 0;
    RunReadings run([&nowMs] { return nowMs; });
    QVERIFY(run.latestReadings().empty());
    QVERIFY(!run.latestTime().isValid());
    run.setAlarmLimits({{QStringLiteral("P1"), std::nullopt, 1000.0, 0, 1.0}}, Start);
    run.takeAnswer(Start, meterReadings({{"P1", " 0.500", "KW"}}));
    nowMs = 3600 * 1000;
    run.takeAnswer(Start.addMSecs(nowMs), meterReadings({{"P1", " 1.500", "KW"}, {"U1", " 230.1", "V"}}));

    QCOMPARE(run.latestTime(), Start.addSecs(3600));
    QCOMPARE(run.latestReadings().size(), size_t(2));
    QCOMPARE(run.latestReadings()[1].item, QStringLiteral("U1"));
    QCOMPARE(run.alarms().raised().size(), size_t(1));
    QCOMPARE(run.history().answers().size(), size_t(2));
    // The two answers are over a minute apart, so not joined: the plain mean of 500 W and 1500 W.
    const std::vector<ItemStatistics> all = run.statistics(0, nowMs);
    QCOMPARE(all.size(), size_t(2));
    QCOMPARE(all[0].numbers, size_t(2));
    QCOMPARE(all[0].lowest.value, 500.0);
    QCOMPARE(all[0].highest.value, 1500.0);
    QCOMPARE(all[0].mean, 1000.0);
    QCOMPARE(run.statistics(1, nowMs)[0].numbers, size_t(1));
}

QTEST_GUILESS_MAIN(TestRun)
#include "tst_run.moc"
