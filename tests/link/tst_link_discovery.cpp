// Opening ports and finding the one the meter answers on, told by the engine.
#include "EngineFixture.h"

#include <QRegularExpression>
#include <QTest>

// Each test drives the fixture's virtual clock. Discovery probes one port per 600 ms tick,
// starting with port 1 at 600 ms and going up to 16.
class Discovery : public QObject {
    Q_OBJECT
private slots:
    void comOpenCaption_data();
    void comOpenCaption();
    void comOpenReopensAnOpenPort();
    void meterFound_data();
    void meterFound();
    void firstAnsweringMeterWins_data();
    void firstAnsweringMeterWins();
    void probingGoesRound();
    void wrongLinkAnswerKeepsProbing_data();
    void wrongLinkAnswerKeepsProbing();
};

// Only an invalid port or a port already in use gives the Unviable caption, written with no space.
// Any other failure still reads "Open", even though the port is then not open.
void Discovery::comOpenCaption_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("caption");

    QTest::newRow("opens") << 3 << int(CommNoError) << "COM3 Open";
    QTest::newRow("no such port") << 5 << int(CommInvalidPort) << "COM5Unviable";
    QTest::newRow("in use") << 7 << int(CommPortAlreadyOpen) << "COM7Unviable";
    QTest::newRow("other failure") << 12 << int(CommOtherError) << "COM12 Open";
    QTest::newRow("port 16") << 16 << int(CommNoError) << "COM16 Open";
}

void Discovery::comOpenCaption() {
    QFETCH(int, port);
    QFETCH(int, outcome);
    QFETCH(QString, caption);
    // The meter is on port 1 and the port under test is opened by calling ComOpen directly.
    // takeEvents first drops whatever start-up has already recorded.
    EngineFixture fixture(1);
    fixture.serial.openOutcome[port] = CommError(outcome);
    fixture.takeEvents();

    fixture.engine.ComOpen(int16_t(port));
    QCOMPARE(fixture.takeEvents(), QStringList{QStringLiteral("port ") + caption});
    QCOMPARE(fixture.serial.PortOpen(), outcome == CommNoError);
    // The serial control keeps the port it was asked for, even when the open failed.
    QCOMPARE(fixture.serial.CommPort(), port);
    // The system's own reason goes with the caption, for the user to look up.
    QCOMPARE(fixture.portReason, fixture.serial.errorText());
}

void Discovery::comOpenReopensAnOpenPort() {
    EngineFixture fixture(3);
    // Opening the port that is already open closes it first. Each open reports its caption again.
    fixture.engine.ComOpen(3);
    fixture.engine.ComOpen(3);
    QCOMPARE(fixture.serial.log, QStringList({"open 3", "close", "open 3"}));
    QCOMPARE(fixture.takeEvents(), QStringList({"port COM3 Open", "port COM3 Open"}));
}

void Discovery::meterFound_data() {
    QTest::addColumn<int>("meterPort");
    QTest::addColumn<QList<int>>("silentPorts");
    QTest::addColumn<bool>("recordView");
    // The ports that got an output, in order. Ports that fail to open get none.
    QTest::addColumn<QList<int>>("requestPorts");

    QTest::newRow("port 1, Realtime view") << 1 << QList<int>{} << false << QList<int>{1};
    QTest::newRow("port 1, Record view") << 1 << QList<int>{} << true << QList<int>{1};
    // The poll that the start-up time-out's Timer_real sends between the answer and the found
    // tick goes to the port that answered.
    QTest::newRow("port 16, Realtime view") << 16 << QList<int>{} << false << QList<int>{16, 16};
    // Ports 2 and 9 open but nothing answers there, so each gets one probe before port 16 is
    // reached. Every other port fails to open.
    QTest::newRow("port 16 after silent ports") << 16 << QList<int>{2, 9} << true << QList<int>{2, 9, 16};
    QTest::newRow("port 5 after silent ports") << 5 << QList<int>{1, 3} << false << QList<int>{1, 3, 5};
}

void Discovery::meterFound() {
    QFETCH(int, meterPort);
    QFETCH(QList<int>, silentPorts);
    QFETCH(bool, recordView);
    QFETCH(QList<int>, requestPorts);
    // Ports not given an outcome here fail to open, so they are passed over without sending
    // anything.
    EngineFixture fixture(meterPort);
    for (int port : silentPorts)
        fixture.serial.openOutcome[port] = CommNoError;
    if (recordView)
        fixture.engine.setRealtimeView(false);

    QVERIFY(fixture.findMeter());
    // Probed one port per 600 ms tick; the tick after the answer ends discovery.
    QCOMPARE(fixture.platform.clock.now(), 600 * (meterPort + 1));
    QCOMPARE(fixture.requestPorts(), requestPorts);
    QCOMPARE(int(fixture.engine.port()), meterPort);
    QCOMPARE(fixture.engine.phase(), LinkPhase::Polling);
    QVERIFY(fixture.engine.connected());
    QCOMPARE(fixture.takeEvents().filter(QRegularExpression(QStringLiteral("^(connected|found|lost)"))),
             QStringList({"connected", "found"}));

    // Polling goes to the port that answered, with the request of the view.
    QVERIFY(fixture.meter.advanceToNextRequest());
    QCOMPARE(fixture.requestPorts().back(), meterPort);
    QCOMPARE(int(fixture.meter.heard.back().request[TypeOffset]),
             recordView ? RequestType::LinkCheck : RequestType::Realtime);
}

// Each meter's delay is measured against the 600 ms gap until the next probe closes its port. At
// 590 ms the answer still lands in time; at 650 or 700 ms it does not.
void Discovery::firstAnsweringMeterWins_data() {
    QTest::addColumn<int>("firstPort");
    QTest::addColumn<int>("firstDelayMs");
    QTest::addColumn<int>("secondPort");
    QTest::addColumn<int>("secondDelayMs");
    QTest::addColumn<int>("winner");

    QTest::newRow("both answer at once") << 3 << 5 << 5 << 5 << 3;
    QTest::newRow("neighbouring ports") << 3 << 5 << 4 << 5 << 3;
    QTest::newRow("first answers just within its tick") << 3 << 590 << 5 << 5 << 3;
    // Its answer comes after the next probe has closed its port.
    QTest::newRow("first answers after its tick") << 3 << 700 << 5 << 5 << 5;
    // Port 1 is probed at 600 ms and would answer at 1250 ms. Port 2's probe at 1200 ms comes
    // first and wins.
    QTest::newRow("ports 1 and 2, first too slow") << 1 << 650 << 2 << 5 << 2;
    QTest::newRow("ports 1 and 16") << 1 << 5 << 16 << 5 << 1;
}

void Discovery::firstAnsweringMeterWins() {
    QFETCH(int, firstPort);
    QFETCH(int, firstDelayMs);
    QFETCH(int, secondPort);
    QFETCH(int, secondDelayMs);
    QFETCH(int, winner);
    EngineFixture fixture(firstPort);
    fixture.meter.answerDelayMs = firstDelayMs;
    // A second meter on the same fake platform, listening on its own port.
    ScriptedMeter second(fixture.platform, secondPort);
    second.answerDelayMs = secondDelayMs;
    fixture.serial.openOutcome[secondPort] = CommNoError;

    QVERIFY(fixture.findMeter());
    QCOMPARE(int(fixture.engine.port()), winner);
    QCOMPARE(fixture.platform.clock.now(), 600 * (winner + 1));
    ScriptedMeter &winning = winner == firstPort ? fixture.meter : second;
    ScriptedMeter &losing = winner == firstPort ? second : fixture.meter;
    // Each meter heard its probe; a later port is not probed once a meter has answered.
    QCOMPARE(winning.heard.size(), size_t(1));
    // When the first meter wins, the second meter's port is never probed. When it loses, it still
    // heard its own probe.
    QCOMPARE(losing.heard.size(), size_t(winner == firstPort ? 0 : 1));
    // The meter's answer that came too late to count is no link of its own.
    QCOMPARE(fixture.takeEvents().filter(QStringLiteral("connected")), QStringList({"connected"}));

    // Polling goes to the winner alone.
    fixture.platform.clock.advance(1500);
    // One poll went out in the 1500 ms after the found tick, and only the winner heard it.
    QCOMPARE(winning.heard.size(), size_t(2));
    QCOMPARE(int(winning.heard.back().request[TypeOffset]), int(RequestType::Realtime));
    QCOMPARE(losing.heard.size(), size_t(winner == firstPort ? 0 : 1));
}

void Discovery::probingGoesRound() {
    EngineFixture fixture(1);
    // With no outcomes set, every port fails to open.
    fixture.serial.openOutcome.clear();
    fixture.platform.clock.advance(16 * 600);
    // Sixteen ticks give one Unviable caption each, for ports 1 through 16.
    QCOMPARE(fixture.events.size(), 16);
    QCOMPARE(fixture.events.back(), QStringLiteral("port COM16Unviable"));
    // After a failed open, port() already names the next port to try, wrapping from 16 back to 1.
    QCOMPARE(int(fixture.engine.port()), 1);
    fixture.platform.clock.advance(600);
    QCOMPARE(fixture.events.back(), QStringLiteral("port COM1Unviable"));
    QCOMPARE(int(fixture.engine.port()), 2);
    // No port opened, so nothing was ever sent, and the search goes on.
    QVERIFY(fixture.requestPorts().isEmpty());
    QCOMPARE(fixture.engine.phase(), LinkPhase::Discovering);
    QVERIFY(fixture.engine.Timer_findcom->Enabled());
}

void Discovery::wrongLinkAnswerKeepsProbing_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("linkStatus");
    QTest::addColumn<bool>("timeoutRunning");

    // Flipping one bit of the last byte spoils the checksum of an otherwise correct 55 AA answer.
    QByteArray badChecksum = ScriptedMeter::frame(RequestType::LinkCheck, QByteArray::fromHex("55AA"));
    badChecksum.back() = char(badChecksum.back() ^ 0x10);
    QTest::newRow("not 55 AA") << ScriptedMeter::frame(RequestType::LinkCheck, QByteArray::fromHex("55AB"))
                               << 2 << false;
    QTest::newRow("bad checksum") << badChecksum << 3 << true;
}

void Discovery::wrongLinkAnswerKeepsProbing() {
    QFETCH(QByteArray, answer);
    QFETCH(int, linkStatus);
    QFETCH(bool, timeoutRunning);
    EngineFixture fixture(2);
    // The scripted answer is used for the first probe only. The second half of the test relies on
    // the next probe on port 2 getting the meter's normal answer.
    fixture.meter.scriptedAnswers.push_back(answer);

    // Port 2 is probed at 1200 ms, so by 1300 ms its answer is in, well before the 1800 ms tick.
    fixture.platform.clock.advance(2 * 600 + 100);
    QVERIFY(!fixture.engine.meterFound());
    QCOMPARE(int(fixture.engine.state.LinkStatus), linkStatus);
    QCOMPARE(fixture.engine.Timer_timeout->Enabled(), timeoutRunning);
    QVERIFY(fixture.events.filter(QStringLiteral("connected")).isEmpty());

    // The next pass finds the meter on the same port.
    fixture.platform.clock.advance(500);
    QVERIFY(fixture.findMeter());
    // In the second round port 2 is probed at 10800 ms, and the found tick comes at 11400 ms.
    QCOMPARE(fixture.platform.clock.now(), 600 * (16 + 2 + 1));
    QCOMPARE(int(fixture.engine.port()), 2);
}

QTEST_GUILESS_MAIN(Discovery)
#include "tst_link_discovery.moc"
