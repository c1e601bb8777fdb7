// The record download against meters that answer short, fall silent or are left alone: which
// requests go out and when, and that every record arrives under its own number or the download
// says it did not.
#include "EngineFixture.h"

#include <QTest>

#include <algorithm>

namespace {

using Requests = std::vector<std::pair<int, int>>;

// The meter's block answer to `request`, holding only its first `records` records.
QByteArray shortBlock(const ScriptedMeter &meter, const QByteArray &request, int records) {
    const QByteArray whole = meter.answerTo(request);
    return ScriptedMeter::frame(RequestType::Records, whole.mid(PayloadOffset, RecordSize * records));
}

// What went out on the link and when, from `origin` on: requests by type ("probe 3" for a link
// check on port 3 while searching), and the ends of discovery and downloads; a time-out tick is
// noted once it has done its work.
struct Transcript {
    Transcript(EngineFixture &fixture, int64_t origin) : fixture(fixture), origin(origin) {
        QObject::connect(fixture.engine.Timer_timeout.get(), &TimerControl::Timer,
                         [this] { note(QStringLiteral("time-out")); });
        QObject::connect(&fixture.engine, &MeterEngine::discoveryEnded,
                         [this] { note(QStringLiteral("found")); });
        QObject::connect(&fixture.engine, &MeterEngine::downloadAborted, [this](int16_t read, int16_t total) {
            note(QStringLiteral("aborted %1 of %2").arg(read).arg(total));
        });
        QObject::connect(&fixture.engine, &MeterEngine::downloadEnded,
                         [this](int16_t total) { note(QStringLiteral("ended %1").arg(total)); });
        for (auto &[port, device] : fixture.serial.onOutput)
            device = [this, port = port, device = device](const QByteArray &request) {
                noteRequest(port, request);
                device(request);
            };
    }
    void note(const QString &what) {
        if (fixture.platform.clock.now() >= origin)
            lines << QStringLiteral("%1 %2").arg(fixture.platform.clock.now() - origin).arg(what);
    }
    void noteRequest(int port, const QByteArray &request) {
        switch (uint8_t(request[TypeOffset])) {
        case RequestType::LinkCheck:
            note(fixture.engine.meterFound() ? QStringLiteral("link check")
                                             : QStringLiteral("probe %1").arg(port));
            break;
        case RequestType::Realtime:
            note(QStringLiteral("realtime"));
            break;
        case RequestType::RecordCount:
            note(QStringLiteral("count"));
            break;
        default:
            note(QStringLiteral("block from %1").arg(uint8_t(request[5]) * 256 + uint8_t(request[6])));
        }
    }

    EngineFixture &fixture;
    const int64_t origin;
    QStringList lines;
};

} // namespace

class LinkRecords : public QObject {
    Q_OBJECT
private slots:
    void shortBlockAskedAgainFromTheFirstMissing_data();
    void shortBlockAskedAgainFromTheFirstMissing();
    void brokenOffWhileARecordIsAskedAgain();
    void bytesAfterATimeOutRestartTheQuietWait();
    void viewChangeDuringADownloadStartsNoPolling_data();
    void viewChangeDuringADownloadStartsNoPolling();
    void timingEdgeCases_data();
    void timingEdgeCases();
};

void LinkRecords::shortBlockAskedAgainFromTheFirstMissing_data() {
    QTest::addColumn<int>("held");
    QTest::addColumn<QList<int>>("shortAnswers"); // records in the answer to request i, 0: as asked
    QTest::addColumn<Requests>("requests");       // (first record from 0, count)

    QTest::newRow("second block holds one of three")
        << 9 << QList<int>{0, 1} << Requests{{0, 3}, {3, 3}, {4, 3}, {7, 2}};
    QTest::newRow("second block holds two of three")
        << 9 << QList<int>{0, 2} << Requests{{0, 3}, {3, 3}, {5, 3}, {8, 1}};
    QTest::newRow("one record at a time, twice")
        << 7 << QList<int>{1, 1} << Requests{{0, 3}, {1, 3}, {2, 3}, {5, 2}};
    QTest::newRow("the only block short") << 3 << QList<int>{2} << Requests{{0, 3}, {2, 1}};
    QTest::newRow("the last block short")
        << 8 << QList<int>{0, 0, 1} << Requests{{0, 3}, {3, 3}, {6, 2}, {7, 1}};
}

// A block answer that holds fewer records than asked: the next request starts at the first
// record missing, and every record arrives under its own number.
void LinkRecords::shortBlockAskedAgainFromTheFirstMissing() {
    QFETCH(int, held);
    QFETCH(QList<int>, shortAnswers);
    QFETCH(Requests, requests);
    EngineFixture fixture;
    fixture.meter.recordCount = held;
    size_t blockRequests = 0;
    fixture.meter.wrongAnswer = [&](const QByteArray &request) -> std::optional<QByteArray> {
        if (request[TypeOffset] != char(RequestType::Records))
            return std::nullopt;
        const size_t index = blockRequests++;
        if (index >= size_t(shortAnswers.size()) || shortAnswers[qsizetype(index)] == 0)
            return std::nullopt;
        return shortBlock(fixture.meter, request, shortAnswers[qsizetype(index)]);
    };
    QVERIFY(fixture.findMeter());
    fixture.engine.setRealtimeView(false);
    QVERIFY(fixture.engine.startDownload());
    QVERIFY(fixture.runDownload());
    QCOMPARE(fixture.meter.recordRequests(), requests);
    QCOMPARE(fixture.events.filter(QStringLiteral("ended")),
             QStringList({QStringLiteral("ended %1").arg(held)}));
    QCOMPARE(misnumberedRecords(fixture), QStringList());
    QCOMPARE(int(fixture.shownRecords.size()), held);
}

// The rest of a short block goes unasked-for no more: the meter falls silent while it is asked
// for. The download says where it stopped, and the next Read starts again from the count.
void LinkRecords::brokenOffWhileARecordIsAskedAgain() {
    EngineFixture fixture;
    fixture.meter.recordCount = 9;
    fixture.meter.wrongAnswer = [&](const QByteArray &request) -> std::optional<QByteArray> {
        if (request[TypeOffset] != char(RequestType::Records))
            return std::nullopt;
        if (request[6] == char(3))
            return shortBlock(fixture.meter, request, 1);
        // Nothing at all for the records asked for again.
        return request[6] == char(4) ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
    };
    QVERIFY(fixture.findMeter());
    fixture.engine.setRealtimeView(false);
    QVERIFY(fixture.engine.startDownload());
    QVERIFY(fixture.runDownload());
    QCOMPARE(fixture.meter.recordRequests().back(), std::make_pair(4, 3));
    QCOMPARE(fixture.takeEvents().filter(QStringLiteral("aborted")), QStringList({"aborted 4 of 9"}));

    fixture.meter.wrongAnswer = nullptr;
    const size_t heardBefore = fixture.meter.heard.size();
    QVERIFY(fixture.engine.startDownload());
    QVERIFY(fixture.runDownload());
    QVERIFY(fixture.meter.heard.size() > heardBefore);
    QCOMPARE(int(fixture.meter.heard[heardBefore].request[TypeOffset]), int(RequestType::RecordCount));
    QCOMPARE(fixture.takeEvents().filter(QStringLiteral("ended")), QStringList({"ended 9"}));
    QCOMPARE(misnumberedRecords(fixture), QStringList());
}

// After a time-out a download waits until the line has been quiet for 1.5 s: bytes heard in that
// span start the wait again.
void LinkRecords::bytesAfterATimeOutRestartTheQuietWait() {
    EngineFixture fixture;
    fixture.meter.recordCount = 3;
    QVERIFY(fixture.findMeter());
    fixture.engine.setRealtimeView(false);
    fixture.meter.fault = ScriptedMeter::Fault::Silent;
    const size_t heardBefore = fixture.meter.heard.size();
    while (fixture.engine.connected())
        fixture.platform.clock.advance(1);
    const int64_t timedOutAt = fixture.platform.clock.now();
    QVERIFY(fixture.meter.heard.size() > heardBefore);
    QVERIFY(fixture.engine.startDownload());
    fixture.meter.fault = ScriptedMeter::Fault::None;
    fixture.platform.clock.advance(1000);
    QVERIFY(fixture.serial.PortOpen());
    fixture.serial.deliver(QByteArray(10, '\x11'));
    fixture.platform.clock.advance(1600);
    const auto count =
        std::find_if(fixture.meter.heard.begin(), fixture.meter.heard.end(), [](const auto &heard) {
            return heard.request[TypeOffset] == char(RequestType::RecordCount);
        });
    QVERIFY(count != fixture.meter.heard.end());
    // The first tick of the 30 ms wait 1.5 s after the bytes.
    QVERIFY2(
        count->atMs >= timedOutAt + 2500 && count->atMs < timedOutAt + 2530,
        qPrintable(QStringLiteral("count request %1 ms after the time-out").arg(count->atMs - timedOutAt)));
}

void LinkRecords::viewChangeDuringADownloadStartsNoPolling_data() {
    QTest::addColumn<size_t>("blockRequestsBefore");
    QTest::newRow("waiting to start") << size_t(0);
    QTest::newRow("under way") << size_t(1);
}

// A tab change while a download waits or runs: the download has the link to itself, and polling
// comes back when it ends.
void LinkRecords::viewChangeDuringADownloadStartsNoPolling() {
    QFETCH(size_t, blockRequestsBefore);
    EngineFixture fixture;
    fixture.meter.recordCount = 7;
    fixture.meter.answerDelayMs = 40;
    QVERIFY(fixture.findMeter());
    fixture.engine.setRealtimeView(false);
    QVERIFY(fixture.engine.startDownload());
    fixture.waitForRecordRequests(blockRequestsBefore);
    const size_t heardBefore = fixture.meter.heard.size();
    fixture.engine.setRealtimeView(true);
    QVERIFY(!fixture.engine.Timer_real->Enabled());
    QVERIFY(fixture.runDownload());
    for (size_t index = heardBefore; index < fixture.meter.heard.size(); ++index)
        QVERIFY(fixture.meter.heard[index].request[TypeOffset] != char(RequestType::Realtime));
    QCOMPARE(fixture.events.filter(QStringLiteral("ended")), QStringList({"ended 7"}));
    QVERIFY(fixture.engine.Timer_real->Enabled());
}

void LinkRecords::timingEdgeCases_data() {
    QTest::addColumn<QString>("story");
    QTest::addColumn<QStringList>("transcript"); // ms from the first poll, or from start-up

    // Requests go out at 0, 1500, 3000 ms...; the time-out fires at 2500 ms, not postponed by
    // the request at 1500 ms, then again 2500 ms after the next request that finds it stopped.
    QTest::newRow("silent meter while polling")
        << "silent" << QStringList{"0 realtime",    "1500 realtime", "2500 time-out", "3000 realtime",
                                   "4500 realtime", "5500 time-out", "6000 realtime"};
    // Read right after a poll request: the count request goes out on the first tick of the
    // 30 ms wait after the poll's answer (5 ms on), and each block as the one before is in.
    QTest::newRow("Read right after a poll")
        << "read after poll" << QStringList{"0 link check",    "31 count",        "36 block from 0",
                                            "41 block from 3", "46 block from 6", "51 ended 7",
                                            "1551 link check", "3051 link check", "4551 link check"};
    // The poll goes unanswered: the wait survives the time-out, and the count request goes out
    // on the first tick once the line has been quiet for 1.5 s after it; no poll meanwhile.
    QTest::newRow("Read around a time-out")
        << "read, poll unanswered"
        << QStringList{"0 link check",      "2500 time-out",     "4021 count",   "4026 block from 0",
                       "4031 block from 3", "4036 block from 6", "4041 ended 7", "5541 link check"};
    // The meter falls silent once the first block is answered: the time-out breaks the download
    // off, and polling resumes a whole interval later.
    QTest::newRow("time-out during a download")
        << "silent download"
        << QStringList{"0 link check",        "31 count",      "36 block from 0", "41 block from 3",
                       "2541 aborted 3 of 7", "2541 time-out", "4041 link check", "5541 link check"};
    // The meter on port 4 answers 150 ms after the probe; the time-out armed at start-up fires
    // before that (2500 ms) and the answer is taken all the same: found on the next tick. The
    // time-out started polling, whose ticks do nothing until the meter is found.
    QTest::newRow("discovery around the start-up time-out")
        << "discovery" << QStringList{"600 probe 1",   "1200 probe 2", "1800 probe 3", "2400 probe 4",
                                      "2500 time-out", "3000 found",   "4000 realtime"};
}

// The moments the link's timers give, played on the virtual clock.
void LinkRecords::timingEdgeCases() {
    QFETCH(QString, story);
    QFETCH(QStringList, transcript);
    const bool discovery = story == QLatin1String("discovery");
    EngineFixture fixture(discovery ? 4 : 1);
    fixture.meter.recordCount = 7;
    if (discovery) {
        for (int port = 1; port <= 16; ++port)
            if (port != 4) {
                fixture.serial.openOutcome[port] = CommNoError;
                fixture.serial.onOutput[port] = [](const QByteArray &) {};
            }
        fixture.meter.answerDelayMs = 150;
        Transcript played(fixture, 0);
        fixture.platform.clock.advance(4500);
        QCOMPARE(played.lines, transcript);
        return;
    }
    QVERIFY(fixture.findMeter());
    const bool realtime = story == QLatin1String("silent");
    fixture.engine.setRealtimeView(realtime);
    const int64_t firstPoll = static_cast<const VirtualTimer *>(fixture.engine.Timer_real.get())->dueAt();
    fixture.platform.clock.advance(firstPoll - 1 - fixture.platform.clock.now());
    Transcript played(fixture, firstPoll);
    if (story == QLatin1String("silent") || story == QLatin1String("read, poll unanswered"))
        fixture.meter.fault = ScriptedMeter::Fault::Silent;
    fixture.platform.clock.advance(2);
    if (story != QLatin1String("silent"))
        QVERIFY(fixture.engine.startDownload());
    if (story == QLatin1String("read, poll unanswered"))
        fixture.meter.fault = ScriptedMeter::Fault::None;
    if (story == QLatin1String("silent download"))
        fixture.waitForRecordRequests(1);
    if (story == QLatin1String("silent download"))
        fixture.meter.fault = ScriptedMeter::Fault::Silent;
    fixture.platform.clock.advance(firstPoll + 6001 - fixture.platform.clock.now());
    QCOMPARE(played.lines, transcript);
}

QTEST_GUILESS_MAIN(LinkRecords)
#include "tst_link_records.moc"
