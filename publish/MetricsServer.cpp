/*
 * Serves the meter's metrics over HTTP. start() binds a listener owned by the server.
 * handleRequest() answers every request itself, rendering the referenced MeterMetrics at the
 * clock's current time in the format the Accept header asks for.
 */
#include "publish/MetricsServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>

MetricsServer::MetricsServer(const MeterMetrics &metrics, Clock clock, QObject *parent)
    : QAbstractHttpServer(parent), metrics(metrics), clock(std::move(clock)) {}

std::optional<uint16_t> MetricsServer::start(const QHostAddress &address, uint16_t port, QString *error) {
    auto *listener = new QTcpServer(this);
    if (!listener->listen(address, port)) {
        *error = QStringLiteral("cannot serve metrics on %1 port %2: %3")
                     .arg(address.toString(), QString::number(port), listener->errorString());
        // On failure the listener is deleted, nothing is bound, and the caller reads the reason
        // from error.
        delete listener;
        return std::nullopt;
    }
    bind(listener);
    // The bound port, which differs from the one asked for when port 0 lets the system choose.
    return listener->serverPort();
}

bool MetricsServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    // The path is checked before the method, so a POST to another path gets 404, not 405.
    if (request.url().path() != QLatin1String("/metrics")) {
        responder.write(QByteArrayLiteral("Not found: the metrics are at /metrics\n"),
                        {{"Content-Type", "text/plain; charset=utf-8"}},
                        QHttpServerResponder::StatusCode::NotFound);
        return true;
    }
    if (request.method() != QHttpServerRequest::Method::Get) {
        responder.write(QByteArrayLiteral("Only GET is served here\n"),
                        {{"Content-Type", "text/plain; charset=utf-8"}, {"Allow", "GET"}},
                        QHttpServerResponder::StatusCode::MethodNotAllowed);
        return true;
    }
    const ExpositionFormat format = formatAsked(request.value(QByteArrayLiteral("Accept")));
    // The clock is read on each scrape, so the one-minute reading window is measured from the time
    // of the request.
    responder.write(metrics.render(clock(), format), {{"Content-Type", contentType(format)}});
    return true;
}

void MetricsServer::missingHandler(const QHttpServerRequest &, QTcpSocket *) {
    // handleRequest answers every request itself.
}
