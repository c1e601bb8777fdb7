// The metrics endpoint over real HTTP: scraped and parsed by Prometheus' own Python client,
// other paths and methods refused, the loopback address by default, a taken port reported.
#include "publish/MetricsServer.h"
#include "publish/ReadingsPublisher.h"
#include "support/MeterTexts.h"
#include "support/PrometheusScrape.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// The run's spans are not what these tests look at: the wall clock serves as its clock.
qint64 wallClock() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Engaging the optional metrics settings is what makes the publisher serve; port 0 lets the system
// choose a free port, which the tests read back from metricsPort(), and the meter name becomes the
// "meter" label every sample is checked for.
PublishSettings metricsOnly(uint16_t port = 0) {
    PublishSettings settings;
    settings.meterName = QStringLiteral("bench");
    settings.metrics = MetricsSettings{};
    settings.metrics->port = port;
    return settings;
}

QUrl urlOf(uint16_t port, const QString &path) {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(QString::number(port), path));
}

} // namespace

// Each slot listens on real sockets; only portTaken asks for a fixed port, the others take
// whatever port the system gives.
class TestPublishScrape : public QObject {
    Q_OBJECT
private slots:
    void parsedByPrometheusClient();
    void otherPathsAndMethods_data();
    void otherPathsAndMethods();
    void loopbackUnlessAnAddressIsGiven_data();
    void loopbackUnlessAnAddressIsGiven();
    void portTaken();
};

// Two answers with two timeouts between them, then one scrape in the classic text format and one
// in OpenMetrics, each parsed by the Python client, whose JSON gives the status, content type and
// families.
void TestPublishScrape::parsedByPrometheusClient() {
    RunReadings run(wallClock);
    ReadingsPublisher publisher(metricsOnly(), run);
    QString error;
    QVERIFY2(publisher.start(&error), qPrintable(error));
    const QDateTime now = QDateTime::currentDateTime();
    // The earlier answer's U1 is superseded by the later one, but its P1 is the only P1, so the
    // expected 450 W comes from this 0.450 KW reading.
    run.takeAnswer(now.addMSecs(-1500), meterReadings({{"U1", " 229.9", "V"}, {"P1", " 0.450", "KW"}}));
    // Two timeouts make powerclamp_timeouts 2; the answer that follows still leaves the link up.
    publisher.takeTimeout();
    publisher.takeTimeout();
    // I1 in mA is expected back in amperes (512 mA → 0.512 A), PF1 has a blank unit, and U2's
    // overload and the TIME reading must yield no reading sample.
    run.takeAnswer(now, meterReadings({{"U1", " 230.1", "V"},
                                       {"I1", "   512", "mA"},
                                       {"PF1", "0.98", " "},
                                       {"U2", " 999.9", "OL."},
                                       {"TIME", "12:34", "mins"}}));

    // An empty error means the helper ran and parsed the response; otherwise the error text is
    // shown by QVERIFY2.
    const QJsonObject scrape = scrapedByPrometheusClient(*publisher.metricsPort(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(scrape.value("status").toInt(), 200);
    QCOMPARE(scrape.value("content_type").toString(),
             QStringLiteral("text/plain; version=0.0.4; charset=utf-8"));

    // Ten families in all; together with the size check below, any family missing or added fails.
    const struct {
        const char *family;
        const char *type;
    } families[] = {{"powerclamp_voltage_volts", "gauge"},
                    {"powerclamp_active_power_watts", "gauge"},
                    {"powerclamp_current_amperes", "gauge"},
                    {"powerclamp_power_factor_ratio", "gauge"},
                    {"powerclamp_reading", "gauge"},
                    {"powerclamp_meter_info", "gauge"},
                    {"powerclamp_link_up", "gauge"},
                    {"powerclamp_answers", "counter"}, // the parser names a counter without _total
                    {"powerclamp_timeouts", "counter"},
                    {"powerclamp_last_answer_timestamp_seconds", "gauge"}};
    QCOMPARE(scrape.value("families").toArray().size(), qsizetype(std::size(families)));
    for (const auto &expected : families) {
        const QJsonObject family = familyNamed(scrape, QLatin1String(expected.family));
        QVERIFY2(!family.isEmpty(), expected.family);
        QCOMPARE(family.value("type").toString(), QLatin1String(expected.type));
        // Every family must have a non-empty HELP, and every sample, of any family, must carry
        // meter="bench".
        QVERIFY2(!family.value("help").toString().isEmpty(), expected.family);
        for (const QJsonValue &sample : family.value("samples").toArray())
            QCOMPARE(sample.toObject().value("labels").toObject().value("meter").toString(),
                     QStringLiteral("bench"));
    }

    QMap<QString, double> readings; // "item unit" → value
    for (const QJsonValue &sample : familyNamed(scrape, "powerclamp_reading").value("samples").toArray()) {
        const QJsonObject labels = sample.toObject().value("labels").toObject();
        readings.insert(labels.value("item").toString() + u' ' + labels.value("unit").toString(),
                        sample.toObject().value("value").toDouble());
    }
    // P1 was shown 1.5 s ago; U2 is overloaded and TIME is no reading.
    const QMap<QString, double> expectedReadings{
        {"U1 V", 230.1}, {"P1 W", 450.0}, {"I1 A", 0.512}, {"PF1 ", 0.98}};
    // U1 is 230.1 because the later answer replaced 229.9; PF1's key ends in a space because its
    // unit label is empty.
    QCOMPARE(readings, expectedReadings);
    // -1 stands for "not exactly one sample", so a missing or doubled series fails the comparison
    // rather than passing on a wrong value.
    const auto onlyValue = [&scrape](const char *family) {
        const QJsonArray samples = familyNamed(scrape, QLatin1String(family)).value("samples").toArray();
        return samples.size() == 1 ? samples.at(0).toObject().value("value").toDouble() : -1.0;
    };
    QCOMPARE(onlyValue("powerclamp_link_up"), 1.0);
    QCOMPARE(onlyValue("powerclamp_answers"), 2.0);
    QCOMPARE(onlyValue("powerclamp_timeouts"), 2.0);
    // The last answer's time in seconds with its milliseconds kept as a fraction, e.g.
    // 1700000000123 ms → 1700000000.123.
    QCOMPARE(onlyValue("powerclamp_last_answer_timestamp_seconds"), double(now.toMSecsSinceEpoch()) / 1000);
    QMap<QString, double> quantities; // "family item" → value
    for (const char *name : {"powerclamp_voltage_volts", "powerclamp_active_power_watts",
                             "powerclamp_current_amperes", "powerclamp_power_factor_ratio"})
        for (const QJsonValue &sample : familyNamed(scrape, QLatin1String(name)).value("samples").toArray())
            quantities.insert(QLatin1String(name) + u' ' +
                                  sample.toObject().value("labels").toObject().value("item").toString(),
                              sample.toObject().value("value").toDouble());
    // Each quantity family holds only the item it measures; no U2 sample appears under volts
    // because U2 was overloaded.
    const QMap<QString, double> expectedQuantities{{"powerclamp_voltage_volts U1", 230.1},
                                                   {"powerclamp_active_power_watts P1", 450.0},
                                                   {"powerclamp_current_amperes I1", 0.512},
                                                   {"powerclamp_power_factor_ratio PF1", 0.98}};
    QCOMPARE(quantities, expectedQuantities);

    // Asked for OpenMetrics as Prometheus asks, the strict parser takes it: types, units, info.
    const QJsonObject openMetrics =
        scrapedByPrometheusClient(*publisher.metricsPort(), &error, ScrapeFormat::OpenMetrics);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(openMetrics.value("content_type").toString(),
             QStringLiteral("application/openmetrics-text; version=1.0.0; charset=utf-8"));
    // The parser names the info family without its _info suffix, so powerclamp_meter_info in the
    // text format is powerclamp_meter here, and the family count stays the same in both formats.
    QCOMPARE(familyNamed(openMetrics, "powerclamp_meter").value("type").toString(), QStringLiteral("info"));
    QCOMPARE(familyNamed(openMetrics, "powerclamp_voltage_volts").value("unit").toString(),
             QStringLiteral("volts"));
    QCOMPARE(familyNamed(openMetrics, "powerclamp_answers").value("type").toString(),
             QStringLiteral("counter"));
    QCOMPARE(openMetrics.value("families").toArray().size(), qsizetype(std::size(families)));
}

// Only the exact path /metrics is served, with any query ignored; other methods on it get 405, and
// a path that is not /metrics gets 404 whatever the method, as the "POST elsewhere" row shows.
void TestPublishScrape::otherPathsAndMethods_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("GET /metrics") << QByteArray("GET") << "/metrics" << 200;
    QTest::newRow("GET /metrics with a query") << QByteArray("GET") << "/metrics?name=x" << 200;
    QTest::newRow("GET /") << QByteArray("GET") << "/" << 404;
    QTest::newRow("GET /metrics/") << QByteArray("GET") << "/metrics/" << 404;
    QTest::newRow("GET /metricsx") << QByteArray("GET") << "/metricsx" << 404;
    QTest::newRow("POST /metrics") << QByteArray("POST") << "/metrics" << 405;
    QTest::newRow("PUT /metrics") << QByteArray("PUT") << "/metrics" << 405;
    QTest::newRow("DELETE /metrics") << QByteArray("DELETE") << "/metrics" << 405;
    QTest::newRow("POST elsewhere") << QByteArray("POST") << "/other" << 404;
}

void TestPublishScrape::otherPathsAndMethods() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    // A bare MeterMetrics with no answers at all still yields the link_up family, which the 200
    // rows look for.
    MeterMetrics metrics(QStringLiteral("m"));
    MetricsServer server(metrics);
    QString error;
    // Port 0 again; the port taken comes back in the optional, and an empty optional comes with
    // the error text.
    const std::optional<uint16_t> port = server.start(QHostAddress::LocalHost, 0, &error);
    QVERIFY2(port, qPrintable(error));
    QNetworkAccessManager network;
    // A body "x" goes with every method, GET included, so the status depends on the method and the
    // path alone.
    QNetworkReply *reply =
        network.sendCustomRequest(QNetworkRequest(urlOf(*port, path)), method, QByteArray("x"));
    // qWaitFor runs the event loop while waiting, which the reply needs to finish; ten seconds at
    // most.
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    if (status == 200)
        QVERIFY(reply->readAll().contains("# TYPE powerclamp_link_up gauge\n"));
    // A 405 must name GET as the only allowed method.
    if (status == 405)
        QCOMPARE(reply->rawHeader("Allow"), QByteArray("GET"));
    delete reply;
}

void TestPublishScrape::loopbackUnlessAnAddressIsGiven_data() {
    QTest::addColumn<bool>("addressGiven");
    QTest::addColumn<bool>("reachedOnAnotherAddress");
    QTest::newRow("no address: 127.0.0.1 only") << false << false;
    QTest::newRow("0.0.0.0 given") << true << true;
}

void TestPublishScrape::loopbackUnlessAnAddressIsGiven() {
    QFETCH(bool, addressGiven);
    QFETCH(bool, reachedOnAnotherAddress);
    PublishSettings settings = metricsOnly();
    if (addressGiven)
        settings.metrics->address = QHostAddress(QHostAddress::AnyIPv4);
    RunReadings run(wallClock);
    ReadingsPublisher publisher(settings, run);
    QString error;
    QVERIFY2(publisher.start(&error), qPrintable(error));
    // 127.0.0.2 is loopback too, but a socket bound to 127.0.0.1 does not take its connections.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.2")), *publisher.metricsPort());
    QVERIFY(QTest::qWaitFor(
        [&socket] {
            return socket.state() != QAbstractSocket::ConnectingState &&
                   socket.state() != QAbstractSocket::HostLookupState;
        },
        5000));
    QCOMPARE(socket.state() == QAbstractSocket::ConnectedState, reachedOnAnotherAddress);
}

void TestPublishScrape::portTaken() {
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    RunReadings run(wallClock);
    ReadingsPublisher publisher(metricsOnly(holder.serverPort()), run);
    QString error;
    QVERIFY(!publisher.start(&error));
    QVERIFY2(
        error.contains(QStringLiteral("cannot serve metrics on 127.0.0.1 port %1").arg(holder.serverPort())),
        qPrintable(error));
}

QTEST_GUILESS_MAIN(TestPublishScrape)
#include "tst_publish_scrape.moc"
