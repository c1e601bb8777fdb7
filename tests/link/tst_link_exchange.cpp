// One exchange with the meter: sending a request, taking and checking its answer, as the
// engine tells it.
#include "EngineFixture.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

namespace {

// One reading (item 1, unit 0, "  2.50") and three empty blocks.
QByteArray realtimeAnswer() {
    return ScriptedMeter::frame(6, QByteArray("\x01\x00  2.50", 8) + QByteArray(24, '\x20'));
}

} // namespace

class ExchangeTest : public QObject {
    Q_OBJECT
private slots:
    void sendOrder();
    void typeWithoutFrame_data();
    void typeWithoutFrame();
    void sendingDiscardsPartialAnswer();
    void instantAnswerIsHeard();
    void answer_data();
    void answer();
    void answerInPieces_data();
    void answerInPieces();
    void onlyTheAwaitedAnswer_data();
    void onlyTheAwaitedAnswer();
    void answerAfterOtherBytes_data();
    void answerAfterOtherBytes();
    void bytesArrivingDuringInput_data();
    void bytesArrivingDuringInput();
    void otherEventsIgnored();
    void anyEventCompletesBeforeFirstRequest();
    void garbageAnswersKeepStateInRange();
};

void ExchangeTest::sendOrder() {
    EngineFixture fixture(1);
    fixture.engine.ComOpen(1);
    fixture.engine.Timer_timeout->setEnabled(false);
    fixture.serial.log.clear();

    fixture.engine.SendCommand(1, 6, 0, 0, 0);
    // The receive side is emptied before the queued request is handed over.
    QCOMPARE(fixture.serial.log,
             QStringList({"threshold 38", "output A1 00 01 04 06 03", "clear in", "clear out"}));
    QCOMPARE(int(fixture.engine.state.LinkStatus), int(LinkAwaiting));
    QVERIFY(fixture.engine.Timer_timeout->Enabled());
    QCOMPARE(static_cast<VirtualTimer *>(fixture.engine.Timer_timeout.get())->dueAt(),
             fixture.platform.clock.now() + 2500);
}

void ExchangeTest::typeWithoutFrame_data() {
    QTest::addColumn<int>("type");
    QTest::newRow("type 0") << 0;
    QTest::newRow("type 7") << 7;
}

void ExchangeTest::typeWithoutFrame() {
    QFETCH(int, type);
    EngineFixture fixture(1);
    fixture.meter.fault = ScriptedMeter::Fault::Silent;
    fixture.engine.ComOpen(1);
    fixture.engine.SendCommand(1, 5, 0, 0, 0);
    fixture.engine.Timer_timeout->setEnabled(false);
    fixture.engine.state.LinkStatus = LinkTimedOut;
    fixture.serial.log.clear();

    fixture.engine.SendCommand(1, uint8_t(type), 0, 3, 0);
    QCOMPARE(fixture.serial.log, QStringList({"clear in", "clear out"}));
    QCOMPARE(fixture.serial.threshold, int16_t(8));
    QCOMPARE(int(fixture.engine.state.LinkStatus), int(LinkAwaiting));
    QVERIFY(fixture.engine.Timer_timeout->Enabled());
    QCOMPARE(fixture.meter.heard.size(), size_t(1));
}

void ExchangeTest::sendingDiscardsPartialAnswer() {
    EngineFixture fixture(1);
    fixture.meter.fault = ScriptedMeter::Fault::Silent;
    fixture.engine.ComOpen(1);
    fixture.engine.SendCommand(1, 6, 0, 0, 0);
    fixture.serial.deliver(realtimeAnswer().left(20));
    QCOMPARE(fixture.serial.InBufferCount(), 20);
    fixture.engine.SendCommand(1, 6, 0, 0, 0);
    QCOMPARE(fixture.serial.InBufferCount(), 0);
}

// A meter that answers while the request is still being handed over (a simulator on a
// pseudo-terminal does) must be heard: its answer is not thrown away with stale input.
void ExchangeTest::instantAnswerIsHeard() {
    EngineFixture fixture(1);
    fixture.meter.answerDelayMs = 0;
    QVERIFY(fixture.findMeter());
    QVERIFY(fixture.meter.advanceToNextRequest());
    fixture.platform.clock.advance(0);
    QCOMPARE(int(fixture.engine.state.LinkStatus), int(LinkVerified));
    QCOMPARE(fixture.realtime.size(), size_t(1));
}

void ExchangeTest::answer_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("linkStatus");
    QTest::addColumn<bool>("timeoutStopped");
    QTest::addColumn<bool>("readingsShown");

    const QByteArray good = realtimeAnswer();
    const QByteArray payload(32, '\x20');
    QByteArray badChecksum = good;
    badChecksum.back() = char(badChecksum.back() ^ 0xFF);

    QTest::newRow("realtime") << good << 2 << true << true;
    QTest::newRow("noise ahead") << QByteArray::fromHex("0013A1FF") + good << 2 << true << true;
    QTest::newRow("bytes after it beyond RxFrame") << good + QByteArray(100, '\xB1') << 2 << true << true;
    QTest::newRow("bad checksum") << badChecksum << 3 << false << false;
    QTest::newRow("status 1") << ScriptedMeter::frame(6, payload, 1) << 1 << false << false;
    QTest::newRow("no start byte") << QByteArray(40, '\0') << 1 << false << false;
    QTest::newRow("longer than RxFrame")
        << ScriptedMeter::frame(6, QByteArray(116, '\x20')) << 1 << false << false;
    QTest::newRow("255 bytes holding it") << QByteArray(217, '\x20') + good << 2 << true << true;
    QTest::newRow("more than 255 bytes") << good + QByteArray(230, '\x20') << 2 << true << true;
    QTest::newRow("realtime longer than the meter sends")
        << ScriptedMeter::frame(6, good.mid(5, 32) + QByteArray(8, '\0')) << 2 << true << true;
    QTest::newRow("realtime too short")
        << ScriptedMeter::frame(6, QByteArray(20, '\x20')) + QByteArray(12, '\0') << 2 << false << false;
    QTest::newRow("unlisted type 7") << ScriptedMeter::frame(7, payload) << 2 << false << false;
    // Verified frames of a type the realtime request did not ask for.
    QTest::newRow("type 4") << ScriptedMeter::frame(4, payload) << 2 << false << false;
    QTest::newRow("type F1") << ScriptedMeter::frame(0xF1, payload) << 2 << false << false;
    QTest::newRow("type 3") << ScriptedMeter::frame(3, QByteArray(1, '\x2A') + payload.left(31)) << 2 << false
                            << false;
    QTest::newRow("link check") << ScriptedMeter::frame(5, QByteArray::fromHex("55AA") + payload.left(30))
                                << 2 << false << false;
    QTest::newRow("block nobody asked for")
        << ScriptedMeter::frame(1, ScriptedMeter::record(0)) << 2 << false << false;
}

void ExchangeTest::answer() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, linkStatus);
    QFETCH(bool, timeoutStopped);
    QFETCH(bool, readingsShown);
    EngineFixture fixture(1);
    QVERIFY(fixture.findMeter());
    fixture.meter.scriptedAnswers.push_back(bytes);

    QVERIFY(fixture.meter.advanceToNextRequest());
    fixture.platform.clock.advance(10);
    // The port is let go once the answer is in; without it, the search goes on in what follows.
    QCOMPARE(fixture.serial.PortOpen(), !timeoutStopped);
    QCOMPARE(int(fixture.engine.state.LinkStatus), linkStatus);
    QCOMPARE(fixture.engine.Timer_timeout->Enabled(), !timeoutStopped);
    QCOMPARE(!fixture.realtime.empty(), readingsShown);

    // A dropped answer is reported by the time-out of its request, whatever the later polls.
    fixture.meter.fault = ScriptedMeter::Fault::Silent;
    fixture.platform.clock.advance(2490);
    QCOMPARE(fixture.events.filter(QStringLiteral("lost")).isEmpty(), timeoutStopped);
    QCOMPARE(fixture.engine.connected(), timeoutStopped);
}

void ExchangeTest::answerInPieces_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("pieces"); // sizes of the receive events, the last one taking the rest
    QTest::addColumn<bool>("handled");

    const QByteArray good = realtimeAnswer();
    QByteArray lengthPastData = good;
    lengthPastData[3] = char(0x40);
    QTest::newRow("realtime in two halves") << good << QList<int>{19} << true;
    QTest::newRow("realtime in USB packets") << good << QList<int>{15, 16} << true;
    QTest::newRow("noise, then the frame in pieces")
        << QByteArray::fromHex("00FF13") + good << QList<int>{9, 20} << true;
    QTest::newRow("length byte in the second piece") << good << QList<int>{3, 2} << true;
    QTest::newRow("length past data, no rest comes") << lengthPastData << QList<int>{} << false;
    // The first 20 bytes only: a length byte without a frame start holds nothing to wait for.
    QTest::newRow("piece without start byte") << good.mid(1) << QList<int>{20} << false;
    QTest::newRow("announced frame longer than RxFrame")
        << ScriptedMeter::frame(6, QByteArray(116, '\x20')) << QList<int>{40} << false;
}

// A receive event that takes the start of an answer whose length byte announces more keeps
// it and waits for the rest, at a threshold of the bytes still missing.
void ExchangeTest::answerInPieces() {
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, pieces);
    QFETCH(bool, handled);
    EngineFixture fixture(1);
    fixture.meter.fault = ScriptedMeter::Fault::Silent;
    fixture.engine.Timer_findcom->setEnabled(false);
    fixture.engine.ComOpen(1);
    fixture.engine.SendCommand(1, 6, 0, 0, 0);
    const int64_t sentAt = fixture.platform.clock.now();

    qsizetype taken = 0;
    for (int piece : pieces) {
        fixture.serial.raiseEvent(comEvReceive, bytes.mid(taken, piece));
        taken += piece;
        QVERIFY(fixture.serial.PortOpen() || !handled);
    }
    if (handled)
        QCOMPARE(fixture.serial.threshold, int16_t(bytes.size() - taken));
    fixture.serial.deliver(bytes.mid(taken));

    QCOMPARE(!fixture.engine.Timer_timeout->Enabled(), handled);
    QCOMPARE(int(fixture.engine.state.LinkStatus), int(handled ? LinkVerified : LinkAwaiting));
    if (handled) {
        QVERIFY(!fixture.serial.PortOpen());
    }
    QCOMPARE(!fixture.realtime.empty(), handled);

    fixture.platform.clock.advance(sentAt + 2500 - fixture.platform.clock.now());
    QCOMPARE(int(fixture.engine.state.LinkStatus), int(handled ? LinkVerified : LinkTimedOut));
}

void ExchangeTest::onlyTheAwaitedAnswer_data() {
    QTest::addColumn<int>("requestType");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("taken");

    QTest::newRow("link check to a link check")
        << 5 << ScriptedMeter::frame(5, QByteArray::fromHex("55AA")) << true;
    QTest::newRow("realtime to a link check") << 5 << realtimeAnswer() << false;
    QTest::newRow("link check to a count request")
        << 2 << ScriptedMeter::frame(5, QByteArray::fromHex("55AA")) << false;
    QTest::newRow("count to a realtime request, filling 38 bytes")
        << 6 << ScriptedMeter::frame(2, QByteArray::fromHex("05")) + QByteArray(31, '\0') << false;
    QTest::newRow("type 3 to a type-3 request")
        << 3 << ScriptedMeter::frame(3, QByteArray::fromHex("2A")) << true;
    QTest::newRow("type 4 to a type-4 request")
        << 4 << ScriptedMeter::frame(4, QByteArray::fromHex("00")) << true;
    QTest::newRow("F1 to a type-4 request")
        << 4 << ScriptedMeter::frame(0xF1, QByteArray::fromHex("00")) << false;
    QTest::newRow("block to a block request for no records")
        << 1 << ScriptedMeter::frame(1, ScriptedMeter::record(0)) << false;
    QTest::newRow("block to a count request")
        << 2 << ScriptedMeter::frame(1, ScriptedMeter::record(0)) << false;
}

void ExchangeTest::onlyTheAwaitedAnswer() {
    QFETCH(int, requestType);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, taken);
    EngineFixture fixture(1);
    fixture.meter.fault = ScriptedMeter::Fault::Silent;
    fixture.engine.ComOpen(1);
    fixture.engine.SendCommand(1, uint8_t(requestType), 0, 0, 0);
    fixture.serial.deliver(bytes);

    QCOMPARE(int(fixture.engine.state.LinkStatus), int(LinkVerified));
    QCOMPARE(!fixture.engine.Timer_timeout->Enabled(), taken);
    QCOMPARE(fixture.engine.state.MeterFound, taken && requestType == 5);
    QVERIFY(fixture.realtime.empty());
    QCOMPARE(int(fixture.engine.state.RecordTotal), 0);
    // Nothing of a download starts: no count is told.
    QVERIFY(fixture.events.filter(QRegularExpression(QStringLiteral("^(count|block|ended)"))).isEmpty());
    QCOMPARE(fixture.engine.phase(), LinkPhase::Discovering);
}

void ExchangeTest::bytesArrivingDuringInput_data() {
    QTest::addColumn<QByteArray>("counted");
    QTest::addColumn<QByteArray>("late");
    QTest::addColumn<QByteArray>("rest"); // delivered afterwards
    QTest::addColumn<bool>("accepted");

    const QByteArray good = realtimeAnswer();
    const QByteArray noise = QByteArray::fromHex("0013A1FF00");
    // The counted bytes announce the rest, and it came while they were taken.
    QTest::newRow("frame's tail arrives late")
        << noise + good.left(good.size() - noise.size()) << good.right(noise.size()) << QByteArray() << true;
    // The wait for the rest counts the bytes that came late.
    QTest::newRow("frame's middle arrives late")
        << noise + noise + good.left(28) << good.mid(28, 5) << good.mid(33) << true;
    // Nothing in the counted bytes: the search goes on in those that came late.
    QTest::newRow("whole frame arrives late")
        << QByteArray(good.size(), '\0') << good << QByteArray() << true;
    QTest::newRow("bytes after the frame arrive late")
        << good << QByteArray::fromHex("B1005A") << QByteArray() << true;
}

// Input hands over bytes that came after InBufferCount was read; they are looked at only
// when the counted ones hold the start of a frame that they complete.
void ExchangeTest::bytesArrivingDuringInput() {
    QFETCH(QByteArray, counted);
    QFETCH(QByteArray, late);
    QFETCH(QByteArray, rest);
    QFETCH(bool, accepted);
    EngineFixture fixture(1);
    fixture.meter.fault = ScriptedMeter::Fault::Silent;
    fixture.engine.ComOpen(1);
    fixture.engine.SendCommand(1, 6, 0, 0, 0);
    fixture.serial.arrivingDuringInput = late;

    fixture.serial.deliver(counted);
    if (!rest.isEmpty()) {
        QVERIFY(fixture.serial.PortOpen());
        QCOMPARE(fixture.serial.threshold, int16_t(rest.size()));
        fixture.serial.deliver(rest);
    }
    QVERIFY(!fixture.serial.PortOpen());
    QCOMPARE(int(fixture.engine.state.LinkStatus), int(accepted ? LinkVerified : LinkAwaiting));
    QCOMPARE(fixture.engine.Timer_timeout->Enabled(), !accepted);
    QCOMPARE(!fixture.realtime.empty(), accepted);
}

void ExchangeTest::answerAfterOtherBytes_data() {
    QTest::addColumn<QByteArray>("ahead");
    QTest::addColumn<bool>("pacedLine");

    const QByteArray notice = ScriptedMeter::frame(0xF1, QByteArray::fromHex("0102"));
    QByteArray badChecksum = notice;
    badChecksum.back() = char(badChecksum.back() ^ 0x5A);
    QTest::newRow("the meter's notice") << notice << false;
    QTest::newRow("a frame nobody asked for") << ScriptedMeter::frame(3, QByteArray::fromHex("2A")) << false;
    QTest::newRow("a frame with a bad checksum") << badChecksum << false;
    // The receive event comes with the answer's start byte in and its length byte still on the line.
    QTest::newRow("noise up to the event, paced line") << QByteArray(36, '\0') << true;
}

// Bytes ahead of every realtime answer, in the same burst: each answer is still found and shown.
void ExchangeTest::answerAfterOtherBytes() {
    QFETCH(QByteArray, ahead);
    QFETCH(bool, pacedLine);
    EngineFixture fixture(1);
    QVERIFY(fixture.findMeter());
    if (pacedLine)
        fixture.meter.fault = ScriptedMeter::Fault::Paced;
    ScriptedMeter &meter = fixture.meter;
    meter.wrongAnswer = [&meter, ahead](const QByteArray &request) -> std::optional<QByteArray> {
        if (request[4] != char(6))
            return std::nullopt;
        return ahead + meter.answerTo(request);
    };

    for (int poll = 0; poll < 4; ++poll) {
        const size_t shownBefore = fixture.realtime.size();
        QVERIFY(fixture.meter.advanceToNextRequest());
        fixture.platform.clock.advance(100);
        QVERIFY2(fixture.realtime.size() == shownBefore + 1, qPrintable(QString::number(poll)));
        QCOMPARE(int(fixture.engine.state.LinkStatus), int(LinkVerified));
        QVERIFY(!fixture.engine.Timer_timeout->Enabled());
    }
    QVERIFY(fixture.engine.connected());
    QVERIFY(fixture.events.filter(QStringLiteral("lost")).isEmpty());
}

void ExchangeTest::otherEventsIgnored() {
    EngineFixture fixture(1);
    fixture.engine.ComOpen(1);
    fixture.serial.raiseEvent(3, realtimeAnswer());
    QVERIFY(fixture.serial.PortOpen());
    QVERIFY(fixture.events.filter(QStringLiteral("connected")).isEmpty());
    QVERIFY(fixture.realtime.empty());
}

void ExchangeTest::anyEventCompletesBeforeFirstRequest() {
    EngineFixture fixture(1);
    fixture.engine.ComOpen(1);
    fixture.serial.raiseEvent(comEvReceive, QByteArray(1, '\0'));
    QVERIFY(!fixture.serial.PortOpen());
    QCOMPARE(int(fixture.engine.state.LinkStatus), int(LinkIdle));
}

// Frames that pass the checksum but carry anything at all, answering any request, while
// downloads wait, start and run on the counts they bring: the engine's state stays in its ranges,
// and every block it tells lies within its download's count, right after the block before.
void ExchangeTest::garbageAnswersKeepStateInRange() {
    EngineFixture fixture(1);
    QVERIFY(fixture.findMeter());
    fixture.meter.fault = ScriptedMeter::Fault::Silent;
    int total = 0;
    int told = 0;
    int blocks = 0;
    QStringList broken;
    QObject::connect(&fixture.engine, &MeterEngine::recordCount, [&](int16_t count, int) {
        total = count;
        told = 0;
    });
    QObject::connect(
        &fixture.engine, &MeterEngine::recordBlock,
        [&](int16_t first, const std::vector<ReadingBlocks> &records) {
            ++blocks;
            if (first != told || first + int(records.size()) > total || total > 201)
                broken << QStringLiteral("block %1+%2 of %3").arg(first).arg(records.size()).arg(total);
            told += int(records.size());
        });
    QRandomGenerator random(4242);
    const uint8_t types[] = {1, 1, 1, 2, 2, 3, 4, 5, 6, 0xF1, 0, 7, 0xFF};
    for (int round = 0; round < 3000; ++round) {
        if (random.bounded(0, 10) == 0)
            fixture.engine.startDownload();
        fixture.platform.clock.advance(random.bounded(0, 40));
        // Requests of the test's own only outside a download, which has the link to itself.
        if (fixture.engine.phase() != LinkPhase::Downloading && random.bounded(0, 3) == 0) {
            fixture.engine.ComOpen(1);
            fixture.engine.SendCommand(1, uint8_t(random.bounded(0, 8)), int16_t(random.bounded(0, 260)),
                                       int16_t(random.bounded(0, 5)), 0);
        }
        // A third as long as whole records and a third as long as counts, so downloads get through.
        const int shape = int(random.bounded(0, 3));
        const int size = shape == 0   ? 32 * int(random.bounded(1, 4))
                         : shape == 1 ? int(random.bounded(1, 3))
                                      : int(random.bounded(0, 118));
        QByteArray payload(size, Qt::Uninitialized);
        for (char &byte : payload)
            byte = char(random.bounded(0, 256));
        QByteArray bytes = ScriptedMeter::frame(types[random.bounded(0, int(std::size(types)))], payload);
        if (random.bounded(0, 4) == 0)
            bytes.prepend(QByteArray(int(random.bounded(0, 200)), char(0xA5)));
        if (random.bounded(0, 8) == 0)
            bytes.back() = char(~bytes.back());
        if (!fixture.serial.PortOpen())
            fixture.engine.ComOpen(1);
        fixture.serial.raiseEvent(comEvReceive, bytes);

        const LinkState &state = fixture.engine.state;
        QVERIFY(state.LinkStatus <= LinkTimedOut && state.LinkStatus != 4);
        QVERIFY(state.RecordTotal >= 0 && state.RecordTotal <= 201);
        QCOMPARE(int(fixture.engine.port()), 1);
    }
    QCOMPARE(broken, QStringList());
    // The rounds did reach the download's blocks.
    QVERIFY2(blocks > 0, qPrintable(QString::number(blocks)));
}

QTEST_GUILESS_MAIN(ExchangeTest)
#include "tst_link_exchange.moc"
