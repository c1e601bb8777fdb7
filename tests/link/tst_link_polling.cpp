// Polling, Read's wait for a free link, and the response time-out, told by the engine.
#include "EngineFixture.h"

#include <QRegularExpression>
#include <QTest>

namespace {

std::vector<int64_t> requestTimes(const ScriptedMeter &meter, int type) {
    std::vector<int64_t> times;
    for (const ScriptedMeter::Heard &request : meter.heard)
        if (request.request[TypeOffset] == char(type))
            times.push_back(request.atMs);
    return times;
}

// The time-out fires at `moment`, not before.
bool timedOutAt(EngineFixture &fixture, int64_t moment) {
    fixture.platform.clock.advance(moment - 1 - fixture.platform.clock.now());
    const bool before = fixture.engine.state.LinkStatus == LinkTimedOut;
    fixture.platform.clock.advance(1);
    return !before && fixture.engine.state.LinkStatus == LinkTimedOut;
}

const QRegularExpression LinkEdges(QStringLiteral("^(connected|lost)$"));

} // namespace

class Polling : public QObject {
    Q_OBJECT
private slots:
    void silentMeterInRealtimeView();
    void readRightAfterPoll();
    void timeoutWhileReadWaits();
    void timeoutBeforeFound_data();
    void timeoutBeforeFound();
    void pollsBeforeFoundSendNothing_data();
    void pollsBeforeFoundSendNothing();
    void unpluggedAdapterComesBack();
};

void Polling::silentMeterInRealtimeView() {
    EngineFixture fixture(4);
    QVERIFY(fixture.findMeter());
    fixture.meter.fault = ScriptedMeter::Fault::Silent;
    QVERIFY(fixture.meter.advanceToNextRequest());
    const int64_t first = fixture.platform.clock.now();
    fixture.takeEvents();

    // The request 1500 ms later finds the time-out running and does not postpone it.
    QVERIFY(timedOutAt(fixture, first + 2500));
    QCOMPARE(fixture.takeEvents().filter(LinkEdges), QStringList({"lost"}));
    QVERIFY(!fixture.engine.connected());
    // The next time-out counts from the first request after this one: the one at 3000 ms. The
    // link is told lost once.
    QVERIFY(timedOutAt(fixture, first + 3000 + 2500));
    QVERIFY(fixture.takeEvents().filter(LinkEdges).isEmpty());

    fixture.platform.clock.advance(first + 6000 - fixture.platform.clock.now());
    const std::vector<int64_t> polls = requestTimes(fixture.meter, RequestType::Realtime);
    QCOMPARE(std::vector<int64_t>(polls.end() - 5, polls.end()),
             std::vector<int64_t>({first, first + 1500, first + 3000, first + 4500, first + 6000}));
    // Discovery is not started again: the meter's port stays.
    QVERIFY(fixture.engine.meterFound());
    QCOMPARE(int(fixture.engine.port()), 4);
    QCOMPARE(fixture.requestPorts().back(), 4);
    QCOMPARE(fixture.engine.phase(), LinkPhase::Polling);
}

void Polling::readRightAfterPoll() {
    EngineFixture fixture(1);
    QVERIFY(fixture.findMeter());
    fixture.engine.setRealtimeView(false);
    fixture.meter.answerDelayMs = 50;
    QVERIFY(fixture.meter.advanceToNextRequest());
    const int64_t polledAt = fixture.platform.clock.now();
    QCOMPARE(int(fixture.meter.heard.back().request[TypeOffset]), int(RequestType::LinkCheck));

    QVERIFY(fixture.engine.startDownload());
    QCOMPARE(fixture.engine.phase(), LinkPhase::WaitingToDownload);
    QVERIFY(!fixture.engine.Timer_real->Enabled());
    QVERIFY(fixture.engine.Timer_read->Enabled());

    // Ticks at +30 wait for the poll's answer (at +50); the tick at +60 asks for the count.
    QVERIFY(fixture.meter.advanceToNextRequest());
    QCOMPARE(int(fixture.meter.heard.back().request[TypeOffset]), int(RequestType::RecordCount));
    QCOMPARE(fixture.platform.clock.now(), polledAt + 60);
    QVERIFY(!fixture.engine.Timer_read->Enabled());
    QCOMPARE(fixture.engine.phase(), LinkPhase::Downloading);
}

void Polling::timeoutWhileReadWaits() {
    EngineFixture fixture(1);
    QVERIFY(fixture.findMeter());
    fixture.engine.setRealtimeView(false);
    fixture.meter.fault = ScriptedMeter::Fault::Silent;
    QVERIFY(fixture.meter.advanceToNextRequest());
    const int64_t polledAt = fixture.platform.clock.now();
    QVERIFY(fixture.engine.startDownload());
    fixture.takeEvents();

    QVERIFY(timedOutAt(fixture, polledAt + 2500));
    // The Read survives the time-out: its download is still to come, and no poll takes the link
    // from it.
    QCOMPARE(fixture.takeEvents().filter(LinkEdges), QStringList({"lost"}));
    QCOMPARE(fixture.engine.phase(), LinkPhase::WaitingToDownload);
    QVERIFY(fixture.engine.downloading());
    QVERIFY(fixture.engine.Timer_read->Enabled());
    QVERIFY(!fixture.engine.Timer_real->Enabled());
    // The count request goes out once the line has been quiet for 1.5 s, on a tick of the wait.
    fixture.meter.fault = ScriptedMeter::Fault::None;
    fixture.meter.recordCount = 4;
    QVERIFY(fixture.meter.advanceToNextRequest());
    QCOMPARE(int(fixture.meter.heard.back().request[TypeOffset]), int(RequestType::RecordCount));
    QVERIFY(fixture.platform.clock.now() >= polledAt + 4000 &&
            fixture.platform.clock.now() < polledAt + 4030);
    fixture.platform.clock.advance(100);
    QCOMPARE(fixture.takeEvents().filter(QRegularExpression(QStringLiteral("^(connected|lost|count|ended)"))),
             QStringList({"connected", "count 4", "ended 4"}));
    QCOMPARE(fixture.engine.phase(), LinkPhase::Polling);
    QCOMPARE(misnumberedRecords(fixture), QStringList());
    QCOMPARE(int(fixture.shownRecords.size()), 4);
}

void Polling::timeoutBeforeFound_data() {
    QTest::addColumn<int>("view"); // 0: none chosen, the Realtime view of start-up; 1 Realtime; 2 Record

    QTest::newRow("start-up") << 0;
    QTest::newRow("Realtime view") << 1;
    QTest::newRow("Record view") << 2;
}

// The time-out armed at start-up fires with no meter found: polling is enabled (its ticks do
// nothing yet), discovery goes on, and the link, never found, is not told lost.
void Polling::timeoutBeforeFound() {
    QFETCH(int, view);
    EngineFixture fixture(1);
    fixture.serial.openOutcome.clear();
    fixture.platform.clock.advance(100);
    if (view != 0)
        fixture.engine.setRealtimeView(view == 1);

    QVERIFY(timedOutAt(fixture, 2500));
    QVERIFY(fixture.engine.Timer_real->Enabled());
    QVERIFY(fixture.engine.Timer_findcom->Enabled());
    QCOMPARE(fixture.engine.phase(), LinkPhase::Discovering);
    QVERIFY(fixture.events.filter(LinkEdges).isEmpty());
    QVERIFY(!fixture.engine.startDownload());
}

void Polling::pollsBeforeFoundSendNothing_data() {
    QTest::addColumn<int>("view"); // 0: none chosen, the start-up time-out starts polling

    QTest::newRow("Realtime view chosen") << 1;
    QTest::newRow("Record view chosen") << 2;
    QTest::newRow("start-up time-out") << 0;
}

void Polling::pollsBeforeFoundSendNothing() {
    QFETCH(int, view);
    // Every port opens and nothing answers, so any poll would be heard.
    EngineFixture fixture(1);
    fixture.meter.fault = ScriptedMeter::Fault::Silent;
    for (int port = 2; port <= 16; ++port)
        fixture.serial.openOutcome[port] = CommNoError;
    if (view != 0)
        fixture.engine.setRealtimeView(view == 1);

    fixture.platform.clock.advance(2500);
    QVERIFY(fixture.engine.Timer_real->Enabled());
    fixture.platform.clock.advance(9000 - 2500);
    QVERIFY(!fixture.engine.meterFound());
    // Only the probes of discovery went out: one link check per 600 ms tick.
    const QStringList sent = fixture.serial.log.filter(QStringLiteral("output "));
    QCOMPARE(sent.size(), 9000 / 600);
    for (const QString &request : sent)
        QCOMPARE(request, QStringLiteral("output A1 00 01 06 05 55 AA FD"));
}

void Polling::unpluggedAdapterComesBack() {
    EngineFixture fixture(2);
    QVERIFY(fixture.findMeter());
    fixture.serial.unplug();
    fixture.serial.openOutcome[2] = CommInvalidPort;
    fixture.takeEvents();

    fixture.platform.clock.advance(1500 + 2500);
    QCOMPARE(fixture.engine.state.LinkStatus, uint8_t(LinkTimedOut));
    QCOMPARE(fixture.takeEvents().filter(QRegularExpression(QStringLiteral("^(port|connected|lost)"))),
             QStringList({"port COM2Unviable", "port COM2Unviable", "lost"}));
    QVERIFY(fixture.engine.Timer_real->Enabled());

    fixture.serial.openOutcome[2] = CommNoError;
    QVERIFY(fixture.meter.advanceToNextRequest());
    fixture.platform.clock.advance(10);
    QCOMPARE(fixture.engine.state.LinkStatus, uint8_t(LinkVerified));
    QCOMPARE(fixture.takeEvents().filter(QRegularExpression(QStringLiteral("^(port|connected|lost)"))),
             QStringList({"port COM2 Open", "connected"}));
    QVERIFY(!fixture.engine.Timer_timeout->Enabled());
}

QTEST_GUILESS_MAIN(Polling)
#include "tst_link_polling.moc"
