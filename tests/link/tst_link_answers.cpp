// Answers the way real meters give them: late (behind a USB adapter, 20 to 600 ms after the
// request), or behind a frame that is not the answer, arriving together or apart.
#include "EngineFixture.h"

#include <QTest>

namespace {

QByteArray withBadChecksum(QByteArray frame) {
    frame.back() = char(frame.back() ^ 0x5A);
    return frame;
}

// A frame as long as `answer` that is not it.
QByteArray rejectedLike(const QByteArray &answer, const QString &kind) {
    const QByteArray payload = answer.mid(PayloadOffset, answer.size() - FrameOverhead);
    const uint8_t type = uint8_t(answer[TypeOffset]);
    if (kind == QLatin1String("bad checksum"))
        return withBadChecksum(answer);
    if (kind == QLatin1String("refused status"))
        return ScriptedMeter::frame(type, payload, 1);
    if (kind == QLatin1String("unasked type"))
        return ScriptedMeter::frame(
            type == RequestType::LinkCheck ? RequestType::Realtime : RequestType::LinkCheck, payload);
    return ScriptedMeter::frame(NoticeType, payload);
}

} // namespace

class LinkAnswers : public QObject {
    Q_OBJECT
private slots:
    void lateProbeAnswerFindsTheMeter_data();
    void lateProbeAnswerFindsTheMeter();
    void lateAnswerBeforeTheNextPoll_data();
    void lateAnswerBeforeTheNextPoll();
    void rejectedFrameAheadOfTheAnswer_data();
    void rejectedFrameAheadOfTheAnswer();
    void noticeLeavesTheTimeOutRunning();
};

void LinkAnswers::lateProbeAnswerFindsTheMeter_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("delayMs");
    for (int port = 1; port <= 16; ++port)
        for (int delay : {0, 150, 400, 590})
            QTest::addRow("port %d, %d ms", port, delay) << port << delay;
}

// Every port opens and only the meter's answers. The time-out armed at start-up fires while some
// probe's answer is on its way (port 4's at 2400 ms): the answer is still taken until the next
// probe lets the port go, so the meter is found in the first round.
void LinkAnswers::lateProbeAnswerFindsTheMeter() {
    QFETCH(int, port);
    QFETCH(int, delayMs);
    EngineFixture fixture(port);
    for (int other = 1; other <= 16; ++other)
        fixture.serial.openOutcome[other] = CommNoError;
    fixture.meter.answerDelayMs = delayMs;
    fixture.platform.clock.advance(600 * (port + 1));
    QVERIFY(fixture.engine.meterFound());
    QVERIFY(!fixture.engine.Timer_findcom->Enabled());
    QCOMPARE(int(fixture.engine.port()), port);
    QCOMPARE(fixture.takeEvents().filter(QRegularExpression(QStringLiteral("^(connected|found|lost)"))),
             QStringList({"connected", "found"}));
}

void LinkAnswers::lateAnswerBeforeTheNextPoll_data() {
    QTest::addColumn<bool>("realtime");
    QTest::addColumn<int>("delayMs");
    for (int delay : {2550, 2750, 2950}) {
        QTest::addRow("realtime, %d ms", delay) << true << delay;
        QTest::addRow("link check, %d ms", delay) << false << delay;
    }
}

// Polls go out every 1.5 s and the meter answers each one after the 2.5 s time-out, before the
// poll after next: each answer is taken when it comes, and the link is told lost and then
// connected again, once each.
void LinkAnswers::lateAnswerBeforeTheNextPoll() {
    QFETCH(bool, realtime);
    QFETCH(int, delayMs);
    EngineFixture fixture;
    QVERIFY(fixture.findMeter());
    fixture.engine.setRealtimeView(realtime);
    fixture.meter.answerDelayMs = delayMs;
    fixture.takeEvents();
    const int64_t firstPoll = fixture.nextPollAt();
    QVERIFY(firstPoll >= 0);
    fixture.platform.clock.advance(firstPoll + delayMs + 1 - fixture.platform.clock.now());
    QStringList expected{"lost", "connected"};
    if (realtime)
        expected << "readings";
    QCOMPARE(fixture.takeEvents().filter(QRegularExpression(QStringLiteral("^(connected|lost|readings)"))),
             expected);
    // From then on each poll's answer comes within the time-out of the one before it.
    fixture.platform.clock.advance(6000);
    QVERIFY(fixture.takeEvents().filter(QStringLiteral("lost")).isEmpty());
}

void LinkAnswers::rejectedFrameAheadOfTheAnswer_data() {
    QTest::addColumn<QString>("rejected");
    QTest::addColumn<int>("answerType");
    QTest::addColumn<QString>("line");
    for (const char *kind : {"bad checksum", "refused status", "unasked type", "notice"})
        for (int type :
             {RequestType::Realtime, RequestType::LinkCheck, RequestType::RecordCount, RequestType::Records})
            for (const char *line : {"paced", "20 ms apart", "300 ms apart"})
                QTest::addRow("%s ahead of type %d, %s", kind, type, line)
                    << QString::fromLatin1(kind) << type << QString::fromLatin1(line);
}

// The meter's answer comes behind a frame of the same length that is not it: on the paced
// 9600-baud line, a byte a millisecond, or whole pieces apart as a USB adapter hands them over.
// The answer is taken all the same and the exchange goes on as if the frame had not been there.
void LinkAnswers::rejectedFrameAheadOfTheAnswer() {
    QFETCH(QString, rejected);
    QFETCH(int, answerType);
    QFETCH(QString, line);
    EngineFixture fixture;
    fixture.meter.recordCount = 7;
    QVERIFY(fixture.findMeter());
    fixture.engine.setRealtimeView(answerType == RequestType::Realtime);
    fixture.platform.clock.advance(1510);

    bool disturbed = false;
    fixture.meter.wrongAnswer = [&](const QByteArray &request) -> std::optional<QByteArray> {
        if (disturbed || request[TypeOffset] != char(answerType))
            return std::nullopt;
        disturbed = true;
        const QByteArray answer = fixture.meter.answerTo(request);
        const QByteArray ahead = rejectedLike(answer, rejected);
        if (line == QLatin1String("paced"))
            return ahead + answer;
        const int apartMs = line.section(QLatin1Char(' '), 0, 0).toInt();
        fixture.platform.clock.callAfter(fixture.meter.answerDelayMs + apartMs, [&fixture, answer] {
            if (fixture.serial.PortOpen())
                fixture.serial.deliver(answer);
        });
        return ahead;
    };
    if (line == QLatin1String("paced"))
        fixture.meter.fault = ScriptedMeter::Fault::Paced;
    fixture.takeEvents();
    if (answerType == RequestType::RecordCount || answerType == RequestType::Records) {
        QVERIFY(fixture.engine.startDownload());
        QVERIFY(fixture.runDownload());
    } else {
        // Past the paced answer to the poll after the disturbed one.
        fixture.platform.clock.advance(3100);
    }
    QVERIFY(disturbed);
    const QStringList events = fixture.takeEvents();
    QCOMPARE(events.filter(QStringLiteral("lost")), QStringList());
    if (answerType == RequestType::Realtime)
        QCOMPARE(events.filter(QStringLiteral("readings")).size(), 2);
    if (answerType == RequestType::RecordCount || answerType == RequestType::Records) {
        QCOMPARE(events.filter(QStringLiteral("ended")), QStringList({"ended 7"}));
        QCOMPARE(misnumberedRecords(fixture), QStringList());
        QCOMPARE(int(fixture.shownRecords.size()), 7);
    }
}

// Only the awaited answer ends a request's wait: a notice while a block request waits leaves
// its time-out running, so a meter that never answers the block is still told lost.
void LinkAnswers::noticeLeavesTheTimeOutRunning() {
    EngineFixture fixture;
    fixture.meter.recordCount = 7;
    QVERIFY(fixture.findMeter());
    fixture.engine.setRealtimeView(false);
    fixture.meter.wrongAnswer = [&](const QByteArray &request) -> std::optional<QByteArray> {
        const bool secondBlock = request[TypeOffset] == char(RequestType::Records) && request[6] == char(3);
        // As long as a record, so that it is looked at as soon as it is in.
        return secondBlock
                   ? std::optional<QByteArray>(ScriptedMeter::frame(NoticeType, QByteArray(RecordSize, '\1')))
                   : std::nullopt;
    };
    fixture.takeEvents();
    QVERIFY(fixture.engine.startDownload());
    QVERIFY(fixture.runDownload());
    QCOMPARE(fixture.takeEvents().filter(QRegularExpression(QStringLiteral("^(lost|aborted|ended)"))),
             QStringList({"lost", "aborted 3 of 7"}));
}

QTEST_GUILESS_MAIN(LinkAnswers)
#include "tst_link_answers.moc"
