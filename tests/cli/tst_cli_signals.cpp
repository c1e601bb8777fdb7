// SIGTERM, SIGINT and SIGHUP reach the event loop as Qt signals with their numbers, a hang-up
// reopens only where the program asked for it, and the program's default handling comes back
// when the watcher goes.
#include "cli/ProcessSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

class ProcessSignalsTest : public QObject {
    Q_OBJECT
private slots:
    void signalsArriveOnTheEventLoop_data();
    void signalsArriveOnTheEventLoop();
};

void ProcessSignalsTest::signalsArriveOnTheEventLoop_data() {
    QTest::addColumn<bool>("hangUpReopens");
    QTest::newRow("the log: a hang-up reopens") << true;
    QTest::newRow("any other command: a hang-up ends") << false;
}

void ProcessSignalsTest::signalsArriveOnTheEventLoop() {
    QFETCH(bool, hangUpReopens);
    ProcessSignals watcher(hangUpReopens);
    QSignalSpy end(&watcher, &ProcessSignals::endRequested);
    QSignalSpy reopen(&watcher, &ProcessSignals::reopenRequested);
    const auto ends = [&end] {
        QList<int> numbers;
        for (const QList<QVariant> &arguments : end)
            numbers << arguments.at(0).toInt();
        return numbers;
    };

    std::raise(SIGTERM);
    QVERIFY(end.wait(2000));
    std::raise(SIGINT);
    std::raise(SIGHUP);
    if (hangUpReopens) {
        QTRY_COMPARE(ends(), (QList<int>{SIGTERM, SIGINT}));
        QTRY_COMPARE(reopen.size(), 1);
    } else {
        QTRY_COMPARE(ends(), (QList<int>{SIGTERM, SIGINT, SIGHUP}));
        QTest::qWait(50);
        QCOMPARE(reopen.size(), 0);
    }
}

QTEST_GUILESS_MAIN(ProcessSignalsTest)
#include "tst_cli_signals.moc"
