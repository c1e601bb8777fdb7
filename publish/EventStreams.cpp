/*
 * Serves server-sent event streams on raw sockets. open() writes the response head and a first
 * data event, then adds the socket to the list that send() and the keep-alive timer both write
 * through. Each write first drops sockets that are gone or no longer connected, and aborts any
 * whose unsent backlog is over the limit. The timer runs only while the list is non-empty.
 */
#include "publish/EventStreams.h"

namespace {

const char *const StreamProperty = "powerclamp_event_stream";
// About ten minutes of updates: a reader this far behind has stopped reading.
constexpr qint64 MaxUnsentBytes = 1024 * 1024;
// How soon a page tries again after the stream broke.
constexpr int RetryMs = 2000;

QByteArray dataEvent(const QByteArray &data) {
    return "data: " + data + "\n\n";
}

} // namespace

EventStreams::EventStreams(Clock clock, QObject *parent) : QObject(parent), clock(std::move(clock)) {
    keepAlive.setInterval(KeepAliveMs);
    connect(&keepAlive, &QTimer::timeout, this,
            [this] { write("event: alive\ndata: " + this->clock() + "\n\n"); });
}

void EventStreams::open(QTcpSocket *socket, const QByteArray &firstData) {
    // The mark lets carriesStream() tell this socket from others on the same server.
    socket->setProperty(StreamProperty, true);
    // No Content-Length is sent, so the body stays open for events; the retry line sets the page's
    // reconnect delay.
    socket->write("HTTP/1.1 200 OK\r\n"
                  "Content-Type: text/event-stream; charset=utf-8\r\n"
                  "Cache-Control: no-store\r\n"
                  "\r\n"
                  "retry: " +
                  QByteArray::number(RetryMs) + "\n\n" + dataEvent(firstData));
    sockets.append(socket);
    keepAlive.start();
}

void EventStreams::send(const QByteArray &data) {
    write(dataEvent(data));
}

bool EventStreams::carriesStream(const QObject *socket) {
    return socket->property(StreamProperty).toBool();
}

void EventStreams::write(const QByteArray &bytes) {
    sockets.removeIf([](const QPointer<QTcpSocket> &socket) {
        return !socket || socket->state() != QAbstractSocket::ConnectedState;
    });
    for (const QPointer<QTcpSocket> &socket : sockets) {
        // An aborted socket leaves the connected state and is pruned on the next write.
        if (socket->bytesToWrite() > MaxUnsentBytes)
            socket->abort();
        else
            socket->write(bytes);
    }
    if (sockets.isEmpty())
        keepAlive.stop();
}
