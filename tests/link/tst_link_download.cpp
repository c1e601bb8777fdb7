// The record download: the count answer, block after block to the listeners, and how it ends.
#include "EngineFixture.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

// Found, polling in the Record view, with the meter holding `records`.
struct Download : EngineFixture {
    Download(int records, bool eightByteCount, bool pacedLine = false) {
        meter.recordCount = records;
        meter.eightByteCount = eightByteCount;
        if (pacedLine)
            meter.fault = ScriptedMeter::Fault::Paced;
    }
    // Finds the meter and gives Read.
    bool start() {
        if (!findMeter())
            return false;
        engine.setRealtimeView(false);
        return engine.startDownload();
    }
    // Record `number` (from 0) was told as the meter's own record of that number.
    bool told(int number) const {
        return std::any_of(shownRecords.begin(), shownRecords.end(), [number](const auto &shown) {
            return shown.first == number && shown.second[0] &&
                   trimSpaces(shown.second[0]->value) == storedTime(number);
        });
    }
};

// What a download left behind: polling again, the link up, nothing waiting.
void verifyPollingAgain(const Download &download) {
    QCOMPARE(download.engine.phase(), LinkPhase::Polling);
    QVERIFY(!download.engine.downloading());
    QVERIFY(download.engine.Timer_real->Enabled());
    QVERIFY(!download.engine.Timer_read->Enabled());
}

} // namespace

class DownloadTest : public QObject {
    Q_OBJECT
private slots:
    void wholeDownload_data();
    void wholeDownload();
    void noRecords_data();
    void noRecords();
    void brokenOffDownloadKeepsWhatItTold();
    void lateBlockAfterTimeoutIgnored();
    void extraRecordsInBlockIgnored();
    void wrongFrameEndsDownloadByTimeout_data();
    void wrongFrameEndsDownloadByTimeout();
    void unaskedCountStartsNothing_data();
    void unaskedCountStartsNothing();
    void unreadableCountIsNoAnswer_data();
    void unreadableCountIsNoAnswer();
    void framesAheadOfEveryAnswer_data();
    void framesAheadOfEveryAnswer();
    void readBeforeFoundTick();
};

void DownloadTest::wholeDownload_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("eightByteCount");
    QTest::addColumn<int>("downloaded");
    QTest::addColumn<bool>("pacedLine");

    QTest::newRow("1, 7-byte count") << 1 << false << 1 << false;
    QTest::newRow("3, 7-byte count") << 3 << false << 3 << false;
    QTest::newRow("4, 8-byte count") << 4 << true << 4 << false;
    QTest::newRow("7, 7-byte count") << 7 << false << 7 << false;
    QTest::newRow("128") << 128 << true << 128 << false;
    QTest::newRow("200, 8-byte count") << 200 << true << 200 << false;
    QTest::newRow("201") << 201 << true << 201 << false;
    QTest::newRow("255, 7-byte count") << 255 << false << 201 << false;
    QTest::newRow("258") << 258 << true << 201 << false;
    QTest::newRow("32768") << 32768 << true << 201 << false;
    QTest::newRow("65535") << 65535 << true << 201 << false;
    // The receive event fires at the threshold, before the last byte of an 8-byte count.
    QTest::newRow("200, 8-byte count, paced line") << 200 << true << 200 << true;
    QTest::newRow("200, 7-byte count, paced line") << 200 << false << 200 << true;
}

void DownloadTest::wholeDownload() {
    QFETCH(int, records);
    QFETCH(bool, eightByteCount);
    QFETCH(int, downloaded);
    QFETCH(bool, pacedLine);
    Download download(records, eightByteCount, pacedLine);
    QVERIFY(download.start());
    download.takeEvents();
    QVERIFY(download.runDownload());

    // Every record asked for once, in order, at most three at a time, none past the last.
    int next = 0;
    for (const auto &[first, count] : download.meter.recordRequests()) {
        QCOMPARE(first, next);
        QVERIFY(count >= 1 && count <= 3);
        next += count;
    }
    QCOMPARE(next, downloaded);

    // Every record told once, in order, under its own number, with its unit.
    QCOMPARE(int(download.shownRecords.size()), downloaded);
    for (int record = 0; record < downloaded; ++record) {
        QCOMPARE(download.shownRecords[size_t(record)].first, record);
        const ReadingBlocks &blocks = download.shownRecords[size_t(record)].second;
        QCOMPARE(trimSpaces(blocks[0]->value), storedTime(record));
        QCOMPARE(blocks[0]->unit, storedTimeUnit(record));
    }
    const QStringList events = download.takeEvents();
    QCOMPARE(events.filter(QRegularExpression(QStringLiteral("^(count|ended|aborted|lost)"))),
             QStringList(
                 {QStringLiteral("count %1").arg(downloaded), QStringLiteral("ended %1").arg(downloaded)}));
    QCOMPARE(events.filter(QStringLiteral("progress")).last(), QStringLiteral("progress %1").arg(downloaded));
    QCOMPARE(download.recordsHeld, std::vector<int>{records});
    verifyPollingAgain(download);
    QVERIFY(download.engine.connected());
}

void DownloadTest::noRecords_data() {
    QTest::addColumn<bool>("eightByteCount");
    QTest::newRow("7-byte count") << false;
    QTest::newRow("8-byte count") << true;
}

void DownloadTest::noRecords() {
    QFETCH(bool, eightByteCount);
    Download download(0, eightByteCount);
    std::optional<bool> pollingWhileTold;
    QObject::connect(&download.engine, &MeterEngine::downloadEnded, [&download, &pollingWhileTold] {
        pollingWhileTold = download.engine.Timer_real->Enabled();
    });
    QVERIFY(download.start());
    download.takeEvents();
    QVERIFY(download.runDownload());

    // Polling resumes once the listeners were told (a window shows its box then), not while they are.
    QCOMPARE(pollingWhileTold, std::optional<bool>(false));
    QVERIFY(download.meter.recordRequests().empty());
    QCOMPARE(
        download.takeEvents().filter(QRegularExpression(QStringLiteral("^(count|block|progress|ended)"))),
        QStringList({"count 0", "ended 0"}));
    verifyPollingAgain(download);
}

// The meter falls silent after the first block: the time-out of the second block request breaks
// the download off with the three records told, and a new Read starts over from the count.
void DownloadTest::brokenOffDownloadKeepsWhatItTold() {
    Download download(7, true);
    QVERIFY(download.start());
    download.waitForRecordRequests(1);
    download.meter.fault = ScriptedMeter::Fault::Silent;
    download.waitForRecordRequests(2);
    const int64_t askedAt = download.platform.clock.now();
    download.takeEvents();
    download.platform.clock.advance(2499);
    QVERIFY(download.engine.downloading());
    QVERIFY(download.events.isEmpty());
    download.platform.clock.advance(1);

    QCOMPARE(download.takeEvents().filter(QRegularExpression(QStringLiteral("^(lost|aborted|ended)"))),
             QStringList({"lost", "aborted 3 of 7"}));
    verifyPollingAgain(download);
    QCOMPARE(int(download.shownRecords.size()), 3);
    QVERIFY(download.told(2));
    QCOMPARE(download.platform.clock.now(), askedAt + 2500);

    download.meter.fault = ScriptedMeter::Fault::None;
    QVERIFY(download.engine.startDownload());
    QVERIFY(download.runDownload());
    const auto requests = download.meter.recordRequests();
    QCOMPARE(requests.size(), size_t(2 + 3));
    QCOMPARE(requests[2], std::make_pair(0, 3));
    QVERIFY(download.told(6));
    QCOMPARE(download.takeEvents().filter(QStringLiteral("ended")), QStringList({"ended 7"}));
}

// A block that arrives after its request timed out would be taken for the first block of a
// download that is no longer running.
void DownloadTest::lateBlockAfterTimeoutIgnored() {
    Download download(7, false);
    QVERIFY(download.start());
    download.waitForRecordRequests(1);
    download.meter.answerDelayMs = 2600;
    download.waitForRecordRequests(2);
    download.platform.clock.advance(2700);

    QCOMPARE(misnumberedRecords(download), QStringList());
    QCOMPARE(int(download.shownRecords.size()), 3);
    QCOMPARE(download.meter.recordRequests().size(), size_t(2));
}

void DownloadTest::extraRecordsInBlockIgnored() {
    Download download(4, true);
    QVERIFY(download.start());
    download.waitForRecordRequests(1);
    // The last block asks for one record; the meter sends three.
    download.meter.scriptedAnswers = {
        ScriptedMeter::frame(RequestType::Records,
                             ScriptedMeter::record(3) + ScriptedMeter::record(4) + ScriptedMeter::record(5))};
    QVERIFY(download.runDownload());
    QCOMPARE(int(download.shownRecords.size()), 4);
    QCOMPARE(download.shownRecords.back().first, 3);
    QVERIFY(download.shownRecords.back().second[0]->value.startsWith(QStringLiteral("R00003")));
    QCOMPARE(download.events.filter(QStringLiteral("ended")), QStringList({"ended 4"}));
}

void DownloadTest::wrongFrameEndsDownloadByTimeout_data() {
    QTest::addColumn<int>("requestType");
    QTest::addColumn<int>("firstRecord"); // of the block request answered wrongly
    QTest::addColumn<QByteArray>("wrongFrame");
    QTest::addColumn<int>("recordsKept");
    QTest::addColumn<QString>("aborted");

    const QByteArray linkCheck = QByteArray::fromHex("B15A00060555AAA6");
    const QByteArray realtime = ScriptedMeter::frame(RequestType::Realtime, QByteArray(32, '\x20'));
    // Before the count answer nothing of the download is known.
    QTest::newRow("link check to the count request") << 2 << 0 << linkCheck << 0 << "aborted 0 of 0";
    QTest::newRow("realtime to the last one-record block") << 1 << 6 << realtime << 6 << "aborted 6 of 7";
    QTest::newRow("count to the first block")
        << 1 << 0 << QByteArray::fromHex("B15A000502075A") << 0 << "aborted 0 of 7";
}

// A valid frame of another type does not end the wait for the answer: the time-out breaks
// the download off, 2.5 s after the request, and polling comes back.
void DownloadTest::wrongFrameEndsDownloadByTimeout() {
    QFETCH(int, requestType);
    QFETCH(int, firstRecord);
    QFETCH(QByteArray, wrongFrame);
    QFETCH(int, recordsKept);
    QFETCH(QString, aborted);
    Download download(7, false);
    int64_t wronglyAnsweredAt = -1;
    int64_t abortedAt = -1;
    download.meter.wrongAnswer = [&](const QByteArray &request) -> std::optional<QByteArray> {
        const bool wrong = request[TypeOffset] == char(requestType) &&
                           (requestType != RequestType::Records ||
                            uint8_t(request[5]) * 256 + uint8_t(request[6]) == firstRecord);
        if (!wrong)
            return std::nullopt;
        wronglyAnsweredAt = download.platform.clock.now();
        return wrongFrame;
    };
    QObject::connect(&download.engine, &MeterEngine::downloadAborted,
                     [&] { abortedAt = download.platform.clock.now(); });
    QVERIFY(download.start());
    download.takeEvents();
    QVERIFY(download.runDownload());

    QCOMPARE(abortedAt - wronglyAnsweredAt, int64_t(2500));
    QCOMPARE(
        download.takeEvents().filter(QRegularExpression(QStringLiteral("^(lost|aborted|ended|count 0)"))),
        QStringList({"lost", aborted}));
    verifyPollingAgain(download);
    QCOMPARE(int(download.engine.state.LinkStatus), int(LinkTimedOut));
    QCOMPARE(download.meter.recordRequests().size(),
             size_t(recordsKept / 3 + (requestType == RequestType::Records ? 1 : 0)));
    QCOMPARE(int(download.shownRecords.size()), recordsKept);
    QCOMPARE(misnumberedRecords(download), QStringList());

    // Polling goes on, and the next Read brings every record.
    download.meter.wrongAnswer = nullptr;
    QVERIFY(download.engine.startDownload());
    QVERIFY(download.runDownload());
    QVERIFY(download.told(6));
    QCOMPARE(download.takeEvents().filter(QStringLiteral("ended")), QStringList({"ended 7"}));
    verifyPollingAgain(download);
}

void DownloadTest::unaskedCountStartsNothing_data() {
    QTest::addColumn<QByteArray>("count");
    QTest::newRow("0 records") << QByteArray::fromHex("B15A000502005D");
    QTest::newRow("5 records, 8-byte form") << QByteArray::fromHex("B15A00060205005B");
}

// A count frame nobody asked for, as long as a realtime answer, in the Realtime view: no
// download starts, nothing is told, and the poll's wait goes on.
void DownloadTest::unaskedCountStartsNothing() {
    QFETCH(QByteArray, count);
    Download download(3, false);
    QVERIFY(download.start());
    QVERIFY(download.runDownload());
    download.engine.setRealtimeView(true);
    download.meter.scriptedAnswers = {count + QByteArray(38 - count.size(), '\0')};
    download.takeEvents();

    QVERIFY(download.meter.advanceToNextRequest());
    download.platform.clock.advance(10);
    QVERIFY(download.engine.Timer_timeout->Enabled());
    QCOMPARE(download.engine.phase(), LinkPhase::Polling);
    QCOMPARE(download.meter.recordRequests().size(), size_t(1));
    QVERIFY(
        download.takeEvents().filter(QRegularExpression(QStringLiteral("^(count|block|ended)"))).isEmpty());
    // The next poll's answer is taken.
    QVERIFY(download.meter.advanceToNextRequest());
    download.platform.clock.advance(10);
    QVERIFY(!download.engine.Timer_timeout->Enabled());
    QCOMPARE(int(download.engine.state.LinkStatus), int(LinkVerified));
    QCOMPARE(download.takeEvents().filter(QStringLiteral("readings")), QStringList({"readings"}));
}

void DownloadTest::unreadableCountIsNoAnswer_data() {
    QTest::addColumn<int>("earlierRecords"); // downloaded by a Read before; 0: none
    QTest::addColumn<QByteArray>("count");

    // Count frames of three bytes: the meter holds 7, and then 2.
    QTest::newRow("first Read, 7 records") << 0 << QByteArray::fromHex("B15A00070207000000");
    QTest::newRow("after a download of 7, 2 records") << 7 << QByteArray::fromHex("B15A00070202000000");
}

// A count answer of a length that carries no count is no answer: the time-out ends the
// download with no record asked for, and the next Read brings the records.
void DownloadTest::unreadableCountIsNoAnswer() {
    QFETCH(int, earlierRecords);
    QFETCH(QByteArray, count);
    QByteArray frame = count;
    frame.back() = char(frameChecksum(reinterpret_cast<const uint8_t *>(frame.constData()), 8));
    Download download(7, false);
    QVERIFY(download.start());
    if (earlierRecords > 0) {
        QVERIFY(download.runDownload());
        download.meter.recordCount = 2;
        QVERIFY(download.engine.startDownload());
    }
    const size_t recordRequestsBefore = download.meter.recordRequests().size();
    int64_t countAskedAt = -1;
    download.meter.wrongAnswer = [&](const QByteArray &request) -> std::optional<QByteArray> {
        if (request[TypeOffset] != char(RequestType::RecordCount))
            return std::nullopt;
        countAskedAt = download.platform.clock.now();
        return frame;
    };
    download.takeEvents();
    QVERIFY(download.runDownload());

    QCOMPARE(download.meter.recordRequests().size(), recordRequestsBefore);
    QVERIFY(download.platform.clock.now() - countAskedAt >= 2500);
    QVERIFY(download.platform.clock.now() - countAskedAt < 2510);
    QCOMPARE(download.takeEvents().filter(QRegularExpression(QStringLiteral("^(lost|count|aborted|ended)"))),
             QStringList({"lost", "aborted 0 of 0"}));
    verifyPollingAgain(download);

    download.meter.wrongAnswer = nullptr;
    QVERIFY(download.engine.startDownload());
    QVERIFY(download.runDownload());
    const int held = download.meter.recordCount;
    QVERIFY(download.told(held - 1));
    QCOMPARE(download.meter.recordRequests().back().first + download.meter.recordRequests().back().second,
             held);
    QCOMPARE(download.takeEvents().filter(QStringLiteral("ended")),
             QStringList{QStringLiteral("ended %1").arg(held)});
}

void DownloadTest::framesAheadOfEveryAnswer_data() {
    QTest::addColumn<QByteArray>("ahead");

    const QByteArray notice = ScriptedMeter::frame(NoticeType, QByteArray::fromHex("0102"));
    QByteArray badChecksum = notice;
    badChecksum.back() = char(badChecksum.back() ^ 0x5A);
    QTest::newRow("the meter's notice") << notice;
    QTest::newRow("a frame nobody asked for") << ScriptedMeter::frame(3, QByteArray::fromHex("2A"));
    QTest::newRow("a frame with a bad checksum") << badChecksum;
}

// The meter puts a frame ahead of the count and of every block, in the same burst: the
// download still brings every record.
void DownloadTest::framesAheadOfEveryAnswer() {
    QFETCH(QByteArray, ahead);
    Download download(7, true);
    ScriptedMeter &meter = download.meter;
    meter.wrongAnswer = [&meter, ahead](const QByteArray &request) -> std::optional<QByteArray> {
        if (request[TypeOffset] != char(RequestType::Records) &&
            request[TypeOffset] != char(RequestType::RecordCount))
            return std::nullopt;
        return ahead + meter.answerTo(request);
    };
    QVERIFY(download.start());
    download.takeEvents();
    QVERIFY(download.runDownload());

    QCOMPARE(int(download.shownRecords.size()), 7);
    QCOMPARE(misnumberedRecords(download), QStringList());
    QCOMPARE(download.takeEvents().filter(QRegularExpression(QStringLiteral("^(lost|aborted|ended)"))),
             QStringList({"ended 7"}));
    verifyPollingAgain(download);
}

// Read in the Record view after the meter answered the link check and before the tick that
// ends discovery: every request goes to the meter's port and the download runs to its end,
// with no poll from the found tick in between.
void DownloadTest::readBeforeFoundTick() {
    Download download(30, true, true);
    ScriptedMeter second(download.platform, 2); // the port probed next: must hear nothing
    download.serial.openOutcome[2] = CommNoError;
    while (!download.engine.meterFound())
        download.platform.clock.advance(1);
    QVERIFY(download.engine.Timer_findcom->Enabled());
    download.engine.setRealtimeView(false);

    const size_t heardBeforeRead = download.meter.heard.size();
    QVERIFY(download.engine.startDownload());
    QVERIFY(download.runDownload());
    QVERIFY(!download.engine.Timer_findcom->Enabled());
    QVERIFY(second.heard.empty());
    QCOMPARE(int(download.shownRecords.size()), 30);
    QCOMPARE(misnumberedRecords(download), QStringList());
    QCOMPARE(download.requestTypes(heardBeforeRead), QStringLiteral("2") + QString(10, QLatin1Char('1')));
    QCOMPARE(download.events.filter(QRegularExpression(QStringLiteral("^(lost|ended)"))),
             QStringList({"ended 30"}));
    // The found tick came during the download and left polling to its end.
    QCOMPARE(download.events.filter(QStringLiteral("found")), QStringList({"found"}));
    verifyPollingAgain(download);
}

QTEST_GUILESS_MAIN(DownloadTest)
#include "tst_link_download.moc"
