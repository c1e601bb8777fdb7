// The page's JSON API over a run made by hand: how a query's span is read and refused, the history
// with its overloads and gaps, the statistics worked out here by hand, the latest answer with its
// alarms; the times written in bulk as the single-time writer writes them, across the changes of
// daylight saving time; and basic authentication.
#include "measure/IsoTime.h"
#include "publish/BasicAuth.h"
#include "publish/IsoTimeWriter.h"
#include "publish/PageApi.h"
#include "support/MeterTexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cstdlib>
#include <ctime>

namespace {

// The wall clock stands at Start while the monotonic one stands at StartMs.
const QDateTime Start = QDateTime::fromString(QStringLiteral("2026-12-10T14:00:00Z"), Qt::ISODate);
// Every monotonic time in the tests is StartMs plus an offset: 1,001,500 is 1.5 s after Start.
constexpr qint64 StartMs = 1000000;

// A RunView whose state the tests set by hand; its wall clock is worked out from the monotonic
// one, so the two never drift apart.
class HandMadeRun final : public RunView {
public:
    std::optional<LatestAnswer> latestAnswer() const override { return latest; }
    PageLink link() const override { return linkState; }
    std::vector<Alarm> raisedAlarms() const override { return alarms; }
    const ReadingHistory &history() const override { return readings; }
    qint64 monotonicMs() const override { return nowMs; }
    // Start plus the time since StartMs, in local time: nowMs 1,010,000 gives 14:00:10 UTC, shown
    // as 15:00:10 at +01:00 under the Berlin zone set in initTestCase.
    QDateTime currentDateTime() const override { return Start.addMSecs(nowMs - StartMs).toLocalTime(); }

    // An answer `afterMs` after the start.
    void answer(qint64 afterMs, const std::vector<MeterTexts> &shown) {
        // Both clocks move forward first, so the answer is filed at its own time and also becomes
        // the latest.
        nowMs = StartMs + afterMs;
        readings.addAnswer(currentDateTime(), nowMs, meterReadings(shown));
        latest = LatestAnswer{currentDateTime(), meterReadings(shown)};
    }
    void lose(qint64 afterMs) {
        nowMs = StartMs + afterMs;
        // A lost link enters the history only; the latest answer stays as it was.
        readings.addLinkLost(currentDateTime(), nowMs);
    }

    // Public, so each test sets the link and alarms directly.
    ReadingHistory readings;
    std::optional<LatestAnswer> latest;
    PageLink linkState;
    std::vector<Alarm> alarms;
    qint64 nowMs = StartMs;
};

// The text the API is expected to write for a time afterMs past Start, in the local zone.
QString timeAfter(qint64 afterMs) {
    return isoTimeWithOffset(Start.addMSecs(afterMs).toLocalTime());
}

QJsonObject parsed(const QByteArray &json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Bad JSON is reported and gives an empty object, so the comparisons that follow fail.
    if (error.error != QJsonParseError::NoError)
        qWarning("not JSON (%s): %s", qPrintable(error.errorString()), json.constData());
    return document.object();
}

QJsonObject itemNamed(const QJsonObject &answer, const QString &item, const QString &unit) {
    // Both item and unit must match; with no match, the empty object gives undefined values and
    // the comparison fails.
    for (const QJsonValue &entry : answer.value(QLatin1String("items")).toArray())
        if (entry[QLatin1String("item")] == item && entry[QLatin1String("unit")] == unit)
            return entry.toObject();
    return {};
}

// P1 100 W, then 200 W 1.5 s later, then 0.3 kW with I1 beyond range; the link lost; P1 50 W
// ten seconds after the start.
void fillRun(HandMadeRun &run) {
    run.answer(0, {{"P1", " 100.0", "W"}, {"I1", " 1.000", "A"}});
    run.answer(1500, {{"P1", " 200.0", "W"}, {"I1", " 2.000", "A"}});
    // The OL. reading is expected back as an overload of I1.
    run.answer(3000, {{"P1", " 0.300", "KW"}, {"I1", "  OL. ", "OL."}});
    // The link is lost between the answers at 3 s and 10 s.
    run.lose(5500);
    run.answer(10000, {{"P1", "  50.0", "W"}, {"I1", " 1.500", "A"}});
}

} // namespace

// Each slot with a _data partner runs once for each row of that table.
class TestPageApi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void spans_data();
    void spans();
    void history();
    void statistics();
    void latest();
    void timesInBulk_data();
    void timesInBulk();
    void basicAuth_data();
    void basicAuth();
};

void TestPageApi::initTestCase() {
    // A zone with daylight saving time, so offsets change within the times written.
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

void TestPageApi::spans_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("itemAllowed");
    QTest::addColumn<QString>("expected"); // "from to item" in ms after StartMs, or the error's start
    const QString whole = QStringLiteral("min max ");
    QTest::newRow("nothing: the whole run") << "" << true << whole;
    // 13:59:00 UTC is a minute before Start: -60000.
    QTest::newRow("from in UTC") << "from=2026-12-10T13:59:00Z" << true << "-60000 max ";
    // %2B decodes to '+', and 15:00:30+01:00 is 14:00:30 UTC, 30 s after Start.
    QTest::newRow("to with an offset") << "to=2026-12-10T15:00:30%2B01:00" << true << "min 30000 ";
    // A bare '+' is expected to give the same span as %2B.
    QTest::newRow("'+' as typed in a shell") << "to=2026-12-10T15:00:30+01:00" << true << "min 30000 ";
    QTest::newRow("milliseconds and an item")
        << "from=2026-12-10T14:00:01.250Z&item=U1" << true << "1250 max U1";
    QTest::newRow("no offset") << "from=2026-12-10T14:00:00" << true << "'from' wants an ISO 8601 time";
    QTest::newRow("not a time") << "to=yesterday" << true << "'to' wants an ISO 8601 time";
    QTest::newRow("no such day") << "to=2026-02-30T10:00:00Z" << true << "'to' wants an ISO 8601 time";
    QTest::newRow("twice") << "from=2026-12-10T14:00:00Z&from=2026-12-10T14:00:00Z" << true
                           << "'from' is given more than once";
    QTest::newRow("from after to") << "from=2026-12-10T14:00:01Z&to=2026-12-10T14:00:00Z" << true
                                   << "'from' is later than 'to'";
    QTest::newRow("empty item") << "item=" << true << "'item' names no item";
    // With itemAllowed false, item is refused as an unknown parameter.
    QTest::newRow("item where none is taken") << "item=U1" << false << "unknown parameter 'item'";
    QTest::newRow("unknown") << "span=5m" << true << "unknown parameter 'span'";
}

void TestPageApi::spans() {
    QFETCH(QString, query);
    QFETCH(bool, itemAllowed);
    QFETCH(QString, expected);
    HandMadeRun run;
    QString error;
    const std::optional<SpanQuery> span = spanQuery(QUrlQuery(query), itemAllowed, run, &error);
    if (!span) {
        // Errors are matched by their start, so a row holds only the first words of the message.
        QVERIFY2(error.startsWith(expected), qPrintable(error));
        return;
    }
    // Open ends print as min and max and other times as ms after StartMs, to match the expected
    // column.
    const auto ms = [](qint64 value) {
        if (value == std::numeric_limits<qint64>::min())
            return QStringLiteral("min");
        if (value == std::numeric_limits<qint64>::max())
            return QStringLiteral("max");
        return QString::number(value - StartMs);
    };
    QCOMPARE(ms(span->fromMs) + u' ' + ms(span->toMs) + u' ' + span->item, expected);
}

void TestPageApi::history() {
    HandMadeRun run;
    fillRun(run);
    const QJsonObject whole = parsed(
        historyJson(run, {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), {}}));
    const QJsonArray power = itemNamed(whole, "P1", "W").value("points").toArray();
    // The 0.300 KW answer comes back as 300 in the W line: points are in base units.
    QCOMPARE(power, (QJsonArray{QJsonArray{timeAfter(0), 100}, QJsonArray{timeAfter(1500), 200},
                                QJsonArray{timeAfter(3000), 300}, QJsonArray{timeAfter(10000), 50}}));
    // The overload is a null in its item's line.
    const QJsonArray current = itemNamed(whole, "I1", "A").value("points").toArray();
    QCOMPARE(current.at(2), (QJsonArray{timeAfter(3000), QJsonValue::Null}));
    // The lost link is a gap from the answer before it to the one after it.
    QCOMPARE(whole.value("gaps").toArray(),
             (QJsonArray{QJsonObject{{"from", timeAfter(3000)}, {"to", timeAfter(10000)}}}));

    // A span from the second answer to before the last, of one item; the gap is still open in it.
    const QJsonObject span = parsed(historyJson(run, {StartMs + 1000, StartMs + 9000, QStringLiteral("P1")}));
    // Naming P1 leaves one item.
    QCOMPARE(span.value("items").toArray().size(), 1);
    QCOMPARE(itemNamed(span, "P1", "W").value("points").toArray(),
             (QJsonArray{QJsonArray{timeAfter(1500), 200}, QJsonArray{timeAfter(3000), 300}}));
    QCOMPARE(span.value("gaps").toArray(),
             (QJsonArray{QJsonObject{{"from", timeAfter(3000)}, {"to", QJsonValue::Null}}}));
}

void TestPageApi::statistics() {
    HandMadeRun run;
    fillRun(run);
    const QJsonObject answer = parsed(
        statisticsJson(run, {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), {}}));
    // Joined: 100 -> 200 -> 300 W over 3 s; the 50 W after the lost link stands alone.
    const QJsonObject power = itemNamed(answer, "P1", "W");
    // The lowest and latest come from the lone 50 W, which the mean and energy leave out.
    QCOMPARE(power.value("lowest").toDouble(), 50.0);
    QCOMPARE(power.value("lowest_time").toString(), timeAfter(10000));
    QCOMPARE(power.value("highest").toDouble(), 300.0);
    QCOMPARE(power.value("highest_time").toString(), timeAfter(3000));
    QCOMPARE(power.value("latest").toDouble(), 50.0);
    // Trapezoids between joined answers: (100+200)/2 × 1.5 = 225 plus (200+300)/2 × 1.5 = 375, 600
    // W·s in all; the mean is 600 / 3 s = 200 W and the energy 600 / 3600 ≈ 0.167 Wh.
    const double area = (100.0 + 200.0) / 2 * 1.5 + (200.0 + 300.0) / 2 * 1.5; // watt seconds
    QCOMPARE(power.value("mean").toDouble(), area / 3.0);
    QCOMPARE(power.value("energy").toDouble(), area / 3600.0);
    // The overload is the highest reading and breaks the line; amperes have no energy.
    const QJsonObject current = itemNamed(answer, "I1", "A");
    QCOMPARE(current.value("highest"), QJsonValue(QJsonValue::Null));
    QCOMPARE(current.value("highest_time").toString(), timeAfter(3000));
    QCOMPARE(current.value("overloads").toInt(), 1);
    // Only 1.0 to 2.0 A over 1.5 s is joined, because the overload breaks the line after it, so
    // the mean is 1.5.
    QCOMPARE(current.value("mean").toDouble(), 1.5);
    QVERIFY(!current.contains("energy"));

    // A span with no answer has every figure null.
    const QJsonObject empty =
        itemNamed(parsed(statisticsJson(run, {StartMs + 6000, StartMs + 9000, {}})), "P1", "W");
    // The span from 6 s to 9 s lies inside the gap, so it holds no answer.
    QCOMPARE(empty.value("latest"), QJsonValue(QJsonValue::Null));
    QCOMPARE(empty.value("mean"), QJsonValue(QJsonValue::Null));
}

void TestPageApi::latest() {
    HandMadeRun run;
    // An empty run: no time, no readings, the default link reported as lost, and no alarms.
    QCOMPARE(parsed(latestJson(run)), (QJsonObject{{"time", QJsonValue::Null},
                                                   {"readings", QJsonArray{}},
                                                   {"link", "lost"},
                                                   {"link_since", QJsonValue::Null},
                                                   {"alarms", QJsonArray{}}}));
    fillRun(run);
    // A connected link, up since the last answer.
    run.linkState = {true, Start.addMSecs(10000).toLocalTime()};
    Alarm low{"U1", false, 207, "206.5", "V", Start.addMSecs(2000).toLocalTime(), StartMs + 2000};
    // With false in the second field the alarm is reported low, and with true high; the value text
    // OL. comes out as null.
    Alarm over{"I1", true, 16, "OL.", "A", Start.addMSecs(3000), StartMs + 3000};
    run.alarms = {low, over};
    const QJsonObject answer = parsed(latestJson(run));
    QCOMPARE(answer.value("time").toString(), timeAfter(10000));
    QCOMPARE(answer.value("link").toString(), "connected");
    QCOMPARE(answer.value("link_since").toString(), timeAfter(10000));
    // The reading keeps its text, trimmed of the meter's padding, beside its value in the base
    // unit.
    QCOMPARE(answer.value("readings").toArray().at(0).toObject(),
             (QJsonObject{
                 {"item", "P1"}, {"value", "50.0"}, {"unit", "W"}, {"base_value", 50}, {"base_unit", "W"}}));
    const QJsonArray alarms = answer.value("alarms").toArray();
    QCOMPARE(alarms.size(), 2);
    QCOMPARE(alarms.at(0)["item"].toString(), "U1");
    QCOMPARE(alarms.at(0)["limit"].toDouble(), 207.0);
    QCOMPARE(alarms.at(0)["since"].toString(), timeAfter(2000));
    QCOMPARE(alarms.at(0)["value"].toDouble(), 206.5);
    QCOMPARE(alarms.at(0)["side"].toString(), "low");
    QCOMPARE(alarms.at(1)["value"], QJsonValue(QJsonValue::Null));
    QCOMPARE(alarms.at(1)["side"].toString(), "high");
}

void TestPageApi::timesInBulk_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("zone");
    // Each row's two days hold a change of offset, except UTC, where only the year turns.
    QTest::newRow("spring forward in Berlin") << "2026-03-28T12:00:00Z"
                                              << "Europe/Berlin";
    QTest::newRow("fall back in Berlin") << "2026-10-24T12:00:00Z"
                                         << "Europe/Berlin";
    QTest::newRow("half-hour offset, Adelaide's spring") << "2026-10-03T00:00:00Z"
                                                         << "Australia/Adelaide";
    QTest::newRow("UTC around a new year") << "2026-12-31T12:00:00Z"
                                           << "UTC";
}

void TestPageApi::timesInBulk() {
    QFETCH(QString, from);
    QFETCH(QString, zone);
    // Both the writer and isoTimeWithOffset read the local zone, so TZ is set and tzset makes the
    // C library take it.
    qputenv("TZ", zone.toUtf8());
    tzset();
    // Steps of 421,237 ms cover the 172,800,000 ms in about 410 steps; the odd 1237 ms shifts the
    // seconds and milliseconds at each step.
    const qint64 first = QDateTime::fromString(from, Qt::ISODate).toMSecsSinceEpoch();
    IsoTimeWriter writer;
    // Two days in steps of a little over seven minutes, so every hour and minute comes by.
    for (qint64 ms = first; ms < first + 2 * 24 * 3600 * 1000; ms += 7 * 60 * 1000 + 1237) {
        QByteArray written;
        writer.append(written, ms);
        // The bulk writer must give exactly the text isoTimeWithOffset gives for the same instant.
        QCOMPARE(QString::fromLatin1(written), isoTimeWithOffset(QDateTime::fromMSecsSinceEpoch(ms)));
    }
    // Back to Berlin, the zone the other tests expect.
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

void TestPageApi::basicAuth_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("admitted");
    const auto basic = [](const QByteArray &credentials) { return "Basic " + credentials.toBase64(); };
    // The password holds colons and a non-ASCII letter, so the credentials must split at the first
    // colon and the password be compared as UTF-8 bytes.
    QTest::newRow("right") << basic("viewer:pa:ss wörd") << true;
    QTest::newRow("scheme in any case") << "bAsIc " + QByteArray("viewer:pa:ss wörd").toBase64() << true;
    QTest::newRow("wrong password") << basic("viewer:pa:ss word") << false;
    // A prefix of the right password is refused: the whole password must match.
    QTest::newRow("password a prefix of the right one") << basic("viewer:pa:ss") << false;
    QTest::newRow("wrong user") << basic("viewe:pa:ss wörd") << false;
    QTest::newRow("nothing") << QByteArray() << false;
    QTest::newRow("another scheme") << "Bearer " + QByteArray("viewer:pa:ss wörd").toBase64() << false;
    // Text that does not decode as base64 is refused.
    QTest::newRow("not base64") << QByteArray("Basic ???") << false;
}

void TestPageApi::basicAuth() {
    QFETCH(QByteArray, header);
    QFETCH(bool, admitted);
    const BasicAuth auth(QStringLiteral("viewer"), QStringLiteral("pa:ss wörd").toUtf8());
    QCOMPARE(auth.admits(header), admitted);
    // A default BasicAuth admits every header in the table, including no header at all.
    QVERIFY(BasicAuth().admits(header));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestPageApi)
#include "tst_page_api.moc"
