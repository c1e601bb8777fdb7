/*
 * Runs influxd as a child process with a generated config in a temporary folder and talks to it
 * over HTTP from the test thread. start() picks ports once and rewrites the config each time, so a
 * later start reuses the same ports and data. query and write send POSTs through a helper that
 * waits with the Qt event loop running, and seriesRows takes the rows out of a query's JSON
 * answer.
 */
#include "support/InfluxFixture.h"

#include "support/BrokerFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace {

constexpr int ProcessTimeoutMs = 5000;
constexpr int ReadyTimeoutMs = 30000;

struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

// Uses a fresh network manager for each call and waits up to 20 s with events running. It gives
// status 0 and an empty body when no reply finished; the reply is deleted either way.
HttpAnswer post(const QUrl &url, const QByteArray &body, const QByteArray &contentType) {
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    std::unique_ptr<QNetworkReply> reply(network.post(request, body));
    if (!QTest::qWaitFor([&reply] { return reply->isFinished(); }, 20000))
        return {};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

} // namespace

InfluxServer::InfluxServer() = default;

InfluxServer::~InfluxServer() {
    stop();
}

QString InfluxServer::start() {
    if (!dir.isValid())
        return QStringLiteral("no temporary folder for influxd");
    // Ports are chosen only on the first start, so data written before stop() is found at the same
    // URL after the next start.
    if (httpPort == 0) {
        httpPort = freeLoopbackPort();
        rpcPort = freeLoopbackPort();
    }
    QFile config(dir.filePath(QStringLiteral("influxdb.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return config.errorString();
    // Everything on loopback; no usage reports, no internal statistics database.
    config.write(QStringLiteral("reporting-enabled = false\n"
                                "bind-address = \"127.0.0.1:%1\"\n"
                                "[meta]\n  dir = \"%3/meta\"\n"
                                "[data]\n  dir = \"%3/data\"\n  wal-dir = \"%3/wal\"\n"
                                "[monitor]\n  store-enabled = false\n"
                                "[http]\n  bind-address = \"127.0.0.1:%2\"\n  log-enabled = false\n"
                                "[logging]\n  level = \"warn\"\n")
                     .arg(rpcPort)
                     .arg(httpPort)
                     .arg(dir.path())
                     .toUtf8());
    config.close();
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(INFLUXD_PATH), {QStringLiteral("-config"), config.fileName()});
    if (!process.waitForStarted(ProcessTimeoutMs))
        return QStringLiteral("cannot start influxd (package influxdb): %1").arg(process.errorString());
    const QUrl ping(QStringLiteral("http://127.0.0.1:%1/ping").arg(httpPort));
    // Pings until the server answers 204 or the process has died, each ping waiting at most 2 s
    // within the 30 s limit. A dead process also ends the wait, so the state check after it tells
    // that case from a ready server.
    const bool ready = QTest::qWaitFor(
        [&] {
            QNetworkAccessManager network;
            std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(ping)));
            return (QTest::qWaitFor([&reply] { return reply->isFinished(); }, 2000) &&
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 204) ||
                   process.state() == QProcess::NotRunning;
        },
        ReadyTimeoutMs);
    if (!ready || process.state() == QProcess::NotRunning)
        return QStringLiteral("influxd did not answer /ping: %1").arg(log());
    return {};
}

void InfluxServer::stop() {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // Allows 10 s for the SIGTERM exit before killing, then 5 s more.
    if (!process.waitForFinished(ProcessTimeoutMs * 2)) {
        process.kill();
        process.waitForFinished(ProcessTimeoutMs);
    }
}

QString InfluxServer::writeUrl(const QString &database) const {
    return QStringLiteral("http://127.0.0.1:%1/write?db=%2").arg(QString::number(httpPort), database);
}

// The statement travels form-encoded in the body, and epoch=ms makes times come back as
// millisecond integers. A failed or non-JSON answer gives an empty object.
QJsonObject InfluxServer::query(const QString &statement, const QString &database) const {
    QUrl url(QStringLiteral("http://127.0.0.1:%1/query").arg(httpPort));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("q"), statement);
    if (!database.isEmpty())
        form.addQueryItem(QStringLiteral("db"), database);
    // Times in milliseconds since the epoch, as they were written.
    form.addQueryItem(QStringLiteral("epoch"), QStringLiteral("ms"));
    const HttpAnswer answer = post(url, form.toString(QUrl::FullyEncoded).toUtf8(),
                                   QByteArrayLiteral("application/x-www-form-urlencoded"));
    return QJsonDocument::fromJson(answer.body).object();
}

// Status 0 means no reply came within 20 s.
int InfluxServer::write(const QString &database, const QByteArray &lines) const {
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/write?db=%2&precision=ms")
                       .arg(QString::number(httpPort), database));
    return post(url, lines, QByteArrayLiteral("text/plain; charset=utf-8")).status;
}

// readAll is not const, hence the cast. It takes only output not read before, so a second call
// does not repeat earlier text.
QString InfluxServer::log() const {
    return QString::fromUtf8(const_cast<QProcess &>(process).readAll());
}

// Reads only the first result's first series. A missing key at any level yields empty values, so
// an answer without series gives no rows.
QList<QJsonArray> seriesRows(const QJsonObject &answer) {
    QList<QJsonArray> rows;
    const QJsonArray series = answer.value("results").toArray().at(0).toObject().value("series").toArray();
    for (const QJsonValue &row : series.at(0).toObject().value("values").toArray())
        rows << row.toArray();
    return rows;
}
