/*
 * Serves the live page. Each request goes through handleRequest, which checks Basic authentication
 * first, then rejects unknown paths with 404, hands /metrics to the metrics server, refuses any
 * method but GET, opens an event stream at /events, and otherwise answers from the JSON API or
 * from a static file. Every answer is written by answer, so all of them carry the same caching and
 * content-security headers. The constructor ties RunView's changed signal to the open event
 * streams. start must run before anything is served, since it builds TLS from the settings and
 * binds the listener.
 */
#include "publish/PageServer.h"

#include "measure/IsoTime.h"
#include "publish/BoundedListener.h"
#include "publish/MetricsServer.h"
#include "publish/PageApi.h"
#include "publish/ReadingJson.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslCertificate>
#include <QSslKey>

namespace {

using Status = QHttpServerResponder::StatusCode;

// An exact URL path, the file read for it (a resource path beginning ":/" or a path on disk), and
// the Content-Type sent with it.
struct StaticFile {
    const char *path;
    QString file;
    const char *type;
};

// The page from the program's resources; the chart library from where Debian installs it.
const std::vector<StaticFile> &staticFiles() {
    // Built once on first call. The same list decides which paths handleRequest admits and what
    // answerFile serves, so a path added here is both admitted and answered.
    static const QString dygraphs = QStringLiteral(POWERCLAMP_DYGRAPHS_DIR);
    static const std::vector<StaticFile> files{
        {"/", QStringLiteral(":/page/index.html"), "text/html; charset=utf-8"},
        {"/page.js", QStringLiteral(":/page/page.js"), "text/javascript; charset=utf-8"},
        {"/page.css", QStringLiteral(":/page/page.css"), "text/css; charset=utf-8"},
        {"/dygraphs/dygraph.min.js", dygraphs + QStringLiteral("/dygraph.min.js"),
         "text/javascript; charset=utf-8"},
        {"/dygraphs/dygraph.min.css", dygraphs + QStringLiteral("/dygraph.min.css"),
         "text/css; charset=utf-8"},
    };
    return files;
}

using Headers = std::initializer_list<std::pair<QByteArray, QByteArray>>;

// Content-Length is the body's size in bytes, so UTF-8 text is counted correctly.
void answer(QHttpServerResponder &&responder, const QByteArray &body, const char *type,
            Status status = Status::Ok, Headers extra = {}) {
    responder.writeStatusLine(status);
    // Nothing the page needs comes from elsewhere, and nothing else may frame or run in it.
    responder.writeHeaders({{"Cache-Control", "no-store"},
                            {"X-Content-Type-Options", "nosniff"},
                            {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"},
                            {"Content-Type", type},
                            {"Content-Length", QByteArray::number(body.size())}});
    // Extra headers such as WWW-Authenticate or Allow follow the fixed ones, which every answer
    // carries.
    responder.writeHeaders(extra);
    responder.writeBody(body);
}

void answerText(QHttpServerResponder &&responder, const QString &text, Status status, Headers extra = {}) {
    // The newline is appended before the body is measured, so Content-Length includes it.
    answer(std::move(responder), text.toUtf8() + '\n', "text/plain; charset=utf-8", status, extra);
}

// Nothing comes back in two cases: no certificate file (plain HTTP, `error` untouched) and a
// failure (`error` set). Only `error` tells them apart, which is how start reads it.
std::optional<QSslConfiguration> tlsConfiguration(const PageSettings &settings, QString *error) {
    if (settings.certFile.isEmpty())
        return std::nullopt;
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(settings.certFile, QSsl::Pem);
    if (chain.isEmpty()) {
        *error = QStringLiteral("cannot read a PEM certificate from %1").arg(settings.certFile);
        return std::nullopt;
    }
    QFile keyFile(settings.keyFile);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        *error =
            QStringLiteral("cannot read the key file %1: %2").arg(settings.keyFile, keyFile.errorString());
        return std::nullopt;
    }
    const QByteArray pem = keyFile.readAll();
    QSslKey key;
    // RSA is tried first; once a key is read it is no longer null, so later algorithms are
    // skipped. For an EC key, the RSA attempt stays null and the EC attempt fills it.
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec})
        if (key.isNull())
            key = QSslKey(pem, algorithm, QSsl::Pem);
    if (key.isNull()) {
        *error = QStringLiteral("cannot read a PEM RSA or EC key without a passphrase from %1")
                     .arg(settings.keyFile);
        return std::nullopt;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    // Clients are not asked for certificates; the server still presents its own chain.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

} // namespace

// An empty user gives a default-constructed BasicAuth. The streams are given a function that reads
// the run's clock at each call and formats it as ISO 8601 with offset.
PageServer::PageServer(const RunView &run, const PageSettings &settings, MetricsServer *metrics,
                       QObject *parent)
    : QAbstractHttpServer(parent), run(run), settings(settings), metrics(metrics),
      auth(settings.user.isEmpty() ? BasicAuth() : BasicAuth(settings.user, settings.password)),
      streams([&run] { return isoTimeWithOffset(run.currentDateTime()).toUtf8(); }) {
    connect(&run, &RunView::changed, this, [this] {
        // updateJson is only built while at least one stream is open.
        if (streams.hasStreams())
            streams.send(updateJson(this->run));
    });
}

std::optional<uint16_t> PageServer::start(QString *error) {
    QString tlsError;
    // The TLS result alone cannot show a failure, because nothing also means plain HTTP, so the
    // error text is checked instead.
    const std::optional<QSslConfiguration> tls = tlsConfiguration(settings, &tlsError);
    if (!tlsError.isEmpty()) {
        *error = tlsError;
        return std::nullopt;
    }
    std::unique_ptr<QTcpServer> listener = boundedListener(tls);
    if (!listener->listen(settings.address, settings.port)) {
        *error =
            QStringLiteral("cannot serve the page on %1 port %2: %3")
                .arg(settings.address.toString(), QString::number(settings.port), listener->errorString());
        return std::nullopt;
    }
    // The port actually bound, which differs from settings.port only when that is 0; address()
    // reports it.
    servedPort = listener->serverPort();
    // release keeps the unique_ptr from deleting the listener once it has been handed to bind.
    bind(listener.release());
    return servedPort;
}

QString PageServer::address() const {
    const QString host = settings.address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(settings.address.toString())
                             : settings.address.toString();
    return QStringLiteral("%1://%2:%3/")
        .arg(settings.certFile.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"), host)
        .arg(servedPort);
}

bool PageServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    // Authentication comes first, so even 404 answers and /metrics require the password when one
    // is set.
    if (!auth.admits(request.value("authorization"))) {
        answerText(makeResponder(request, socket),
                   QStringLiteral("The page asks for a user name and password."), Status::Unauthorized,
                   {{"WWW-Authenticate", "Basic realm=\"powerclamp\", charset=\"UTF-8\""}});
        return true;
    }
    const QString path = request.url().path();
    // Any /api/ path counts as known, so an unknown API path gets a JSON 404 from answerApi rather
    // than the plain-text one.
    const bool known =
        path == QLatin1String("/events") || path.startsWith(QLatin1String("/api/")) ||
        (metrics && path == QLatin1String("/metrics")) ||
        std::any_of(staticFiles().cbegin(), staticFiles().cend(),
                    [&path](const StaticFile &file) { return path == QLatin1String(file.path); });
    if (!known) {
        answerText(makeResponder(request, socket),
                   QStringLiteral("Not found: the page is at /, its data under /api/"), Status::NotFound);
        return true;
    }
    // /metrics is handed over before the method check, so the metrics server decides about methods
    // itself.
    if (metrics && path == QLatin1String("/metrics"))
        return metrics->answer(request, socket);
    if (request.method() != QHttpServerRequest::Method::Get) {
        answerText(makeResponder(request, socket),
                   QStringLiteral("Only GET is served here: the page changes nothing."),
                   Status::MethodNotAllowed, {{"Allow", "GET"}});
        return true;
    }
    if (path == QLatin1String("/events")) {
        // The socket stays with the streams, which start from the current update; later updates
        // arrive through the changed connection.
        streams.open(socket, updateJson(run));
        return true;
    }
    if (path.startsWith(QLatin1String("/api/")))
        answerApi(path, request, socket);
    else
        answerFile(path, socket, request);
    // Every path returns true, so missingHandler is never reached.
    return true;
}

void PageServer::answerApi(const QString &path, const QHttpServerRequest &request, QTcpSocket *socket) {
    const char *const json = "application/json";
    const bool latest = path == QLatin1String("/api/latest");
    const bool history = path == QLatin1String("/api/history");
    const bool statistics = path == QLatin1String("/api/statistics");
    if (!latest && !history && !statistics) {
        answer(makeResponder(request, socket),
               "{\"error\": \"no such part of the API: /api/latest, /api/history and "
               "/api/statistics are served\"}",
               json, Status::NotFound);
        return;
    }
    if (latest) {
        // Any query parameter makes /api/latest a 400.
        if (!request.query().isEmpty())
            answer(makeResponder(request, socket), "{\"error\": \"/api/latest takes no parameters\"}", json,
                   Status::BadRequest);
        else
            answer(makeResponder(request, socket), latestJson(run), json);
        return;
    }
    QString error;
    // Passing `history` as itemAllowed admits item= only on /api/history.
    const std::optional<SpanQuery> span = spanQuery(request.query(), history, run, &error);
    if (!span)
        answer(makeResponder(request, socket), "{\"error\": " + jsonString(error) + "}", json,
               Status::BadRequest);
    else
        answer(makeResponder(request, socket), history ? historyJson(run, *span) : statisticsJson(run, *span),
               json);
}

void PageServer::answerFile(const QString &path, QTcpSocket *socket, const QHttpServerRequest &request) {
    // handleRequest admits only paths from this list, so the loop always finds its entry and
    // answers.
    for (const StaticFile &file : staticFiles()) {
        if (path != QLatin1String(file.path))
            continue;
        QFile content(file.file);
        // A file that cannot be opened gives 404 naming the file; the dygraphs files sit outside
        // the program's resources.
        if (!content.open(QIODevice::ReadOnly)) {
            answerText(makeResponder(request, socket),
                       QStringLiteral("%1 cannot be read (%2): is libjs-dygraphs installed?")
                           .arg(file.file, content.errorString()),
                       Status::NotFound);
            return;
        }
        answer(makeResponder(request, socket), content.readAll(), file.type);
        return;
    }
}

void PageServer::missingHandler(const QHttpServerRequest &, QTcpSocket *) {
    // handleRequest answers every request itself.
}
