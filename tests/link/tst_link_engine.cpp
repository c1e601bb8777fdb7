// The meter engine on its own, without a window: what it tells its listeners while it finds the
// meter, polls it, downloads its records and loses it, and that a download never puts a record
// under another record's number.
#include "EngineFixture.h"

#include <QRegularExpression>
#include <QTest>

class EngineTest : public QObject {
    Q_OBJECT
private slots:
    void stateAtStart();
    void discoveryTellsEachPortAndTheEnd();
    void realtimeAnswerDecodedOnce();
    void pollingFollowsTheView();
    void downloadTellsCountBlocksAndEnd_data();
    void downloadTellsCountBlocksAndEnd();
    void countTellsWhatTheMeterHolds_data();
    void countTellsWhatTheMeterHolds();
    void noRecordsEndsAtOnce();
    void timeOutBreaksTheDownloadOff();
    void downloadOnlyOnceTheMeterIsFound();
    void refusedPortsToldOnce();
    void stopSilencesEverything();
    void everyMissedAnswerCountedTheLinkLostOnce();
    void lateBlockNeverTakenForALaterRequest_data();
    void lateBlockNeverTakenForALaterRequest();
    void repeatingRecordsTakenAtOnce();
    void readAgainDuringADownload_data();
    void readAgainDuringADownload();
};

// Started, before the first tick: no meter, port 1 next, the link idle, no records, and the item
// and unit names of the meter's codes in place.
void EngineTest::stateAtStart() {
    FakeLinkPlatform platform;
    MeterEngine engine(platform);
    engine.start();
    QCOMPARE(engine.state.MeterFound, false);
    QCOMPARE(engine.state.ComNum, int16_t(1));
    QCOMPARE(engine.state.LinkStatus, uint8_t(LinkIdle));
    QCOMPARE(engine.state.RecordTotal, int16_t(0));
    QCOMPARE(engine.state.ItemName[0], QStringLiteral("I"));
    QCOMPARE(engine.state.UnitName[21], QStringLiteral("KHz"));
}

void EngineTest::discoveryTellsEachPortAndTheEnd() {
    EngineFixture fixture(3);
    fixture.serial.openOutcome[2] = CommPortAlreadyOpen;
    QVERIFY(fixture.findMeter());
    // The link is told connected once, when the meter's answer finds it.
    QCOMPARE(fixture.takeEvents(),
             QStringList({"port COM1Unviable", "port COM2Unviable", "port COM3 Open", "connected", "found"}));
    QCOMPARE(int(fixture.engine.port()), 3);
    QVERIFY(fixture.engine.Timer_real->Enabled());
}

void EngineTest::realtimeAnswerDecodedOnce() {
    EngineFixture fixture;
    // U1 230.1 V, an empty block, PF1 0.98 (padded by the meter), P1 1.5 KW.
    const QByteArray answer =
        ScriptedMeter::frame(6, QByteArray::fromHex("04 03 20 32 33 30 2E 31  20 20 20 20 20 20 20 20"
                                                    "17 13 20 30 2E 39 38 20  0B 08 20 20 31 2E 35 20"));
    fixture.meter.wrongAnswer = [&answer](const QByteArray &request) -> std::optional<QByteArray> {
        return request[4] == char(6) ? std::optional<QByteArray>(answer) : std::nullopt;
    };
    QVERIFY(fixture.findMeter());
    fixture.platform.clock.advance(1510);
    QCOMPARE(fixture.realtime.size(), size_t(1));
    const ReadingBlocks &shown = fixture.realtime.front();
    QVERIFY(shown[0] && !shown[1] && shown[2] && shown[3]);
    QCOMPARE(shown[0]->item + '|' + shown[0]->value + '|' + shown[0]->unit, QStringLiteral("U1| 230.1|V"));
    QCOMPARE(shown[2]->item + '|' + shown[2]->value + '|' + shown[2]->unit, QStringLiteral("PF1|0.98| "));
    // The dot rule took the point out of the fourth place, once, in the engine's frame.
    QCOMPARE(shown[3]->value, QStringLiteral("  1 5 "));
    QCOMPARE(presentReadings(shown).size(), size_t(3));
}

void EngineTest::pollingFollowsTheView() {
    EngineFixture fixture;
    QVERIFY(fixture.findMeter());
    fixture.engine.setRealtimeView(false);
    fixture.platform.clock.advance(1510);
    fixture.engine.setRealtimeView(true);
    fixture.platform.clock.advance(1500);
    QString types;
    for (const ScriptedMeter::Heard &request : fixture.meter.heard)
        types += QString::number(int(request.request[4]));
    // The probe, a link check in the Record view, a realtime request in the Realtime view.
    QCOMPARE(types, QStringLiteral("556"));
    QCOMPARE(fixture.realtime.size(), size_t(1));
}

void EngineTest::downloadTellsCountBlocksAndEnd_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("7") << 7 << QStringList{"count 7",    "block 0+3", "progress 3", "block 3+3",
                                           "progress 6", "block 6+1", "progress 7", "ended 7"};
    QTest::newRow("3") << 3 << QStringList{"count 3", "block 0+3", "progress 3", "ended 3"};
}

void EngineTest::downloadTellsCountBlocksAndEnd() {
    QFETCH(int, records);
    QFETCH(QStringList, events);
    EngineFixture fixture;
    fixture.meter.recordCount = records;
    QVERIFY(fixture.findMeter());
    fixture.engine.setRealtimeView(false);
    fixture.takeEvents();

    QVERIFY(fixture.engine.startDownload());
    QVERIFY(!fixture.engine.Timer_real->Enabled());
    QVERIFY(fixture.runDownload());
    QCOMPARE(fixture.takeEvents().filter(QRegularExpression(QStringLiteral("^(?!port|connected)"))), events);
    QVERIFY(misnumberedRecords(fixture).isEmpty());
    QCOMPARE(int(fixture.shownRecords.size()), records);
    // The TIME reading's unit, and a block the meter left empty (record 5's power factor).
    QCOMPARE(fixture.shownRecords[0].second[0]->unit, QStringLiteral("mins"));
    if (records >= 5)
        QVERIFY(!fixture.shownRecords[4].second[3]);
    QVERIFY(fixture.engine.Timer_real->Enabled());
}

void EngineTest::countTellsWhatTheMeterHolds_data() {
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("fetched");
    QTest::newRow("7") << 7 << 7;
    QTest::newRow("201, as many as requests address") << 201 << 201;
    QTest::newRow("258") << 258 << 201;
    QTest::newRow("65535") << 65535 << 201;
}

// A meter holding more records than requests can address: the download fetches what it can,
// and the listeners learn how many the meter holds.
void EngineTest::countTellsWhatTheMeterHolds() {
    QFETCH(int, held);
    QFETCH(int, fetched);
    EngineFixture fixture;
    fixture.meter.recordCount = held;
    QVERIFY(fixture.findMeter());
    fixture.engine.setRealtimeView(false);
    fixture.takeEvents();
    QVERIFY(fixture.engine.startDownload());
    QVERIFY(fixture.runDownload(120000));
    const QStringList events = fixture.takeEvents();
    QCOMPARE(events.filter(QStringLiteral("count")), QStringList{QStringLiteral("count %1").arg(fetched)});
    QCOMPARE(fixture.recordsHeld, std::vector<int>{held});
    QCOMPARE(events.last(), QStringLiteral("ended %1").arg(fetched));
    QCOMPARE(int(fixture.shownRecords.size()), fetched);
}

void EngineTest::noRecordsEndsAtOnce() {
    EngineFixture fixture;
    QVERIFY(fixture.findMeter());
    std::optional<bool> pollingWhileTold;
    QObject::connect(&fixture.engine, &MeterEngine::downloadEnded,
                     [&] { pollingWhileTold = fixture.engine.Timer_real->Enabled(); });
    fixture.takeEvents();
    QVERIFY(fixture.engine.startDownload());
    QVERIFY(fixture.runDownload());
    QCOMPARE(fixture.takeEvents().filter(QRegularExpression(QStringLiteral("^(count|ended|block)"))),
             QStringList({"count 0", "ended 0"}));
    // Polling resumes once the listeners have been told, not while they tell the user.
    QCOMPARE(pollingWhileTold, std::optional<bool>(false));
    QVERIFY(fixture.engine.Timer_real->Enabled());
}

void EngineTest::timeOutBreaksTheDownloadOff() {
    EngineFixture fixture;
    fixture.meter.recordCount = 7;
    QVERIFY(fixture.findMeter());
    QVERIFY(fixture.engine.startDownload());
    fixture.waitForRecordRequests(2);
    fixture.meter.fault = ScriptedMeter::Fault::Silent;
    fixture.takeEvents();
    QVERIFY(fixture.runDownload());
    QCOMPARE(fixture.takeEvents().filter(QRegularExpression(QStringLiteral("^(lost|aborted|ended)"))),
             QStringList({"lost", "aborted 6 of 7"}));
    QVERIFY(fixture.engine.Timer_real->Enabled());
    QVERIFY(!fixture.engine.Timer_read->Enabled());
    // A time-out with no download under way breaks nothing off.
    fixture.platform.clock.advance(1500 + 2500);
    QCOMPARE(fixture.takeEvents().filter(QStringLiteral("aborted")), QStringList());
}

void EngineTest::downloadOnlyOnceTheMeterIsFound() {
    EngineFixture fixture;
    fixture.serial.openOutcome.clear();
    fixture.platform.clock.advance(1000);
    QVERIFY(!fixture.engine.startDownload());
    QVERIFY(!fixture.engine.downloading());
    QVERIFY(!fixture.engine.Timer_read->Enabled());
}

void EngineTest::refusedPortsToldOnce() {
    EngineFixture fixture;
    fixture.serial.openOutcome.clear();
    fixture.serial.openOutcome[4] = CommAccessDenied;
    fixture.platform.clock.advance(3 * 16 * 600 + 600);
    QCOMPARE(fixture.takeEvents().filter(QStringLiteral("refused")),
             QStringList({"refused No meter answered on COM1 to COM16, and this user may not open some of "
                          "them. COM4: fake error 8006"}));
}

// The metrics count every request left unanswered, while the link is told lost only once; ports
// probed before the meter is found are no missed answers.
void EngineTest::everyMissedAnswerCountedTheLinkLostOnce() {
    EngineFixture fixture;
    int overdue = 0;
    QObject::connect(&fixture.engine, &MeterEngine::answerOverdue, [&overdue] { ++overdue; });
    fixture.meter.fault = ScriptedMeter::Fault::Silent;
    fixture.platform.clock.advance(16 * 600);
    QCOMPARE(overdue, 0);
    fixture.meter.fault = ScriptedMeter::Fault::None;
    QVERIFY(fixture.findMeter());
    fixture.takeEvents();
    fixture.meter.fault = ScriptedMeter::Fault::Silent;
    fixture.platform.clock.advance(20000);
    QVERIFY2(overdue >= 3, qPrintable(QString::number(overdue)));
    QCOMPARE(fixture.takeEvents().filter(QRegularExpression(QStringLiteral("^(connected|lost)"))),
             QStringList({"lost"}));
}

void EngineTest::stopSilencesEverything() {
    EngineFixture fixture;
    QVERIFY(fixture.findMeter());
    fixture.platform.clock.advance(1501); // a request is outstanding
    QVERIFY(fixture.serial.PortOpen());
    fixture.engine.stop();
    fixture.takeEvents();
    QVERIFY(!fixture.serial.PortOpen());
    fixture.platform.clock.advance(10000);
    QVERIFY(fixture.events.isEmpty());
}

void EngineTest::lateBlockNeverTakenForALaterRequest_data() {
    QTest::addColumn<int>("lateByMs");    // after the time-out of its request
    QTest::addColumn<int>("readAfterMs"); // after that time-out

    // The late block lands between the first block request of the new download and its answer.
    QTest::newRow("37 ms late, Read at once") << 37 << 0;
    QTest::newRow("100 ms late, Read at once") << 100 << 0;
    QTest::newRow("1400 ms late, Read at once") << 1400 << 0;
    QTest::newRow("600 ms late, Read 500 ms on") << 600 << 500;
    QTest::newRow("5 ms late, Read 1000 ms on") << 5 << 1000;
}

// Records carry no number: a block the meter sends after its request timed out must never be
// taken for the answer to a block request of the next download.
void EngineTest::lateBlockNeverTakenForALaterRequest() {
    QFETCH(int, lateByMs);
    QFETCH(int, readAfterMs);
    EngineFixture fixture;
    fixture.meter.recordCount = 7;
    QVERIFY(fixture.findMeter());
    fixture.engine.setRealtimeView(false);
    QVERIFY(fixture.engine.startDownload());

    // The second block (records 4 to 6) is answered only after its request timed out.
    fixture.waitForRecordRequests(1);
    fixture.meter.answerDelayMs = 2500 + lateByMs;
    fixture.waitForRecordRequests(2);
    fixture.meter.answerDelayMs = 5;
    const int64_t timedOutAt = fixture.meter.heard.back().atMs + 2500;
    fixture.platform.clock.advance(timedOutAt - fixture.platform.clock.now());
    QVERIFY(!fixture.engine.downloading());

    fixture.platform.clock.advance(readAfterMs);
    QVERIFY(fixture.engine.startDownload());
    QVERIFY(fixture.runDownload());
    QCOMPARE(misnumberedRecords(fixture), QStringList());
    // The new download brought every record.
    QCOMPARE(fixture.events.filter(QStringLiteral("ended")), QStringList({"ended 7"}));
}

// The meter's second block holds the same records as its first (a meter that stored an idle
// load): every request was answered once, so the answer is the meter's records, taken at once.
void EngineTest::repeatingRecordsTakenAtOnce() {
    EngineFixture fixture;
    fixture.meter.recordCount = 7;
    const QByteArray firstBlock = fixture.meter.answerTo(QByteArray::fromHex("A100010801000000030B"));
    fixture.meter.wrongAnswer = [&](const QByteArray &request) -> std::optional<QByteArray> {
        const bool secondBlock = request[4] == char(1) && request[6] == char(3);
        return secondBlock ? std::optional<QByteArray>(firstBlock) : std::nullopt;
    };
    QVERIFY(fixture.findMeter());
    fixture.engine.setRealtimeView(false);
    QVERIFY(fixture.engine.startDownload());
    QVERIFY(fixture.runDownload());

    QCOMPARE(fixture.events.filter(QStringLiteral("ended")), QStringList({"ended 7"}));
    QCOMPARE(int(fixture.shownRecords.size()), 7);
    for (const auto &[number, blocks] : fixture.shownRecords) {
        const int holds = number >= 3 && number < 6 ? number - 3 : number;
        QCOMPARE(trimSpaces(blocks[0]->value), storedTime(holds));
    }
    QCOMPARE(fixture.meter.recordRequests(), (std::vector<std::pair<int, int>>{{0, 3}, {3, 3}, {6, 1}}));
}

void EngineTest::readAgainDuringADownload_data() {
    QTest::addColumn<size_t>("blockRequestsBefore"); // heard when Read comes again

    QTest::newRow("waiting to start") << size_t(0);
    QTest::newRow("under way") << size_t(1);
    QTest::newRow("at its last block") << size_t(3);
}

// Read while a download waits or runs changes nothing: that download goes on to its end, and
// no second one starts after it beside the polling it gives back.
void EngineTest::readAgainDuringADownload() {
    QFETCH(size_t, blockRequestsBefore);
    EngineFixture fixture;
    fixture.meter.recordCount = 7;
    QVERIFY(fixture.findMeter());
    fixture.engine.setRealtimeView(false);
    fixture.takeEvents();
    QVERIFY(fixture.engine.startDownload());
    fixture.waitForRecordRequests(blockRequestsBefore);

    QVERIFY(fixture.engine.startDownload());
    QVERIFY(fixture.runDownload());
    fixture.platform.clock.advance(5000);
    QCOMPARE(fixture.takeEvents().filter(QRegularExpression(QStringLiteral("^(count|ended|aborted)"))),
             QStringList({"count 7", "ended 7"}));
    QCOMPARE(fixture.meter.recordRequests().size(), size_t(3));
    QVERIFY(misnumberedRecords(fixture).isEmpty());
    QVERIFY(!fixture.engine.downloading());
    QVERIFY(!fixture.engine.Timer_read->Enabled());
}

QTEST_GUILESS_MAIN(EngineTest)
#include "tst_link_engine.moc"
