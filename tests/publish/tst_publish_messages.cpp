// What goes over MQTT, as pure functions: readings as the network carries them, the state
// message byte for byte, the device class of every kind of reading, Home Assistant's config.
#include "publish/Discovery.h"
#include "publish/StateMessage.h"
#include "support/MeterTexts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

Q_DECLARE_METATYPE(Reading)
Q_DECLARE_METATYPE(std::vector<Reading>)

namespace {

const QDateTime AnswerTime(QDate(2026, 12, 10), QTime(14, 3, 7, 250), Qt::OffsetFromUTC, 3600);

// key=number or key=- for null, unit after a slash where known: "u1=230.1/V"
QStringList described(const std::vector<PublishedReading> &readings) {
    QStringList texts;
    for (const PublishedReading &reading : readings)
        texts << reading.key + u'=' + reading.number.value_or(QStringLiteral("-")) +
                     (reading.baseUnit ? u'/' + *reading.baseUnit : QString());
    return texts;
}

} // namespace

class TestPublishMessages : public QObject {
    Q_OBJECT
private slots:
    void publishedReadings_data();
    void publishedReadings();
    void stateMessages_data();
    void stateMessages();
    void sensorClasses_data();
    void sensorClasses();
    void discoveryConfig();
    void noDiscoveryWithoutUnitOrPlainKey_data();
    void noDiscoveryWithoutUnitOrPlainKey();
    void itemPayloads_data();
    void itemPayloads();
};

void TestPublishMessages::publishedReadings_data() {
    QTest::addColumn<std::vector<Reading>>("shown");
    QTest::addColumn<QStringList>("published");
    QTest::newRow("base units") << meterReadings({{"U1", " 230.1", "V"},
                                                  {"I1", "   512", "mA"},
                                                  {"P", " 1.200", "KW"},
                                                  {"W", " 12.34", "KWh"}})
                                << QStringList{"u1=230.1/V", "i1=0.512/A", "p=1200/W", "w=12340/Wh"};
    QTest::newRow("keys in lower case") << meterReadings({{"F_U1", " 50.00", "Hz"}, {"PF", "-0.87", " "}})
                                        << QStringList{"f_u1=50.00/Hz", "pf=-0.87/"};
    QTest::newRow("time readings left out")
        << meterReadings({{"TIME", "12:34", "mins"}, {"U1", " 230.1", "V"}, {"TIME", "01:02", "hmin"}})
        << QStringList{"u1=230.1/V"};
    QTest::newRow("overload: no number, no unit")
        << meterReadings({{"U1", " 999.9", "OL."}}) << QStringList{"u1=-"};
    QTest::newRow("not a number") << meterReadings({{"U1", "--.-- ", "V"}, {"I1", "1 2", "A"}})
                                  << QStringList{"u1=-/V", "i1=-/A"};
    QTest::newRow("a unit the meter does not have")
        << meterReadings({{"?60", "  12", "?30"}}) << QStringList{"?60=-"};
    QTest::newRow("an item twice: the first counts")
        << meterReadings({{"U1", " 230.1", "V"}, {"U1", " 231.0", "V"}}) << QStringList{"u1=230.1/V"};
    QTest::newRow("no readings") << std::vector<Reading>{} << QStringList{};
}

void TestPublishMessages::publishedReadings() {
    QFETCH(std::vector<Reading>, shown);
    QFETCH(QStringList, published);
    QCOMPARE(described(::publishedReadings(shown)), published);
}

void TestPublishMessages::stateMessages_data() {
    QTest::addColumn<std::vector<Reading>>("shown");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("four readings") << meterReadings({{"U1", " 230.1", "V"},
                                                     {"I1", "   512", "mA"},
                                                     {"P1", " 1.200", "KW"},
                                                     {"PF1", "0.98", " "}})
                                   << QByteArray(R"({"time":"2026-12-10T14:03:07.250+01:00",)"
                                                 R"("u1":230.1,"i1":0.512,"p1":1200,"pf1":0.98})");
    QTest::newRow("overload and time")
        << meterReadings({{"TIME", "12:34", "mins"}, {"U1", " 999.9", "OL."}, {"U2", "-230.0", "V"}})
        << QByteArray(R"({"time":"2026-12-10T14:03:07.250+01:00",)"
                      R"("u1":null,"u2":-230.0})");
    QTest::newRow("only a time") << meterReadings({{"TIME", "12:34", "mins"}})
                                 << QByteArray(R"({"time":"2026-12-10T14:03:07.250+01:00"})");
    Reading escaped = meterReading({"U1", "1", "V"});
    escaped.item = QStringLiteral("A\"\\\n");
    QTest::newRow("a key that needs escaping") << std::vector<Reading>{escaped}
                                               << QByteArray(R"({"time":"2026-12-10T14:03:07.250+01:00",)"
                                                             R"("a\"\\\u000a":1})");
}

void TestPublishMessages::stateMessages() {
    QFETCH(std::vector<Reading>, shown);
    QFETCH(QByteArray, message);
    const QByteArray built = stateMessage(AnswerTime, ::publishedReadings(shown));
    QCOMPARE(built, message);
    QJsonParseError parseError;
    QJsonDocument::fromJson(built, &parseError);
    QCOMPARE(parseError.error, QJsonParseError::NoError);
}

void TestPublishMessages::sensorClasses_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("baseUnit");
    QTest::addColumn<QString>("deviceClass");
    QTest::addColumn<QString>("stateClass");
    const QString measurement = QStringLiteral("measurement");
    QTest::newRow("V") << "U1"
                       << "V"
                       << "voltage" << measurement;
    QTest::newRow("V, direct") << "DCU"
                               << "V"
                               << "voltage" << measurement;
    QTest::newRow("A") << "I"
                       << "A"
                       << "current" << measurement;
    QTest::newRow("W") << "P"
                       << "W"
                       << "power" << measurement;
    QTest::newRow("var") << "Q1"
                         << "var"
                         << "reactive_power" << measurement;
    QTest::newRow("VA") << "S"
                        << "VA"
                        << "apparent_power" << measurement;
    QTest::newRow("Wh") << "W1"
                        << "Wh"
                        << "energy"
                        << "total_increasing";
    QTest::newRow("Hz") << "F_I"
                        << "Hz"
                        << "frequency" << measurement;
    for (const char *powerFactor : {"PF1", "PF2", "PF3", "PF"})
        QTest::newRow(powerFactor) << powerFactor << ""
                                   << "power_factor" << measurement;
    QTest::newRow("ohms") << "R1"
                          << "\u03A9"
                          << "" << measurement;
    QTest::newRow("degrees") << "U1I"
                             << "\u00B0"
                             << "" << measurement;
    QTest::newRow("no unit, not a power factor") << "U1U2"
                                                 << ""
                                                 << "" << measurement;
}

void TestPublishMessages::sensorClasses() {
    QFETCH(QString, item);
    QFETCH(QString, baseUnit);
    QFETCH(QString, deviceClass);
    QFETCH(QString, stateClass);
    const SensorClass sensor = sensorClassOf(item, baseUnit);
    QCOMPARE(sensor.deviceClass, deviceClass);
    QCOMPARE(sensor.stateClass, stateClass);
}

void TestPublishMessages::discoveryConfig() {
    const MeterTopics topics = meterTopics(QStringLiteral("site/a"), QStringLiteral("bench"));
    QCOMPARE(topics.state, QStringLiteral("site/a/bench/state"));
    QCOMPARE(topics.availability, QStringLiteral("site/a/bench/availability"));
    QCOMPARE(topics.item(QStringLiteral("pf2")), QStringLiteral("site/a/bench/pf2"));
    const DeviceInfo device{QStringLiteral("Model X"), QStringLiteral("9.8.7"),
                            QStringLiteral("https://x.test/issues")};
    const std::optional<DiscoveryMessage> message =
        discoveryMessage(QStringLiteral("ha"), QStringLiteral("bench"), topics, device,
                         ::publishedReadings(meterReadings({{"PF2", "0.50", " "}})).at(0));
    QVERIFY(message);
    QCOMPARE(message->topic, QStringLiteral("ha/sensor/bench/pf2/config"));
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "name": "PF2", "unique_id": "bench_pf2", "state_topic": "site/a/bench/pf2",
        "availability_topic": "site/a/bench/availability",
        "device_class": "power_factor", "state_class": "measurement",
        "device": {"identifiers": ["powerclamp_bench"], "name": "bench", "model": "Model X", "sw_version": "9.8.7"},
        "o": {"name": "powerclamp", "sw_version": "9.8.7", "support_url": "https://x.test/issues"}
    })")
                                     .object();
    QCOMPARE(QJsonDocument::fromJson(message->payload).object(), expected);
}

void TestPublishMessages::noDiscoveryWithoutUnitOrPlainKey_data() {
    QTest::addColumn<Reading>("reading");
    // No item of the meter begins with a digit: one from a table of another meter's names.
    Reading digitFirst = meterReading({"U1", "  12", "V"});
    digitFirst.item = QStringLiteral("1U");
    QTest::newRow("overload") << meterReading({"U1", " 999.9", "OL."});
    QTest::newRow("unknown unit") << meterReading({"U1", "  12", "?30"});
    QTest::newRow("unknown item") << meterReading({"?60", "  12", "V"});
    QTest::newRow("item beginning with a digit") << digitFirst;
}

void TestPublishMessages::noDiscoveryWithoutUnitOrPlainKey() {
    QFETCH(Reading, reading);
    const MeterTopics topics = meterTopics(QStringLiteral("powerclamp"), QStringLiteral("bench"));
    const std::vector<PublishedReading> published = ::publishedReadings({reading});
    QCOMPARE(published.size(), size_t(1));
    QVERIFY(!discoveryMessage(QStringLiteral("homeassistant"), QStringLiteral("bench"), topics, DeviceInfo{},
                              published.front()));
}

void TestPublishMessages::itemPayloads_data() {
    QTest::addColumn<Reading>("reading");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("volts") << meterReading({"U1", " 230.1", "V"}) << QByteArray("230.1");
    QTest::newRow("milliamperes") << meterReading({"I1", "   512", "mA"}) << QByteArray("0.512");
    QTest::newRow("power factor") << meterReading({"PF1", "-0.98", " "}) << QByteArray("-0.98");
    QTest::newRow("overload") << meterReading({"U1", " 999.9", "OL."}) << QByteArray("None");
    QTest::newRow("no number") << meterReading({"P1", " ----", "W"}) << QByteArray("None");
}

void TestPublishMessages::itemPayloads() {
    QFETCH(Reading, reading);
    QFETCH(QByteArray, payload);
    QCOMPARE(itemPayload(::publishedReadings({reading}).at(0)), payload);
}

QTEST_GUILESS_MAIN(TestPublishMessages)
#include "tst_publish_messages.moc"
