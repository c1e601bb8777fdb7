#pragma once

// Server-sent events: the open /events streams of the page, each told every update. An "alive"
// event every few seconds, with the logger's time, lets a page see that the logger is still there; a stream
// whose reader stops reading is dropped before it holds much memory.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

class EventStreams : public QObject {
    Q_OBJECT
public:
    static constexpr int KeepAliveMs = 5000;
    // The logger's time now, as the alive events carry it.
    using Clock = std::function<QByteArray()>;
    explicit EventStreams(Clock clock, QObject *parent = nullptr);

    // Answers the request on `socket` with an event stream whose first event is `firstData`.
    void open(QTcpSocket *socket, const QByteArray &firstData);
    void send(const QByteArray &data);
    // Whether any stream may still be open.
    bool hasStreams() const { return !sockets.isEmpty(); }
    // Whether the socket carries a stream, which is worth more than an idle connection.
    static bool carriesStream(const QObject *socket);

private:
    void write(const QByteArray &bytes);

    Clock clock;
    QList<QPointer<QTcpSocket>> sockets;
    QTimer keepAlive;
};
