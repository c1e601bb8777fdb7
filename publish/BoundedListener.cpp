/*
 * Builds a plain or TLS listener whose incomingConnection first frees a slot among its own
 * connected child sockets, then lets the base class accept the descriptor.
 */
#include "publish/BoundedListener.h"

#include "publish/EventStreams.h"

#include <QSslServer>
#include <QTcpSocket>

namespace {

constexpr int HandshakeTimeoutMs = 10000;

// Makes room for one more connection among the listener's sockets, oldest first.
void makeRoom(QTcpServer &listener) {
    QList<QTcpSocket *> open;
    for (QTcpSocket *socket : listener.findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly))
        if (socket->state() != QAbstractSocket::UnconnectedState)
            open.append(socket);
    // Below MaxConnections nothing closes. At 200 connected, one socket is aborted, so the new
    // connection brings the count back to 200.
    if (open.size() < MaxConnections)
        return;
    // Prefers the earliest listed socket without an event stream. Only when every socket carries
    // one does the first listed socket go.
    const auto idle = std::find_if(open.cbegin(), open.cend(), [](const QTcpSocket *socket) {
        return !EventStreams::carriesStream(socket);
    });
    (idle != open.cend() ? *idle : open.constFirst())->abort();
}

template <class Listener> class Bounded final : public Listener {
protected:
    void incomingConnection(qintptr descriptor) override {
        // Room is made before accepting, so the new socket never pushes the count past the cap.
        makeRoom(*this);
        Listener::incomingConnection(descriptor);
    }
};

} // namespace

std::unique_ptr<QTcpServer> boundedListener(const std::optional<QSslConfiguration> &tls) {
    if (!tls)
        return std::make_unique<Bounded<QTcpServer>>();
    auto listener = std::make_unique<Bounded<QSslServer>>();
    listener->setSslConfiguration(*tls);
    // A TLS handshake not finished within 10 seconds is given up.
    listener->setHandshakeTimeout(HandshakeTimeoutMs);
    return listener;
}
