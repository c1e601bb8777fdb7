// powerclamp-cli log's metrics as Prometheus itself takes them: the simulator on a
// pseudo-terminal, promtool's lint of a scrape, and Debian's prometheus server scraping the
// logger every second with the shipped alert rules loaded; every query of the shipped Grafana
// dashboard then returns data.
#include "SimulatedMeter.h"
#include "support/BrokerFixture.h"

#include "Version.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <csignal>

namespace {

constexpr int MeterPort = 3;

// status stays 0 and body empty when no reply finished in time. Callers treat that as not ready or
// as no data.
struct Reply {
    int status = 0;
    QByteArray body;
};

// Each call builds its own QNetworkAccessManager and runs the event loop for up to 10 s. The reply
// is declared after the manager, so it is destroyed first.
Reply httpGet(const QUrl &url, const QByteArray &accept = {}) {
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    if (!accept.isEmpty())
        request.setRawHeader("Accept", accept);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    if (!QTest::qWaitFor([&reply] { return reply->isFinished(); }, 10000))
        return {};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every expression of the dashboard's panels, with Grafana's variables as a user leaves them.
QStringList dashboardQueries(const QString &meter) {
    QStringList queries;
    const QJsonObject dashboard = QJsonDocument::fromJson(readAll(QStringLiteral(DASHBOARD_PATH))).object();
    // Every target of every panel in the top-level "panels" array contributes its "expr".
    for (const QJsonValue &panel : dashboard.value("panels").toArray())
        for (const QJsonValue &target : panel.toObject().value("targets").toArray()) {
            QString expression = target.toObject().value("expr").toString();
            // The meter name and a fixed 1m interval replace Grafana's variables, so each
            // expression can be sent straight to the query API.
            expression.replace(QStringLiteral("$meter"), meter);
            expression.replace(QStringLiteral("$__rate_interval"), QStringLiteral("1m"));
            queries << expression;
        }
    return queries;
}

} // namespace

class PrometheusServerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void scrapedLintedAndQueried();
    void cleanupTestCase();

private:
    QUrl prometheusApi(const QString &path, const QList<std::pair<QString, QString>> &query) const;
    QJsonArray queryResult(const QString &expression) const;

    QTemporaryDir folder;
    QProcess prometheus;
    // Stays 0 until scrapedLintedAndQueried picks a free port; prometheusApi builds every URL on
    // it.
    uint16_t prometheusPort = 0;
};

void PrometheusServerTest::initTestCase() {
    QVERIFY(folder.isValid());
}

QUrl PrometheusServerTest::prometheusApi(const QString &path,
                                         const QList<std::pair<QString, QString>> &query) const {
    QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(prometheusPort).arg(path));
    QUrlQuery items;
    items.setQueryItems(query);
    url.setQuery(items);
    return url;
}

QJsonArray PrometheusServerTest::queryResult(const QString &expression) const {
    const Reply reply = httpGet(prometheusApi(QStringLiteral("/api/v1/query"), {{"query", expression}}));
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    // A failed query is only logged. It still returns the result array, which is then empty, so
    // callers polling with qWaitFor simply ask again.
    if (answer.value("status").toString() != QLatin1String("success"))
        qWarning("%s: %s", qPrintable(expression), reply.body.constData());
    return answer.value("data").toObject().value("result").toArray();
}

void PrometheusServerTest::scrapedLintedAndQueried() {
    // The simulator serves the meter on a pseudo-terminal reached through this path in the
    // temporary folder.
    const QString link = folder.filePath(QStringLiteral("meter"));
    SimulatedMeter meter(link);
    QVERIFY(meter.started);
    const uint16_t metricsPort = freeLoopbackPort();
    QProcess cli;
    cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    cli.start(QStringLiteral(POWERCLAMP_CLI_PATH),
              QStringList{"log", "--metrics", QString::number(metricsPort), "--name", "board1"} +
                  portArguments(portsForTest(MeterPort, link, folder.filePath(QStringLiteral("none")))));
    QVERIFY(cli.waitForStarted(5000));
    const QUrl metricsUrl(QStringLiteral("http://127.0.0.1:%1/metrics").arg(metricsPort));
    // Every item the simulator shows, in both formats: six sets of four a 1.5 s each.
    Reply scrape;
    // Retries for up to 30 s until a single scrape holds both families; that scrape is the one
    // promtool lints.
    QVERIFY(QTest::qWaitFor(
        [&] {
            scrape = httpGet(metricsUrl);
            return scrape.body.contains("powerclamp_voltage_volts{") &&
                   scrape.body.contains("powerclamp_active_power_watts{");
        },
        30000));

    // promtool lints the text format and finds nothing to say.
    QProcess promtool;
    promtool.start(QStringLiteral(PROMTOOL_PATH), {"check", "metrics"});
    QVERIFY(promtool.waitForStarted(5000));
    // The scrape goes to promtool on standard input, and closing the write channel ends that
    // input.
    promtool.write(scrape.body);
    promtool.closeWriteChannel();
    QVERIFY(promtool.waitForFinished(20000));
    // readAll reads standard output, which must be empty. On failure, the scrape and promtool's
    // standard error are printed together.
    QVERIFY2(promtool.exitCode() == 0 && promtool.readAll().trimmed().isEmpty(),
             qPrintable(QString::fromUtf8(scrape.body + promtool.readAllStandardError())));

    // Prometheus asks for OpenMetrics first and takes it; the shipped rules load.
    prometheusPort = freeLoopbackPort();
    const QString config = folder.filePath(QStringLiteral("prometheus.yml"));
    QFile configFile(config);
    QVERIFY(configFile.open(QIODevice::WriteOnly));
    // Scraping and evaluating every second keeps the waits below short. The only target is the
    // logger's metrics port.
    configFile.write(QStringLiteral("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                                    "rule_files:\n  - %1\n"
                                    "scrape_configs:\n  - job_name: powerclamp\n"
                                    "    static_configs:\n      - targets: ['127.0.0.1:%2']\n")
                         .arg(QStringLiteral(RULES_PATH))
                         .arg(metricsPort)
                         .toUtf8());
    configFile.close();
    // The channels are merged so the failure text below can show the server's own log.
    prometheus.setProcessChannelMode(QProcess::MergedChannels);
    prometheus.start(QStringLiteral(PROMETHEUS_PATH),
                     {"--config.file=" + config, "--storage.tsdb.path=" + folder.filePath("tsdb"),
                      QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(prometheusPort)});
    QVERIFY(prometheus.waitForStarted(5000));
    QVERIFY2(QTest::qWaitFor([&] { return httpGet(prometheusApi("/-/ready", {})).status == 200; }, 60000),
             prometheus.readAll().constData());
    // Healthy means exactly one active target whose health is "up".
    const auto targetHealthy = [&] {
        const QJsonArray targets = QJsonDocument::fromJson(httpGet(prometheusApi("/api/v1/targets", {})).body)
                                       .object()
                                       .value("data")
                                       .toObject()
                                       .value("activeTargets")
                                       .toArray();
        return targets.size() == 1 &&
               targets.at(0).toObject().value("health").toString() == QLatin1String("up");
    };
    QVERIFY2(QTest::qWaitFor(targetHealthy, 30000),
             httpGet(prometheusApi("/api/v1/targets", {})).body.constData());
    const QJsonArray rules = QJsonDocument::fromJson(httpGet(prometheusApi("/api/v1/rules", {})).body)
                                 .object()
                                 .value("data")
                                 .toObject()
                                 .value("groups")
                                 .toArray();
    // The shipped rules file must load as one group of three rules.
    QCOMPARE(rules.size(), 1);
    QCOMPARE(rules.at(0).toObject().value("rules").toArray().size(), 3);

    // The meter variable lists the meter; every panel's query returns data for it.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return httpGet(prometheusApi("/api/v1/label/meter/values", {{"match[]", "powerclamp_link_up"}}))
                .body.contains("\"board1\"");
        },
        10000));
    const QStringList queries = dashboardQueries(QStringLiteral("board1"));
    QVERIFY(queries.size() >= 8);
    for (const QString &query : queries)
        QVERIFY2(QTest::qWaitFor([&] { return !queryResult(query).isEmpty(); }, 20000), qPrintable(query));
    // Values in base units: a phase voltage of the simulator lies near 230 V, the phase currents near 4 A.
    const QJsonArray volts =
        queryResult(QStringLiteral("powerclamp_voltage_volts{meter=\"board1\",item=\"U1\"}"));
    QCOMPARE(volts.size(), 1);
    // An instant vector's value is a [timestamp, string] pair, so the number is at index 1 and is
    // parsed from text.
    const double u1 = volts.at(0).toObject().value("value").toArray().at(1).toString().toDouble();
    QVERIFY2(u1 > 225 && u1 < 235, qPrintable(QString::number(u1)));
    // max over every series except item In reduces the phase currents to one value.
    const QJsonArray amperes = queryResult(QStringLiteral("max(powerclamp_current_amperes{item!=\"In\"})"));
    QCOMPARE(amperes.size(), 1);
    const double i1 = amperes.at(0).toObject().value("value").toArray().at(1).toString().toDouble();
    QVERIFY2(i1 > 2 && i1 < 6, qPrintable(QString::number(i1)));
    // String-literal concatenation puts the build's own version into the selector, so exactly one
    // series must carry it.
    QCOMPARE(queryResult(QStringLiteral("powerclamp_meter_info{version=\"" POWERCLAMP_VERSION "\"}")).size(),
             1);

    ::kill(pid_t(cli.processId()), SIGTERM);
    QVERIFY(cli.waitForFinished(10000));
}

void PrometheusServerTest::cleanupTestCase() {
    // The server runs beyond the test function, so it is stopped here. The state check covers a
    // run that failed before starting it. SIGTERM comes first, then a kill after 10 s.
    if (prometheus.state() != QProcess::NotRunning) {
        prometheus.terminate();
        if (!prometheus.waitForFinished(10000))
            prometheus.kill();
    }
}

QTEST_GUILESS_MAIN(PrometheusServerTest)
#include "tst_prometheus_server.moc"
