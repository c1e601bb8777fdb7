// The MQTT output against Debian's mosquitto on loopback, watched by a real subscriber: Home
// Assistant's configs field by field, state messages, availability through link loss, a clean
// stop and a killed process, a broker outage, TLS and credentials.
#include "support/BrokerFixture.h"
#include "support/MeterTexts.h"

#include "Version.h"
#include "publish/ReadingsPublisher.h"
#include "publish/StateMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <numeric>

namespace {

// The run's spans are not what these tests look at: the wall clock serves as its clock.
qint64 wallClock() {
    // Milliseconds since the epoch; each RunReadings below takes this function as its clock.
    return QDateTime::currentMSecsSinceEpoch();
}

// Every test's first answer carries this timestamp, and later answers add 1.5 s steps or whole
// seconds to it. The 3600-second offset from UTC is why the first state message's time ends in
// +01:00 in stateMessagesInOrderAtQos1.
const QDateTime FirstAnswer(QDate(2026, 12, 10), QTime(14, 3, 7, 250), Qt::OffsetFromUTC, 3600);

// Settings for a plain-TCP broker on loopback at the given port, with every other MQTT field at
// its default. The tests rely on those defaults to put discovery under homeassistant and state and
// availability under powerclamp; callers change single fields afterwards through the optional.
PublishSettings settingsFor(uint16_t port, const QString &meterName) {
    PublishSettings settings;
    settings.meterName = meterName;
    // mqtt must hold a value before the host and port can be set through it.
    settings.mqtt = MqttSettings{};
    settings.mqtt->host = QStringLiteral("127.0.0.1");
    settings.mqtt->port = port;
    return settings;
}

// A payload that is not a JSON object gives an empty object, so a field check then fails on a
// missing value instead of crashing.
QJsonObject jsonObject(const QByteArray &payload) {
    return QJsonDocument::fromJson(payload).object();
}

// Everything the publisher tells its user, for the checks on notices.
struct Notices {
    // Appends each notice text to texts in the order it is emitted.
    explicit Notices(ReadingsPublisher &publisher) {
        QObject::connect(&publisher, &ReadingsPublisher::notice,
                         [this](const QString &text) { texts << text; });
    }
    bool waitFor(const QString &part, int timeoutMs = 10000) {
        // The texts are joined, so part may match inside any one notice. Events keep being
        // processed while polling, until timeoutMs runs out.
        return QTest::qWaitFor([&] { return texts.join(u'\n').contains(part); }, timeoutMs);
    }
    // Until the publisher has reached the broker `count` times in all.
    bool waitForConnections(int count, int timeoutMs = 20000) {
        // Each successful connection gives one notice ending in ": connected", so a reconnect
        // after an outage makes the count 2.
        return QTest::qWaitFor(
            [&] { return texts.filter(QRegularExpression(": connected$")).size() >= count; }, timeoutMs);
    }
    QStringList texts;
};

// The spy exists before finish() is called, so a finished signal emitted at once inside finish()
// is still caught. Returns false if none comes within 10 s.
bool finishAndWait(ReadingsPublisher &publisher) {
    QSignalSpy finished(&publisher, &ReadingsPublisher::finished);
    publisher.finish();
    return finished.wait(10000);
}

// The U1 values of the state messages received, which the outage test numbers its answers by.
std::vector<int> answerNumbers(const std::vector<ReceivedMessage> &messages) {
    // A payload without a whole-number u1 gives -1. That is how the first message in the ordered
    // tests, whose u1 is 230.1, stands apart from the numbered answers.
    std::vector<int> numbers;
    for (const ReceivedMessage &message : messages)
        numbers.push_back(jsonObject(message.payload).value(QStringLiteral("u1")).toInt(-1));
    return numbers;
}

} // namespace

// Each slot is one test, and each uses its own meter name. Retained topics left by one test
// therefore never match another test's checks on the shared broker. The tests that need
// persistence, TLS or a password start a broker of their own.
class TestPublishBroker : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void discoveryConfigs_data();
    void discoveryConfigs();
    void discoveryOncePerItemBeforeItsFirstValue();
    void sensorsReadPlainNumbersOfTheirOwn();
    void birthMessageBringsEveryConfigAgain();
    void topicPrefixesAndDiscoveryOff();
    void stateMessagesInOrderAtQos1();
    void availabilityThroughLinkLossAndCleanStop();
    void willWhenTheProcessIsKilled();
    void brokerOutageLosesNothing_data();
    void brokerOutageLosesNothing();
    void connectionCutWithMessagesInFlight();
    void tlsVerifiesTheBroker_data();
    void tlsVerifiesTheBroker();
    void credentials_data();
    void credentials();

private:
    // Started once in initTestCase and shared by every test that does not start its own.
    MosquittoBroker broker;
};

void TestPublishBroker::initTestCase() {
    // An empty string means the broker is running; otherwise the text says why, and every test
    // relying on it would fail.
    const QString error = broker.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestPublishBroker::discoveryConfigs_data() {
    // Each row is one item as the meter shows it (value text with its leading spaces, and unit),
    // with what its config and state should carry after scaling to base units. For example, 512 mA
    // gives 0.512 A, 1.200 KW gives 1200 W, 12.34 KWh gives 12340 Wh and 1.5 kΩ gives 1500 Ω.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("unitOfMeasurement"); // empty: none
    QTest::addColumn<QString>("deviceClass");       // empty: none
    QTest::addColumn<QString>("stateClass");
    QTest::addColumn<double>("stateValue");
    QTest::newRow("voltage") << "U1"
                             << " 230.1"
                             << "V"
                             << "V"
                             << "voltage"
                             << "measurement" << 230.1;
    QTest::newRow("current in mA") << "I1"
                                   << "   512"
                                   << "mA"
                                   << "A"
                                   << "current"
                                   << "measurement" << 0.512;
    QTest::newRow("power in kW") << "P"
                                 << " 1.200"
                                 << "KW"
                                 << "W"
                                 << "power"
                                 << "measurement" << 1200.0;
    // A blank unit must leave out unit_of_measurement entirely.
    QTest::newRow("power factor") << "PF1"
                                  << "0.98"
                                  << " "
                                  << ""
                                  << "power_factor"
                                  << "measurement" << 0.98;
    QTest::newRow("energy in kWh") << "W"
                                   << " 12.34"
                                   << "KWh"
                                   << "Wh"
                                   << "energy"
                                   << "total_increasing" << 12340.0;
    // Resistance keeps its unit but gets no device_class.
    QTest::newRow("resistance") << "R1"
                                << " 1.5"
                                << "k\u03A9"
                                << "\u03A9"
                                << ""
                                << "measurement" << 1500.0;
}

void TestPublishBroker::discoveryConfigs() {
    QFETCH(QString, item);
    QFETCH(QString, value);
    QFETCH(QString, unit);
    QFETCH(QString, unitOfMeasurement);
    QFETCH(QString, deviceClass);
    QFETCH(QString, stateClass);
    QFETCH(double, stateValue);
    // The key is the item in lower case, so U1 gives u1. The meter name config_u1 keeps each row's
    // retained config apart on the shared broker.
    const QString key = item.toLower();
    const QString name = QStringLiteral("config_") + key;
    const QString configTopic = QStringLiteral("homeassistant/sensor/%1/%2/config").arg(name, key);
    const QString stateTopic = QStringLiteral("powerclamp/%1/%2").arg(name, key);
    // Subscribing and waiting for the subscription before the publisher starts means no message is
    // missed.
    MqttSubscriber subscriber(broker.port(), {configTopic, stateTopic});
    QVERIFY(subscriber.waitSubscribed());
    RunReadings run(wallClock);
    ReadingsPublisher publisher(settingsFor(broker.port(), name), run);
    QString error;
    QVERIFY(publisher.start(&error));
    // There is no wait for the connection here, so the answer may arrive while the publisher is
    // still connecting. Delivery then depends on the publisher holding the messages until it has
    // connected.
    run.takeAnswer(FirstAnswer, meterReadings({{item, value, unit}}));
    QVERIFY(subscriber.waitForCount(stateTopic, 1));
    QVERIFY(subscriber.waitForCount(configTopic, 1));

    const QJsonObject config = jsonObject(subscriber.messagesOn(configTopic).at(0).payload);
    // The exact set of keys is compared. keys() comes back sorted, hence the sort below, and any
    // extra field fails the comparison.
    QStringList expectedFields = {"name",   "unique_id", "state_topic", "availability_topic", "state_class",
                                  "device", "o"};
    if (!unitOfMeasurement.isEmpty())
        expectedFields << "unit_of_measurement";
    if (!deviceClass.isEmpty())
        expectedFields << "device_class";
    expectedFields.sort();
    QCOMPARE(config.keys(), expectedFields);
    QCOMPARE(config.value("name").toString(), item);
    QCOMPARE(config.value("unique_id").toString(), name + u'_' + key);
    QCOMPARE(config.value("state_topic").toString(), stateTopic);
    QCOMPARE(config.value("availability_topic").toString(),
             QStringLiteral("powerclamp/%1/availability").arg(name));
    // Where the column is empty the field must be absent. toString() of a missing value gives an
    // empty string, which is what matches.
    QCOMPARE(config.value("unit_of_measurement").toString(), unitOfMeasurement);
    QCOMPARE(config.value("device_class").toString(), deviceClass);
    QCOMPARE(config.value("state_class").toString(), stateClass);
    const QJsonObject device = config.value("device").toObject();
    // The device identifier is powerclamp_ followed by the meter name, e.g. powerclamp_config_u1.
    QCOMPARE(device.value("identifiers").toArray(), QJsonArray{QStringLiteral("powerclamp_") + name});
    QCOMPARE(device.value("name").toString(), name);
    QCOMPARE(device.value("model").toString(), QStringLiteral("Large Caliber Power Clamp"));
    QCOMPARE(device.value("sw_version").toString(), QStringLiteral(POWERCLAMP_VERSION));
    const QJsonObject origin = config.value("o").toObject();
    QCOMPARE(origin.value("name").toString(), QStringLiteral("powerclamp"));
    QCOMPARE(origin.value("sw_version").toString(), QStringLiteral(POWERCLAMP_VERSION));
    // Only the scheme of the support link is checked.
    QVERIFY(origin.value("support_url").toString().startsWith(QLatin1String("https://")));

    // The sensor's own topic holds the number alone.
    const QByteArray state = subscriber.messagesOn(stateTopic).at(0).payload;
    // The pattern needs digits on both sides of any point and allows no unit, exponent or JSON. So
    // "230.1" passes, while ".5", "1." and "230.1 V" fail.
    QVERIFY2(QRegularExpression(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"))
                 .match(QString::fromUtf8(state))
                 .hasMatch(),
             state.constData());
    // Parsing "0.512" gives the same double as the literal 0.512, so an exact comparison holds for
    // each row.
    QCOMPARE(state.toDouble(), stateValue);

    // A new client connecting afterwards must get the config as a retained message, byte for byte
    // the same as the live one.
    const std::optional<ReceivedMessage> retained = retainedMessage(broker.port(), configTopic);
    QVERIFY2(retained, "the config is not retained");
    QCOMPARE(retained->payload, subscriber.messagesOn(configTopic).at(0).payload);
    QVERIFY(finishAndWait(publisher));
}

void TestPublishBroker::discoveryOncePerItemBeforeItsFirstValue() {
    const QString name = QStringLiteral("once");
    MqttSubscriber subscriber(broker.port(),
                              {QStringLiteral("custom/ha/#"), QStringLiteral("powerclamp/once/state")});
    QVERIFY(subscriber.waitSubscribed());
    PublishSettings settings = settingsFor(broker.port(), name);
    // A discovery prefix of two levels moves every config under custom/ha.
    settings.mqtt->discoveryPrefix = QStringLiteral("custom/ha");
    RunReadings run(wallClock);
    ReadingsPublisher publisher(settings, run);
    Notices notices(publisher);
    QString error;
    QVERIFY(publisher.start(&error));
    // Here the connection comes first, so all three answers go out on a live connection.
    QVERIFY(notices.waitForConnections(1));
    // U1 first shows an overload, whose unit says nothing; TIME is no sensor.
    run.takeAnswer(
        FirstAnswer,
        meterReadings({{"U1", " 999.9", "OL."}, {"I1", " 1.000", "A"}, {"TIME", "12:34", "mins"}}));
    run.takeAnswer(FirstAnswer.addMSecs(1500), meterReadings({{"U1", " 230.0", "V"}, {"I1", " 1.001", "A"}}));
    run.takeAnswer(FirstAnswer.addMSecs(3000),
                   meterReadings({{"U1", " 230.1", "V"}, {"I1", " 1.002", "A"}, {"P1", " 0.230", "KW"}}));
    // Three state messages mean all three answers were handled; the configs are judged from the
    // arrival order gathered below.
    QVERIFY(subscriber.waitForCount(QStringLiteral("powerclamp/once/state"), 3));

    // Expected trace: answer one has an overloaded U1, so only i1 gets its config before the
    // state, and TIME gets none. Answer two gives U1 its first number and brings the u1 config.
    // Answer three adds P1 and the p1 config, and no earlier item is configured again.
    QStringList order; // "state" or the config's key, as they arrived
    std::vector<QJsonObject> devices;
    for (const ReceivedMessage &message : subscriber.messages()) {
        if (message.topic.endsWith(QLatin1String("/state"))) {
            order << QStringLiteral("state");
            continue;
        }
        QVERIFY2(message.topic.startsWith(QLatin1String("custom/ha/sensor/once/")),
                 qPrintable(message.topic));
        // custom/ha/sensor/once/i1/config splits on '/' into custom, ha, sensor, once, i1 and
        // config, so section 4 is the key.
        order << message.topic.section(u'/', 4, 4);
        devices.push_back(jsonObject(message.payload).value("device").toObject());
    }
    // Each item's config once, ahead of the first state message that has a value for it.
    QCOMPARE(order, (QStringList{"i1", "state", "u1", "state", "p1", "state"}));
    // Every config must describe the same device object.
    for (const QJsonObject &device : devices)
        QCOMPARE(device, devices.front());
    QVERIFY(finishAndWait(publisher));
}

// A run as Home Assistant sees it: for every state message, each sensor discovered so far finds on
// its own topic a plain number, or None where the item shows an overload or no number; no config
// leaves anything to a template.
void TestPublishBroker::sensorsReadPlainNumbersOfTheirOwn() {
    const QString name = QStringLiteral("plain");
    MqttSubscriber subscriber(broker.port(), {QStringLiteral("homeassistant/sensor/plain/#"),
                                              QStringLiteral("powerclamp/plain/#")});
    QVERIFY(subscriber.waitSubscribed());
    RunReadings run(wallClock);
    ReadingsPublisher publisher(settingsFor(broker.port(), name), run);
    Notices notices(publisher);
    QString error;
    QVERIFY(publisher.start(&error));
    QVERIFY(notices.waitForConnections(1));
    // Four answers covering the kinds a run meets: phase voltages and current, power values with a
    // blank unit for PF1, an overload (OL.) and a dashed value, and kilo units next to a frequency
    // and TIME, which is not a sensor.
    const std::vector<std::vector<Reading>> answers = {
        meterReadings(
            {{"U1", " 230.1", "V"}, {"U2", " 231.0", "V"}, {"U3", " 229.4", "V"}, {"I", " 4.012", "A"}}),
        meterReadings(
            {{"P1", " 921.5", "W"}, {"Q1", " 300.2", "var"}, {"S1", " 969.1", "VA"}, {"PF1", "0.951", " "}}),
        meterReadings(
            {{"U1", " 999.9", "OL."}, {"U2", " 231.2", "V"}, {"U3", " ----", "V"}, {"I", " 4.100", "A"}}),
        meterReadings({{"P", " 2.760", "KW"},
                       {"W", " 12.50", "KWh"},
                       {"F_U1", " 50.01", "Hz"},
                       {"TIME", "12:34", "mins"}}),
    };
    for (size_t index = 0; index < answers.size(); ++index)
        run.takeAnswer(FirstAnswer.addMSecs(qint64(index) * 1500), answers[index]);
    // Waiting for f_u1 as well, which only the last answer carries, makes sure that answer's
    // per-item messages are in before the tally.
    QVERIFY(subscriber.waitForCount(QStringLiteral("powerclamp/plain/state"), answers.size()));
    QVERIFY(subscriber.waitForCount(QStringLiteral("powerclamp/plain/f_u1"), 1));

    // The payload each item's topic held after each state message.
    QMap<QString, QString> configTopics; // sensor's state topic → config topic
    // The last payload seen on each sensor topic, in arrival order.
    QMap<QString, QByteArray> latest;
    int states = 0;
    const QRegularExpression plainNumber(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    for (const ReceivedMessage &message : subscriber.messages()) {
        if (message.topic.endsWith(QLatin1String("/config"))) {
            // A config that mentions a template or holds "{{" would leave the value to Home
            // Assistant to extract, which this test rules out.
            QVERIFY2(!message.payload.contains("{{") && !message.payload.contains("template"),
                     message.payload.constData());
            // Keyed by the sensor's state topic, so its keys can be compared with the topics that
            // received values.
            configTopics.insert(jsonObject(message.payload).value("state_topic").toString(), message.topic);
        } else if (message.topic == QLatin1String("powerclamp/plain/state")) {
            ++states;
        } else if (message.topic != QLatin1String("powerclamp/plain/availability")) {
            const QString payload = QString::fromUtf8(message.payload);
            QVERIFY2(payload == QLatin1String("None") || plainNumber.match(payload).hasMatch(),
                     qPrintable(message.topic + u' ' + payload));
            latest.insert(message.topic, message.payload);
        }
    }
    QCOMPARE(states, int(answers.size()));
    // Each discovered sensor's topic got its item's values, the last one the answer's.
    QCOMPARE(configTopics.keys(), latest.keys());
    // Trace: u1 ends at None from the OL. overload in answer three, and u3 ends at None from
    // "----". u2 stays at 231.2 and p1 at 921.5 through later answers that lack them, so an absent
    // item gets no None. p turns 2.760 KW into 2760 and w turns 12.50 KWh into 12500. Decimals are
    // kept as shown, as in 4.100.
    const QMap<QString, QByteArray> expected{
        {"powerclamp/plain/u1", "None"},  {"powerclamp/plain/u2", "231.2"},  {"powerclamp/plain/u3", "None"},
        {"powerclamp/plain/i", "4.100"},  {"powerclamp/plain/p1", "921.5"},  {"powerclamp/plain/q1", "300.2"},
        {"powerclamp/plain/s1", "969.1"}, {"powerclamp/plain/pf1", "0.951"}, {"powerclamp/plain/p", "2760"},
        {"powerclamp/plain/w", "12500"},  {"powerclamp/plain/f_u1", "50.01"}};
    QCOMPARE(latest, expected);
    QVERIFY(finishAndWait(publisher));
}

// Home Assistant restarted on a broker that lost its retained configs: its birth message brings
// every config again, and availability with them.
void TestPublishBroker::birthMessageBringsEveryConfigAgain() {
    const QString name = QStringLiteral("birth");
    MqttSubscriber subscriber(broker.port(), {QStringLiteral("homeassistant/sensor/birth/#"),
                                              QStringLiteral("powerclamp/birth/availability")});
    QVERIFY(subscriber.waitSubscribed());
    RunReadings run(wallClock);
    ReadingsPublisher publisher(settingsFor(broker.port(), name), run);
    Notices notices(publisher);
    QString error;
    QVERIFY(publisher.start(&error));
    QVERIFY(notices.waitForConnections(1));
    run.takeAnswer(FirstAnswer,
                   meterReadings({{"U1", " 230.1", "V"}, {"I1", " 1.000", "A"}, {"PF1", "0.98", " "}}));
    // Counts config messages per key. In homeassistant/sensor/birth/u1/config, section 3 is u1.
    const auto configsOf = [&subscriber] {
        QMap<QString, int> counts;
        for (const ReceivedMessage &message : subscriber.messages())
            if (message.topic.endsWith(QLatin1String("/config")))
                ++counts[message.topic.section(u'/', 3, 3)];
        return counts;
    };
    // One config each for u1, i1 and pf1 after the first answer.
    QVERIFY(QTest::qWaitFor([&] { return configsOf().size() == 3; }, 5000));
    // The count taken before the birth message, so the later wait looks for exactly one more
    // availability message.
    const size_t availabilityBefore =
        subscriber.messagesOn(QStringLiteral("powerclamp/birth/availability")).size();

    // Anything but "online" there asks for nothing.
    QVERIFY(publishMessage(broker.port(), QStringLiteral("homeassistant/status"), "offline"));
    // A fixed wait, since nothing is expected; a reply arriving later than this would go unseen.
    QTest::qWait(500);
    QCOMPARE(configsOf(), (QMap<QString, int>{{"u1", 1}, {"i1", 1}, {"pf1", 1}}));

    // "online" on homeassistant/status must bring every config once more, raising each count to 2.
    QVERIFY(publishMessage(broker.port(), QStringLiteral("homeassistant/status"), "online"));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return configsOf() == QMap<QString, int>{{"u1", 2}, {"i1", 2}, {"pf1", 2}};
        },
        5000));
    QVERIFY(subscriber.waitForCount(QStringLiteral("powerclamp/birth/availability"), availabilityBefore + 1));
    QCOMPARE(subscriber.messagesOn(QStringLiteral("powerclamp/birth/availability")).back().payload,
             QByteArray("online"));
    QVERIFY(finishAndWait(publisher));
}

void TestPublishBroker::topicPrefixesAndDiscoveryOff() {
    // "#" also receives whatever earlier tests left retained on the shared broker, so the check
    // below only looks at bench-2 topics.
    MqttSubscriber subscriber(broker.port(), {QStringLiteral("#")});
    QVERIFY(subscriber.waitSubscribed());
    PublishSettings settings = settingsFor(broker.port(), QStringLiteral("bench-2"));
    settings.mqtt->topicPrefix = QStringLiteral("site/floor1");
    // An empty discovery prefix turns discovery off.
    settings.mqtt->discoveryPrefix.clear();
    RunReadings run(wallClock);
    ReadingsPublisher publisher(settings, run);
    QString error;
    QVERIFY(publisher.start(&error));
    run.takeAnswer(FirstAnswer, meterReadings({{"U1", " 230.1", "V"}}));
    // The topic prefix takes the place of powerclamp and may itself span several levels.
    QVERIFY(subscriber.waitForCount(QStringLiteral("site/floor1/bench-2/state"), 1));
    QVERIFY(subscriber.waitForCount(QStringLiteral("site/floor1/bench-2/availability"), 1));
    QVERIFY(finishAndWait(publisher));
    // Under no prefix may a config for bench-2 appear.
    for (const ReceivedMessage &message : subscriber.messages())
        QVERIFY2(!message.topic.contains(QLatin1String("/bench-2/")) ||
                     !message.topic.endsWith(QLatin1String("/config")),
                 qPrintable(message.topic));
}

void TestPublishBroker::stateMessagesInOrderAtQos1() {
    const QString topic = QStringLiteral("powerclamp/order/state");
    MqttSubscriber subscriber(broker.port(), {topic});
    QVERIFY(subscriber.waitSubscribed());
    RunReadings run(wallClock);
    ReadingsPublisher publisher(settingsFor(broker.port(), QStringLiteral("order")), run);
    QString error;
    QVERIFY(publisher.start(&error));
    // The first answer mixes the cases a state message must handle. These are milliamps,
    // kilowatts, a blank unit, an overload and TIME.
    run.takeAnswer(FirstAnswer, meterReadings({{"U1", " 230.1", "V"},
                                               {"I1", "   500", "mA"},
                                               {"P", " 1.200", "KW"},
                                               {"PF1", "0.98", " "},
                                               {"U2", " 999.9", "OL."},
                                               {"TIME", "12:34", "mins"}}));
    // 50 answers in all: the one above and 49 numbered ones with U1 equal to 1 through 49.
    constexpr int Answers = 50;
    for (int number = 1; number < Answers; ++number)
        run.takeAnswer(FirstAnswer.addSecs(number), meterReadings({{"U1", QString::number(number), "V"}}));
    QVERIFY(subscriber.waitForCount(topic, Answers));
    const std::vector<ReceivedMessage> messages = subscriber.messagesOn(topic);
    // Trace: time is FirstAnswer with its milliseconds and +01:00 offset. 500 mA becomes 0.500
    // with three decimals kept, and 1.200 KW becomes 1200. The overloaded U2 becomes null, TIME is
    // left out, and the keys follow the meter's order.
    QCOMPARE(messages.front().payload, QByteArray(R"({"time":"2026-12-10T14:03:07.250+01:00","u1":230.1,)"
                                                  R"("i1":0.500,"p":1200,"pf1":0.98,"u2":null})"));
    // Expected 0..49, with the first element set to -1 by answerNumbers.
    std::vector<int> expected(Answers);
    std::iota(expected.begin(), expected.end(), 0);
    expected.front() = -1; // 230.1 is not one of the numbered answers
    QCOMPARE(answerNumbers(messages), expected);
    for (const ReceivedMessage &message : messages) {
        // Each state message goes at QoS 1 and is never retained.
        QCOMPARE(message.qos, 1);
        QVERIFY(!message.retained);
    }
    QVERIFY(finishAndWait(publisher));
}

void TestPublishBroker::availabilityThroughLinkLossAndCleanStop() {
    const QString topic = QStringLiteral("powerclamp/avail/availability");
    MqttSubscriber subscriber(broker.port(), {topic});
    QVERIFY(subscriber.waitSubscribed());
    RunReadings run(wallClock);
    ReadingsPublisher publisher(settingsFor(broker.port(), QStringLiteral("avail")), run);
    Notices notices(publisher);
    QString error;
    QVERIFY(publisher.start(&error));
    // The expected sequence, traced: offline once connected while the meter has not yet answered,
    // online on the first answer, offline on link loss, online when answers resume, and offline on
    // a clean stop.
    QVERIFY(notices.waitFor(QStringLiteral("connected")));
    run.takeAnswer(FirstAnswer, meterReadings({{"U1", " 230.1", "V"}}));
    // Offline from the connection, then online from the first answer.
    QVERIFY(subscriber.waitForCount(topic, 2));
    // Losing the link to the meter must publish offline even though the broker connection stays
    // up.
    run.takeLinkLost(FirstAnswer.addMSecs(1500));
    QVERIFY(subscriber.waitForCount(topic, 3));
    run.takeAnswer(FirstAnswer.addMSecs(3000), meterReadings({{"U1", " 230.1", "V"}})); // answering again
    QVERIFY(subscriber.waitForCount(topic, 4));
    // value_or yields an empty payload when nothing is retained, so the comparison fails instead
    // of throwing.
    QCOMPARE(retainedMessage(broker.port(), topic).value_or(ReceivedMessage{}).payload, QByteArray("online"));
    QVERIFY(finishAndWait(publisher));
    // A clean stop publishes offline as its last message.
    QVERIFY(subscriber.waitForCount(topic, 5));

    QStringList payloads;
    for (const ReceivedMessage &message : subscriber.messagesOn(topic))
        payloads << QString::fromUtf8(message.payload);
    // Before the meter answers, the program runs but the meter is not available.
    QCOMPARE(payloads, (QStringList{"offline", "online", "offline", "online", "offline"}));
    QCOMPARE(retainedMessage(broker.port(), topic).value_or(ReceivedMessage{}).payload,
             QByteArray("offline"));
}

void TestPublishBroker::willWhenTheProcessIsKilled() {
    const QString topic = QStringLiteral("powerclamp/killed/availability");
    MqttSubscriber subscriber(broker.port(), {topic, QStringLiteral("powerclamp/killed/state")});
    QVERIFY(subscriber.waitSubscribed());
    QProcess driver;
    // The driver's stderr goes straight to the test's, keeping failures visible.
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QStringLiteral(PUBLISH_DRIVER_PATH),
                 {QStringLiteral("--mqtt"), QStringLiteral("127.0.0.1:%1").arg(broker.port()),
                  QStringLiteral("--name"), QStringLiteral("killed")});
    QVERIFY(driver.waitForStarted());
    // One answer for the driver read from its stdin, which must produce a state message.
    driver.write("answer 230.1\n");
    QVERIFY(subscriber.waitForCount(QStringLiteral("powerclamp/killed/state"), 1));
    // The callback ignores its argument and reads the availability topic directly, until its
    // latest payload is online.
    QVERIFY(subscriber.waitFor([&](const std::vector<ReceivedMessage> &) {
        const std::vector<ReceivedMessage> availability = subscriber.messagesOn(topic);
        return !availability.empty() && availability.back().payload == "online";
    }));

    ::kill(pid_t(driver.processId()), SIGKILL);
    // SIGKILL leaves the driver no chance to publish offline itself, and CrashExit confirms it
    // died from the signal.
    QVERIFY(driver.waitForFinished());
    QCOMPARE(driver.exitStatus(), QProcess::CrashExit);
    // Offline can only come from the will the broker sends once it sees the connection die. back()
    // is safe because online arrived before.
    QVERIFY2(subscriber.waitFor([&](const std::vector<ReceivedMessage> &) {
        return subscriber.messagesOn(topic).back().payload == "offline";
    }),
             "no will after the kill");
    // The will is retained, so a later subscriber also sees offline.
    QCOMPARE(retainedMessage(broker.port(), topic).value_or(ReceivedMessage{}).payload,
             QByteArray("offline"));
}

void TestPublishBroker::brokerOutageLosesNothing_data() {
    // Row one: 40 before, 60 during and 10 after fit the 3600-slot queue, so all 110 must arrive.
    // Row two starts with the broker away. Row three holds 40 during in a queue of 15, so the
    // oldest 25 are dropped. Its 10 earlier answers are waited for first so none of them are still
    // queued.
    QTest::addColumn<int>("before");   // answers before the broker stops
    QTest::addColumn<int>("during");   // answers while it is away
    QTest::addColumn<int>("after");    // answers after it is back
    QTest::addColumn<int>("capacity"); // of the publisher's queue
    QTest::addColumn<bool>("settled"); // all answers before the stop were received
    QTest::newRow("broker stops mid-stream") << 40 << 60 << 10 << 3600 << false;
    QTest::newRow("broker away from the start") << 0 << 30 << 10 << 3600 << false;
    QTest::newRow("queue overflows, oldest dropped") << 10 << 40 << 5 << 15 << true;
}

void TestPublishBroker::brokerOutageLosesNothing() {
    QFETCH(int, before);
    QFETCH(int, during);
    QFETCH(int, after);
    QFETCH(int, capacity);
    QFETCH(bool, settled);
    MosquittoBroker outageBroker({true, false, {}, {}});
    QString error = outageBroker.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString topic = QStringLiteral("powerclamp/outage/state");
    // A persistent session: the broker keeps what arrives for the subscriber while it reconnects.
    MqttSubscriber subscriber(
        outageBroker.port(), {topic},
        {QStringLiteral("outage-%1").arg(QTest::currentDataTag()).left(23), true, {}, {}});
    QVERIFY(subscriber.waitSubscribed());
    // The broker is stopped before the publisher starts, so the first connection only comes after
    // the restart.
    if (before == 0)
        outageBroker.stop();

    PublishSettings settings = settingsFor(outageBroker.port(), QStringLiteral("outage"));
    settings.mqtt->queueCapacity = size_t(capacity);
    RunReadings run(wallClock);
    ReadingsPublisher publisher(settings, run);
    Notices notices(publisher);
    QVERIFY(publisher.start(&error));
    int number = 0;
    // U1 carries the answer's sequence number. The 10 ms wait lets the publisher's event loop run
    // between answers.
    const auto answer = [&] {
        run.takeAnswer(FirstAnswer.addSecs(number), meterReadings({{"U1", QString::number(number), "V"}}));
        ++number;
        QTest::qWait(10);
    };
    if (before > 0) {
        QVERIFY(notices.waitForConnections(1));
        for (int count = 0; count < before; ++count)
            answer();
        if (settled)
            QVERIFY(subscriber.waitForCount(topic, size_t(before)));
        outageBroker.stop();
    }
    for (int count = 0; count < during; ++count)
        answer();
    // The broker is started again with the same object, and the publisher must reconnect on its
    // own.
    error = outageBroker.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Back on the broker before the last answers, so none of them counts against the queue.
    QVERIFY2(notices.waitForConnections(before > 0 ? 2 : 1), qPrintable(notices.texts.join(u'\n')));
    for (int count = 0; count < after; ++count)
        answer();

    // The number of the last answer sent; its arrival ends the wait.
    const int last = number - 1;
    QVERIFY2(subscriber.waitFor(
                 [last](const std::vector<ReceivedMessage> &messages) {
                     const std::vector<int> numbers = answerNumbers(messages);
                     return std::find(numbers.begin(), numbers.end(), last) != numbers.end();
                 },
                 30000),
             qPrintable(notices.texts.join(u'\n')));
    // QoS 1 may deliver a message twice; each must come, in the order sent.
    std::vector<int> firstArrivals;
    // Only the first arrival of each number is kept, so a QoS 1 duplicate does not upset the order
    // check.
    for (const int received : answerNumbers(subscriber.messages()))
        if (std::find(firstArrivals.begin(), firstArrivals.end(), received) == firstArrivals.end())
            firstArrivals.push_back(received);
    std::vector<int> expected;
    // Trace for row three: kept is 15, so expected is 0..9, then every number from 10+40-15 = 35
    // on. That gives 35..49 from the outage and 50..54 after it, 30 in all. In row one kept is 60
    // and nothing is skipped.
    const int kept = std::min(during, capacity);
    for (int sent = 0; sent < number; ++sent)
        if (sent < before || sent >= before + during - kept)
            expected.push_back(sent);
    QCOMPARE(firstArrivals, expected);
    // Only row three overflows; its notice must report 40-15 = 25 dropped.
    if (during > capacity)
        QVERIFY2(notices.waitFor(QStringLiteral("%1 state messages were dropped").arg(during - capacity)),
                 qPrintable(notices.texts.join(u'\n')));
    QVERIFY(finishAndWait(publisher));
}

void TestPublishBroker::connectionCutWithMessagesInFlight() {
    const QString topic = QStringLiteral("powerclamp/cut/state");
    MqttSubscriber subscriber(broker.port(), {topic});
    QVERIFY(subscriber.waitSubscribed());
    // The publisher connects through the link while the subscriber connects straight to the
    // broker, so only the publisher's connection is cut.
    FaultyLink link(broker.port());
    RunReadings run(wallClock);
    ReadingsPublisher publisher(settingsFor(link.port(), QStringLiteral("cut")), run);
    Notices notices(publisher);
    QString error;
    QVERIFY(publisher.start(&error));
    QVERIFY(notices.waitForConnections(1));
    int number = 0;
    const auto answers = [&](int count) {
        for (int sent = 0; sent < count; ++sent, ++number)
            run.takeAnswer(FirstAnswer.addSecs(number),
                           meterReadings({{"U1", QString::number(number), "V"}}));
    };
    answers(10);
    QVERIFY(subscriber.waitForCount(topic, 10));
    // Sent, never acknowledged, never arrived: only sending them again saves them.
    link.loseClientBytes(true);
    // Answers 10..19 leave the publisher but never reach the broker.
    answers(10);
    // Time for those bytes to be written and lost before the cut.
    QTest::qWait(300);
    link.cutEveryConnection();
    // Losses stop before the reconnect, so the new connection works normally.
    link.loseClientBytes(false);
    QVERIFY(notices.waitForConnections(2));
    answers(5);
    // 25 messages, 0..24 in order: 10..19 must be sent again on the new connection, ahead of
    // 20..24.
    QVERIFY2(subscriber.waitForCount(topic, 25), qPrintable(notices.texts.join(u'\n')));
    std::vector<int> expected(25);
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(answerNumbers(subscriber.messagesOn(topic)), expected);
    QVERIFY(finishAndWait(publisher));
}

void TestPublishBroker::tlsVerifiesTheBroker_data() {
    QTest::addColumn<bool>("rightCa");
    QTest::newRow("the CA that signed the broker") << true;
    QTest::newRow("another CA") << false;
}

void TestPublishBroker::tlsVerifiesTheBroker() {
    QFETCH(bool, rightCa);
    // This broker has a plain listener at port() and a TLS one at tlsPort().
    MosquittoBroker tlsBroker({false, true, {}, {}});
    const QString error = tlsBroker.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString topic = QStringLiteral("powerclamp/tls/state");
    MqttSubscriber subscriber(tlsBroker.port(), {topic}); // on the plain listener
    QVERIFY(subscriber.waitSubscribed());
    PublishSettings settings = settingsFor(tlsBroker.tlsPort(), QStringLiteral("tls"));
    // Either the CA that signed the broker's certificate or an unrelated one.
    settings.mqtt->caFile = rightCa ? tlsBroker.caFile() : tlsBroker.otherCaFile();
    RunReadings run(wallClock);
    ReadingsPublisher publisher(settings, run);
    Notices notices(publisher);
    QString startError;
    QVERIFY(publisher.start(&startError));
    // Taken before any connection; with the right CA it must still reach the subscriber.
    run.takeAnswer(FirstAnswer, meterReadings({{"U1", " 230.1", "V"}}));
    if (rightCa) {
        // The broker's log is added to the failure message.
        QVERIFY2(subscriber.waitForCount(topic, 1), qPrintable(notices.texts.join(u'\n') + tlsBroker.log()));
    } else {
        QVERIFY(notices.waitFor(QStringLiteral("cannot connect")));
        // The notice must carry the TLS library's reason as well as the general one.
        QVERIFY2(notices.texts.join(u'\n').contains(QStringLiteral("certificate verify failed")),
                 qPrintable(notices.texts.join(u'\n')));
        // A short wait, after which no state message may have passed through to the plain
        // listener.
        QTest::qWait(300);
        QVERIFY(subscriber.messagesOn(topic).empty());
    }
}

void TestPublishBroker::credentials_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right password") << "s3cret-Pa55" << true;
    QTest::newRow("wrong password") << "Wr0ng-Pa55" << false;
}

void TestPublishBroker::credentials() {
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    // The broker only accepts user meter with the right password, so the subscriber logs in with
    // them as well.
    MosquittoBroker closedBroker({false, false, QStringLiteral("meter"), QStringLiteral("s3cret-Pa55")});
    const QString error = closedBroker.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString topic = QStringLiteral("powerclamp/login/state");
    MqttSubscriber subscriber(closedBroker.port(), {topic},
                              {{}, false, QStringLiteral("meter"), QStringLiteral("s3cret-Pa55")});
    QVERIFY(subscriber.waitSubscribed());
    PublishSettings settings = settingsFor(closedBroker.port(), QStringLiteral("login"));
    settings.mqtt->user = QStringLiteral("meter");
    // The password is given as UTF-8 bytes.
    settings.mqtt->password = password.toUtf8();
    RunReadings run(wallClock);
    ReadingsPublisher publisher(settings, run);
    Notices notices(publisher);
    QString startError;
    QVERIFY(publisher.start(&startError));
    run.takeAnswer(FirstAnswer, meterReadings({{"U1", " 230.1", "V"}}));
    if (accepted) {
        QVERIFY2(subscriber.waitForCount(topic, 1), qPrintable(notices.texts.join(u'\n')));
    } else {
        // A rejected login must be reported, and nothing is published.
        QVERIFY(notices.waitFor(QStringLiteral("not authorised")));
        QVERIFY(subscriber.messagesOn(topic).empty());
    }
    // Neither row may let the password appear in any notice.
    QVERIFY(!notices.texts.join(u'\n').contains(password));
}

// Runs the tests under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestPublishBroker)
#include "tst_publish_broker.moc"
