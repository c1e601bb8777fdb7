#pragma once

// The live page over HTTP (or HTTPS): the page itself at /, its JSON API under /api/, its updates
// as server-sent events at /events, the chart library from the system's libjs-dygraphs at
// /dygraphs/, and, when it shares the port with the metrics, /metrics. Read-only: every other
// method gets 405, every other path 404, a query that cannot be read 400 with the reason; with a
// password, every request without it 401.

#include "publish/BasicAuth.h"
#include "publish/EventStreams.h"
#include "publish/PublishSettings.h"
#include "publish/RunView.h"

#include <QAbstractHttpServer>

#include <optional>

class MetricsServer;

class PageServer final : public QAbstractHttpServer {
    Q_OBJECT
public:
    // `run` and `metrics` (nullptr: no /metrics here) must outlive the server.
    PageServer(const RunView &run, const PageSettings &settings, MetricsServer *metrics = nullptr,
               QObject *parent = nullptr);

    // The port listened on (the chosen one for port 0), or nothing with the reason in `error`.
    std::optional<uint16_t> start(QString *error);
    // http://127.0.0.1:8080/ or https://...
    QString address() const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void answerApi(const QString &path, const QHttpServerRequest &request, QTcpSocket *socket);
    void answerFile(const QString &path, QTcpSocket *socket, const QHttpServerRequest &request);

    const RunView &run;
    PageSettings settings;
    MetricsServer *metrics;
    BasicAuth auth;
    EventStreams streams;
    uint16_t servedPort = 0;
};
