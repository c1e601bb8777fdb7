// One request and the wait for its answer, as a value: bytes in, in the pieces a port hands
// them over, and what the wait makes of each piece.
#include "link/Exchange.h"
#include "support/ScriptedMeter.h"

#include <QTest>

namespace {

// A script step: "begin TYPE [RECORDS]", or bytes in hex taken at one receive event,
// with a '|' before the bytes that came while the counted ones were taken.
QString bytesStep(const QByteArray &counted, const QByteArray &late = {}) {
    // The counted bytes come first as hex; the '|' is added only when late bytes exist, so steps()
    // sees a single part for a plain step. For example, counted B1 5A with late 00 gives
    // "b15a|00".
    QString step = QString::fromLatin1(counted.toHex());
    if (!late.isEmpty())
        step += QLatin1Char('|') + QString::fromLatin1(late.toHex());
    return step;
}

// QByteArray::fromHex skips characters that are not hex digits, so spaced strings such as the
// written-out link check read as plain bytes.
QByteArray hex(const char *text) {
    return QByteArray::fromHex(text);
}

QByteArray frame(uint8_t type, const QByteArray &payload, uint8_t status = 0) {
    return ScriptedMeter::frame(type, payload, status);
}

// XOR with the non-zero 0x5A always changes the last byte. That byte is the checksum in the layout
// shown for threeByteCount, so the frame keeps its length and fails only its check.
QByteArray withBadChecksum(QByteArray bytes) {
    bytes.back() = char(bytes.back() ^ 0x5A);
    return bytes;
}

// Turns a step into one line of text, so each row can state what it expects as strings. For
// NoAnswer, the first switch breaks out and the second switch reports what the last frame seen
// was.
QString describe(const ExchangeStep &step) {
    switch (step.verdict) {
    case ExchangeVerdict::NeedsMore:
        return QStringLiteral("needs %1").arg(step.missing);
    case ExchangeVerdict::Answer:
        return QStringLiteral("answer at %1, %2 bytes").arg(step.answerStart).arg(step.answerLength) +
               (step.recordsAsked > 0 ? QStringLiteral(", %1 asked").arg(step.recordsAsked) : QString());
    case ExchangeVerdict::NoAnswer:
        break;
    }
    // Reached only for NoAnswer. The default branch covers every other FrameVerdict, which gives
    // the plain "no answer" that the row sending one byte before any request expects.
    switch (step.lastFrame) {
    case FrameVerdict::Verified:
        return QStringLiteral("no answer, a frame");
    case FrameVerdict::BadStatus:
        return QStringLiteral("no answer, bad status");
    case FrameVerdict::BadChecksum:
        return QStringLiteral("no answer, bad checksum");
    default:
        return QStringLiteral("no answer");
    }
}

} // namespace

class ExchangeSteps : public QObject {
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
};

void ExchangeSteps::steps_data() {
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("verdicts"); // one for each bytes step
    QTest::addColumn<int>("examined");         // bytes looked at after the last step

    // 8 reading bytes plus 24 spaces make a 32-byte payload, which frame() wraps into the 38 bytes
    // that every realtime row expects.
    const QByteArray realtime = frame(6, QByteArray("\x01\x00  2.50", 8) + QByteArray(24, ' '));
    const QByteArray notice = frame(NoticeType, hex("0102"));
    // Written out byte for byte: 8 bytes whose length byte is 06, two less than its size, just as
    // 07 stands for 9 bytes in the three-byte count below.
    const QByteArray linkCheck = hex("B1 5A 00 06 05 55 AA A6");
    const QByteArray statusOne = frame(6, QByteArray(32, ' '), 1);
    const QByteArray oneByteCount = frame(2, hex("07"));
    const QByteArray twoByteCount = frame(2, hex("0700"));
    const QByteArray threeByteCount = frame(2, hex("070000")); // B1 5A 00 07 02 07 00 00 cs
    const QByteArray threeRecords =
        frame(1, ScriptedMeter::record(0) + ScriptedMeter::record(1) + ScriptedMeter::record(2));
    const QByteArray oneRecord = frame(1, ScriptedMeter::record(6));
    // Longer than any answer, yet a frame: its rest is waited for, then it is passed over.
    const QByteArray longNotice = frame(NoticeType, QByteArray(104, '\x33'));
    // Announces 122 bytes, more than a frame can be.
    const QByteArray overlong = frame(NoticeType, QByteArray(116, '\x33'));
    // 217 noise bytes plus the 38-byte answer make exactly 255. The next row adds one byte of
    // noise to go past that.
    const QByteArray noise(217, '\x20');
    // Realtime's own 32-byte payload plus one 00 gives a 39-byte frame. Its length byte, not the
    // 38 the request awaits, sets how long the wait lasts.
    const QByteArray realtimeLong = frame(6, realtime.mid(PayloadOffset, 32) + hex("00"));

    auto row = [](const char *name, QStringList script, QStringList verdicts, int examined) {
        QTest::newRow(name) << script << verdicts << examined;
    };

    // The realtime request awaits 38 bytes.
    row("whole answer", {"begin 6", bytesStep(realtime)}, {"answer at 0, 38 bytes"}, 38);
    // The answer's start is counted from the first byte handed over, and examined ends where the
    // answer ends: 4 + 38 = 42.
    row("noise ahead", {"begin 6", bytesStep(hex("0013A1FF") + realtime)}, {"answer at 4, 38 bytes"}, 42);
    row("bytes after it", {"begin 6", bytesStep(realtime + hex("B1B1B1"))}, {"answer at 0, 38 bytes"}, 41);
    row("in two pieces", {"begin 6", bytesStep(realtime.left(19)), bytesStep(realtime.mid(19))},
        {"needs 19", "answer at 0, 38 bytes"}, 38);
    row("length byte arriving late",
        {"begin 6", bytesStep(realtime.left(3)), bytesStep(realtime.mid(3, 2)), bytesStep(realtime.mid(5))},
        {"needs 3", "needs 33", "answer at 0, 38 bytes"}, 38);
    // A started frame is waited on until six bytes are in before its length is read. B1 alone
    // needs 5 more, and in the row above three bytes need 3.
    row("start byte alone after noise", {"begin 6", bytesStep(QByteArray(40, '\0') + hex("B1"))}, {"needs 5"},
        41);
    row("late bytes complete it", {"begin 6", bytesStep(realtime.left(33), realtime.mid(33))},
        {"answer at 0, 38 bytes"}, 38);
    // The 10 late bytes count towards the wait: 20 counted plus 10 late leave 38 - 30 = 8 missing.
    row("late bytes leave it short",
        {"begin 6", bytesStep(realtime.left(20), realtime.mid(20, 10)), bytesStep(realtime.mid(30))},
        {"needs 8", "answer at 0, 38 bytes"}, 38);
    // The 38 counted zeros hold no frame, so the search goes on into the late bytes. The answer
    // starts at 38, and 38 + 38 = 76 bytes are examined.
    row("late bytes after a whole count of noise", {"begin 6", bytesStep(QByteArray(38, '\0'), realtime)},
        {"answer at 38, 38 bytes"}, 76);
    row("255 bytes holding the answer", {"begin 6", bytesStep(noise + realtime)}, {"answer at 217, 38 bytes"},
        255);
    row("256 bytes", {"begin 6", bytesStep(noise + hex("00") + realtime)}, {"answer at 218, 38 bytes"}, 256);
    row("notice ahead", {"begin 6", bytesStep(notice + realtime)}, {"answer at 8, 38 bytes"}, 46);
    row("unasked frame ahead", {"begin 6", bytesStep(linkCheck + realtime)}, {"answer at 8, 38 bytes"}, 46);
    row("bad checksum ahead", {"begin 6", bytesStep(withBadChecksum(notice) + realtime)},
        {"answer at 8, 38 bytes"}, 46);
    // A 38-byte frame with status 1 is passed over, so the real answer starts right after it, at
    // 38.
    row("bad status ahead", {"begin 6", bytesStep(statusOne + realtime)}, {"answer at 38, 38 bytes"}, 76);
    // What was passed over is dropped before the next piece.
    row("notice ahead, the answer in pieces",
        {"begin 6", bytesStep(notice + realtime.left(30)), bytesStep(realtime.mid(30))},
        {"needs 8", "answer at 0, 38 bytes"}, 38);
    // The 110-byte notice is incomplete after the first 40 bytes, so 70 are missing and it is
    // kept. The answer then starts at 110 and examined reaches 148, unlike the short notice above,
    // which was dropped.
    row("long notice in pieces ahead",
        {"begin 6", bytesStep(longNotice.left(40)), bytesStep(longNotice.mid(40) + realtime)},
        {"needs 70", "answer at 110, 38 bytes"}, 148);
    // Nothing that can be the answer has begun: a whole answer is still to come.
    row("announced past any frame", {"begin 6", bytesStep(overlong.left(40))}, {"needs 38"}, 40);
    // The announced length exceeds any frame, so the whole 38-byte answer is still awaited even
    // though only 20 bytes came.
    row("announced past any frame, fewer bytes than the answer", {"begin 6", bytesStep(overlong.left(20))},
        {"needs 38"}, 20);
    row("stray start byte ahead", {"begin 6", bytesStep(hex("B1") + realtime)}, {"answer at 1, 38 bytes"},
        39);
    // A stray B1 whose length points past the answer does not hide it: the real frame is found at
    // 4.
    row("stray start byte announcing past the answer", {"begin 6", bytesStep(hex("B1000050") + realtime)},
        {"answer at 4, 38 bytes"}, 42);
    row("stray start byte announcing past the answer, the answer in pieces",
        {"begin 6", bytesStep(hex("B1000050") + realtime.left(30)), bytesStep(realtime.mid(30))},
        {"needs 8", "answer at 4, 38 bytes"}, 42);
    // A frame that is not the answer leaves the wait going on, whenever the answer comes.
    row("notice alone", {"begin 6", bytesStep(frame(NoticeType, QByteArray(32, ' ')))}, {"needs 38"}, 38);
    row("bad checksum, then the answer",
        {"begin 6", bytesStep(withBadChecksum(realtime)), bytesStep(realtime)},
        {"needs 38", "answer at 0, 38 bytes"}, 38);
    row("bad status, then the answer a byte at a time",
        {"begin 6", bytesStep(statusOne), bytesStep(realtime.left(37)), bytesStep(realtime.mid(37))},
        {"needs 38", "needs 1", "answer at 0, 38 bytes"}, 38);
    // Three 8-byte notices, one with a bad checksum, are all passed over. Examined stops at their
    // 24 bytes and the 38-byte answer is still awaited.
    row("frames passed over, fewer bytes than the answer",
        {"begin 6", bytesStep(withBadChecksum(notice) + notice + notice)}, {"needs 38"}, 24);
    row("realtime too short", {"begin 6", bytesStep(frame(6, QByteArray(20, ' ')) + QByteArray(12, '\0'))},
        {"needs 38"}, 38);
    // Longer than the meter sends: the readings lie in its first 38 bytes all the same.
    row("realtime a byte long", {"begin 6", bytesStep(frame(6, QByteArray(33, ' ')))},
        {"answer at 0, 39 bytes"}, 39);
    row("realtime a byte long, its last byte awaited",
        {"begin 6", bytesStep(realtimeLong.left(38)), bytesStep(realtimeLong.mid(38))},
        {"needs 1", "answer at 0, 39 bytes"}, 39);
    // A 115-byte payload gives 121 bytes, which these rows accept as a frame. The overlong
    // notice's 122 bytes are not.
    row("realtime as long as a frame can be", {"begin 6", bytesStep(frame(6, QByteArray(115, ' ')))},
        {"answer at 0, 121 bytes"}, 121);
    row("no start byte", {"begin 6", bytesStep(QByteArray(40, '\0'))}, {"needs 38"}, 40);
    row("piece without start byte", {"begin 6", bytesStep(realtime.mid(1, 20))}, {"needs 38"}, 20);

    // The count request awaits 7 bytes; the count comes in one byte or two.
    row("one-byte count", {"begin 2", bytesStep(oneByteCount)}, {"answer at 0, 7 bytes"}, 7);
    row("two-byte count", {"begin 2", bytesStep(twoByteCount.left(7)), bytesStep(twoByteCount.mid(7))},
        {"needs 1", "answer at 0, 8 bytes"}, 8);
    // A count of three bytes is not taken as an answer even though all 9 bytes were examined.
    row("three-byte count", {"begin 2", bytesStep(threeByteCount)}, {"needs 7"}, 9);
    row("count without a byte", {"begin 2", bytesStep(frame(2, {}) + hex("00"))}, {"needs 7"}, 7);
    row("notice ahead of the count", {"begin 2", bytesStep(notice + oneByteCount)}, {"answer at 8, 7 bytes"},
        15);
    row("link check to the count request", {"begin 2", bytesStep(linkCheck)}, {"needs 7"}, 8);

    // Record requests await 6 bytes and 32 a record.
    row("three records", {"begin 1 3", bytesStep(threeRecords)}, {"answer at 0, 102 bytes, 3 asked"}, 102);
    row("one record", {"begin 1 1", bytesStep(oneRecord)}, {"answer at 0, 38 bytes, 1 asked"}, 38);
    row("three records to a request for one", {"begin 1 1", bytesStep(threeRecords)},
        {"answer at 0, 102 bytes, 1 asked"}, 102);
    row("one record to a request for none", {"begin 1 0", bytesStep(oneRecord)}, {"needs 6"}, 38);
    // 134 bytes: longer than any frame.
    row("four records", {"begin 1 3", bytesStep(frame(1, QByteArray(128, ' ')))}, {"needs 38"}, 134);
    row("notice ahead of a block", {"begin 1 3", bytesStep(notice + threeRecords)},
        {"answer at 8, 102 bytes, 3 asked"}, 110);

    row("link check", {"begin 5", bytesStep(linkCheck)}, {"answer at 0, 8 bytes"}, 8);
    row("link check a byte long", {"begin 5", bytesStep(frame(5, hex("55AA00")))}, {"answer at 0, 9 bytes"},
        9);
    row("notice carrying a start byte", {"begin 5", bytesStep(frame(NoticeType, hex("B1000050")))},
        {"needs 8"}, 10);
    row("realtime to a link check", {"begin 5", bytesStep(realtime)}, {"needs 8"}, 38);
    row("type 3", {"begin 3", bytesStep(frame(3, hex("2A")))}, {"answer at 0, 7 bytes"}, 7);
    row("type 3 a byte long", {"begin 3", bytesStep(frame(3, hex("2A00")))}, {"answer at 0, 8 bytes"}, 8);
    row("type 4", {"begin 4", bytesStep(frame(4, hex("00")))}, {"answer at 0, 7 bytes"}, 7);

    // The wait over time.
    row("the answer twice", {"begin 6", bytesStep(realtime), bytesStep(realtime)},
        {"answer at 0, 38 bytes", "no answer, a frame"}, 38);
    row("noise, then the answer", {"begin 6", bytesStep(QByteArray(38, '\0')), bytesStep(realtime)},
        {"needs 38", "answer at 0, 38 bytes"}, 38);
    // After the second begin, only the 18 new bytes are examined and the whole 38-byte answer is
    // needed again.
    row("a new request drops the bytes before",
        {"begin 6", bytesStep(realtime.left(20)), "begin 6", bytesStep(realtime.mid(20))},
        {"needs 18", "needs 38"}, 18);
    // Type 0 awaits nothing of its own. Its two zero bytes are measured against the link check's 8
    // bytes, so 6 are missing, and the later link check is seen only as a frame: 2 + 8 = 10
    // examined.
    row("a type without request awaits nothing, measured by the last request",
        {"begin 5", "begin 0", bytesStep(hex("0000")), bytesStep(linkCheck)},
        {"needs 6", "no answer, a frame"}, 10);
    row("before any request", {bytesStep(hex("00"))}, {"no answer"}, 1);
}

void ExchangeSteps::steps() {
    QFETCH(QStringList, script);
    QFETCH(QStringList, verdicts);
    QFETCH(int, examined);

    // A new Exchange for each row, so no bytes or waits carry over between rows.
    Exchange exchange;
    QStringList seen;
    for (const QString &step : script) {
        if (step.startsWith(QLatin1String("begin "))) {
            const QStringList words = step.split(QLatin1Char(' '));
            // The record count is optional in a begin step and defaults to 0, which the row for a
            // block to a request for none relies on.
            const int records = words.size() > 2 ? words[2].toInt() : 0;
            exchange.begin(
                buildRequest(Command::Standard, uint8_t(words[1].toInt()), 0, int16_t(records), 0));
        } else {
            const QStringList parts = step.split(QLatin1Char('|'));
            const QByteArray counted = QByteArray::fromHex(parts[0].toLatin1());
            const QByteArray late =
                parts.size() > 1 ? QByteArray::fromHex(parts[1].toLatin1()) : QByteArray();
            // Counted and late bytes are handed over as one array. counted.size() tells take how
            // many of them were counted, and the rest are the late ones.
            const ExchangeStep taken = exchange.take(counted + late, counted.size());
            // The step the exchange keeps must describe the same as the step take returned.
            QCOMPARE(describe(exchange.lastStep()), describe(taken));
            seen << describe(taken);
        }
    }
    QCOMPARE(seen, verdicts);
    // examined is checked only once, after the whole script has run.
    QCOMPARE(exchange.examined(), examined);
}

QTEST_GUILESS_MAIN(ExchangeSteps)
#include "tst_link_exchangesteps.moc"
