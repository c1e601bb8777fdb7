/*
 * Sends line-protocol answers to an InfluxDB write URL, one request at a time. takeAnswer() pushes
 * each answer into the OutageQueue and calls sendBatch(), which gathers what the queue offers and
 * posts it. onReply() either acknowledges the batch ids, on success or a 400, or tells the queue
 * the connection was lost and arms the retry timer. finish() sets a deadline after which end()
 * emits finished().
 */
#include "publish/InfluxWriter.h"

#include "publish/LineProtocol.h"
#include "publish/MqttConnection.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUrlQuery>

namespace {

// Answers in one request: a server back after an hour gets the hour in a few requests.
constexpr size_t BatchAnswers = 500;
constexpr std::chrono::milliseconds RequestTimeout{10000};
constexpr std::chrono::milliseconds FinishTimeout{5000};
constexpr int BadRequest = 400;

// Any precision already in the URL is replaced, so the server reads the millisecond timestamps
// that lineProtocol() writes.
QUrl writeUrlWithPrecision(QUrl url) {
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("precision"));
    query.addQueryItem(QStringLiteral("precision"), QStringLiteral("ms"));
    url.setQuery(query);
    return url;
}

// The server's own words: InfluxDB answers {"error": "..."}.
QString reasonOf(QNetworkReply &reply, const QByteArray &body) {
    const QString error = QJsonDocument::fromJson(body).object().value(QStringLiteral("error")).toString();
    // Status 0 means no HTTP answer arrived, so Qt's own error text is used; otherwise a 401 with
    // body {"error":"unauthorized"} gives "HTTP 401: unauthorized".
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0)
        return reply.errorString();
    QString reason = QStringLiteral("HTTP %1").arg(status);
    if (!error.isEmpty())
        reason += QStringLiteral(": ") + error;
    return reason;
}

} // namespace

InfluxWriter::InfluxWriter(InfluxSettings settings, QString meterName, QObject *parent)
    : QObject(parent), settings(std::move(settings)), meterName(std::move(meterName)),
      server(this->settings.writeUrl.toString(QUrl::RemoveUserInfo)), queue(this->settings.queueCapacity) {
    this->settings.writeUrl = writeUrlWithPrecision(this->settings.writeUrl);
    retryTimer.setSingleShot(true);
    connect(&retryTimer, &QTimer::timeout, this, &InfluxWriter::sendBatch);
    finishDeadline.setSingleShot(true);
    finishDeadline.setInterval(FinishTimeout);
    // Aborting makes the reply finish, which may already run onReply() and end(); the ended flag
    // then makes this second end() do nothing.
    connect(&finishDeadline, &QTimer::timeout, this, [this] {
        if (inFlight)
            inFlight->abort();
        end();
    });
}

InfluxWriter::~InfluxWriter() {
    if (inFlight) {
        // Disconnecting first keeps the abort from calling onReply() on a writer being destroyed.
        inFlight->disconnect(this);
        inFlight->abort();
    }
}

void InfluxWriter::takeAnswer(const QDateTime &time, const std::vector<PublishedReading> &readings) {
    if (finishing)
        return;
    QByteArray lines = lineProtocol(meterName, time, readings);
    if (lines.isEmpty())
        return;
    const uint64_t droppedBefore = queue.dropped();
    queue.push(std::move(lines));
    // Drops are told once per outage: with droppedBeforeOutage at 0, the first drop sees
    // droppedBefore 0 and gives the notice. The next drop sees 1 and stays quiet until a taken
    // write moves the mark.
    if (queue.dropped() > droppedBefore && droppedBefore == droppedBeforeOutage)
        emit notice(QStringLiteral("InfluxDB %1: %2 answers are waiting for the server; dropping the oldest")
                        .arg(server, QString::number(queue.size())));
    // While a retry is pending, the answer only waits in the queue; sendBatch() also returns early
    // when a request is in flight.
    if (!retryTimer.isActive())
        sendBatch();
}

void InfluxWriter::finish() {
    if (finishing)
        return;
    finishing = true;
    if (queue.size() == 0 && !inFlight) {
        // Emitted from the event loop rather than here, so a caller that connects to finished()
        // after calling finish() still receives it.
        QTimer::singleShot(0, this, &InfluxWriter::finished);
        return;
    }
    finishDeadline.start();
    if (!inFlight) {
        retryTimer.stop();
        sendBatch();
    }
}

void InfluxWriter::sendBatch() {
    if (inFlight)
        return;
    QByteArray body;
    // BatchAnswers goes to the queue on every call, so the queue decides when the body is full;
    // each piece gets its own id for acknowledgement later.
    while (const std::optional<QByteArray> lines = queue.nextToSend(BatchAnswers)) {
        body += *lines;
        queue.markSent(nextBatchId);
        batchIds.push_back(nextBatchId++);
    }
    if (body.isEmpty())
        return;
    QNetworkRequest request(settings.writeUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain; charset=utf-8"));
    request.setTransferTimeout(int(RequestTimeout.count()));
    // With a user, Basic authentication carries base64 of user:password; a password alone is sent
    // as a token.
    if (!settings.user.isEmpty())
        request.setRawHeader("Authorization",
                             "Basic " + (settings.user.toUtf8() + ':' + settings.password).toBase64());
    else if (!settings.password.isEmpty())
        request.setRawHeader("Authorization", "Token " + settings.password);
    inFlight = network.post(request, body);
    connect(inFlight, &QNetworkReply::finished, this, &InfluxWriter::onReply);
}

void InfluxWriter::onReply() {
    // inFlight is cleared first so that sendBatch() below can post the next request; the reply is
    // deleted later because it is still emitting finished.
    QNetworkReply *reply = std::exchange(inFlight, nullptr);
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    // A 400 counts as done: its batch is acknowledged and dropped like a written one.
    if (reply->error() == QNetworkReply::NoError || status == BadRequest) {
        if (failedAttempts > 0) {
            emit notice(QStringLiteral("InfluxDB %1: writing again").arg(server));
            if (queue.dropped() > droppedBeforeOutage)
                emit notice(QStringLiteral("InfluxDB %1: %2 answers were dropped while the server was away")
                                .arg(server, QString::number(queue.dropped() - droppedBeforeOutage)));
        }
        failedAttempts = 0;
        lastFailure.clear();
        droppedBeforeOutage = queue.dropped();
        // Refused data stays refused: sending it again would only repeat the refusal.
        if (status == BadRequest && !refusing)
            emit notice(
                QStringLiteral(
                    "InfluxDB %1: the server refused a write of %2 answers: %3; going on with the next")
                    .arg(server, QString::number(batchIds.size()), reasonOf(*reply, body)));
        refusing = status == BadRequest;
        acknowledgeBatch();
        if (finishing && queue.size() == 0) {
            end();
            return;
        }
        sendBatch();
        return;
    }
    // The batch ids are forgotten, so a later sendBatch() marks what the queue offers with new
    // ids.
    queue.connectionLost();
    batchIds.clear();
    if (finishing) {
        end();
        return;
    }
    if (const QString reason = reasonOf(*reply, body); reason != lastFailure) {
        lastFailure = reason;
        emit notice(QStringLiteral("InfluxDB %1: cannot write: %2; keeping answers and retrying")
                        .arg(server, reason));
    }
    retryTimer.start(reconnectDelay(++failedAttempts));
}

void InfluxWriter::acknowledgeBatch() {
    for (const int id : batchIds)
        queue.acknowledge(id);
    batchIds.clear();
}

// Reached from the last successful reply, a failed reply while finishing, or the deadline; the
// ended flag makes finished() go out once.
void InfluxWriter::end() {
    if (ended)
        return;
    ended = true;
    finishDeadline.stop();
    retryTimer.stop();
    if (queue.size() > 0)
        emit notice(QStringLiteral("InfluxDB %1: %2 answers could not be written before the end")
                        .arg(server, QString::number(queue.size())));
    emit finished();
}
