/*
 * Feeds the meter's readings to an MqttConnection and keeps what the broker cannot take yet.
 * takeAnswer() publishes discovery for new items, pushes a state message into the OutageQueue and
 * sends up to MaxInFlight unacknowledged ones; each acknowledgement frees room for more. Item
 * values that could not go out wait in unsentItems, only the latest per key. onConnected() repeats
 * availability, discovery, queued state and unsent items on every connection. finish() drains the
 * queue, publishes a retained offline and closes, with finishDeadline bounding the wait; the
 * connection's closed() ends in finished().
 */
#include "publish/MqttPublisher.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// Unacknowledged state messages at a time: enough to keep a slow link busy, few enough that a
// reconnect sends little twice.
constexpr size_t MaxInFlight = 20;
// How long finish() waits for the queue to drain before saying offline and closing anyway.
constexpr std::chrono::milliseconds FinishTimeout{5000};

QString clientIdFor(const QString &meterName) {
    // The process id keeps two running instances for the same meter from sharing a client id,
    // which would make the broker disconnect one of them.
    return QStringLiteral("powerclamp-%1-%2")
        .arg(meterName, QString::number(QCoreApplication::applicationPid()));
}

QString brokerText(const MqttSettings &settings) {
    // An IPv6 literal is bracketed so the port stays readable: host ::1 and port 1883 give
    // [::1]:1883.
    const QString host = settings.host.contains(u':') ? u'[' + settings.host + u']' : settings.host;
    return host + u':' + QString::number(settings.port);
}

} // namespace

MqttPublisher::MqttPublisher(const MqttSettings &settings, const QString &meterName, const DeviceInfo &device,
                             QObject *parent)
    : QObject(parent), meterName(meterName), discoveryPrefix(settings.discoveryPrefix), device(device),
      topics(meterTopics(settings.topicPrefix, meterName)), broker(brokerText(settings)),
      connection(settings, clientIdFor(meterName), MqttWill{topics.availability, availabilityPayload(false)}),
      queue(settings.queueCapacity) {
    connect(&connection, &MqttConnection::connected, this, &MqttPublisher::onConnected);
    connect(&connection, &MqttConnection::connectionFailed, this, &MqttPublisher::onConnectionFailed);
    connect(&connection, &MqttConnection::acknowledged, this, &MqttPublisher::onAcknowledged);
    connect(&connection, &MqttConnection::messageReceived, this, &MqttPublisher::onMessage);
    // The birth topic is followed only when discovery is on; the connection subscribes it again on
    // every connection.
    if (!discoveryPrefix.isEmpty())
        connection.subscribe(birthTopic(discoveryPrefix));
    connect(&connection, &MqttConnection::closed, this, [this] {
        finishDeadline.stop();
        // Whatever is still queued when the connection closes is lost, and the count is reported
        // once.
        if (queue.size() > 0)
            emit notice(QStringLiteral("MQTT %1: %2 state messages could not be sent before the end")
                            .arg(broker, QString::number(queue.size())));
        emit finished();
    });
    finishDeadline.setSingleShot(true);
    finishDeadline.setInterval(FinishTimeout);
    connect(&finishDeadline, &QTimer::timeout, this, [this] {
        // The broker is too slow to take the rest: still say "offline", ahead of DISCONNECT.
        if (!offlineMessageId)
            connection.publish(topics.availability, availabilityPayload(false), true);
        connection.close();
    });
}

void MqttPublisher::start() {
    connection.open();
}

void MqttPublisher::takeAnswer(const QDateTime &time, const std::vector<PublishedReading> &readings) {
    // After finish() nothing new is queued, so the drain can end.
    if (finishing)
        return;
    if (!discoveryPrefix.isEmpty())
        for (const PublishedReading &reading : readings) {
            const auto sameItem = [&reading](const PublishedReading &known) {
                return known.key == reading.key;
            };
            // An item gets its discovery config once per run. A reading for which
            // discoveryMessage() yields nothing is not remembered and is tried again with the next
            // answer.
            if (std::none_of(discovered.begin(), discovered.end(), sameItem) &&
                discoveryMessage(discoveryPrefix, meterName, topics, device, reading)) {
                discovered.push_back(reading);
                publishDiscovery(reading);
            }
        }
    const uint64_t droppedBefore = queue.dropped();
    queue.push(stateMessage(time, readings));
    // A notice is given only for the first drop since the outage began. With droppedBeforeOutage
    // 0, the first drop moves the count 0 to 1 and is told; the next starts from 1, not 0, and
    // stays silent.
    if (queue.dropped() > droppedBefore && droppedBefore == droppedBeforeOutage)
        emit notice(
            QStringLiteral("MQTT %1: %2 state messages are waiting for the broker; dropping the oldest")
                .arg(broker, QString::number(queue.size())));
    sendQueued();
    publishItems(readings);
}

void MqttPublisher::publishItems(const std::vector<PublishedReading> &readings) {
    for (const PublishedReading &reading : readings)
        if (isPlainKey(reading.key))
            publishItem(reading.key, itemPayload(reading));
}

void MqttPublisher::publishItem(const QString &key, const QByteArray &payload) {
    // A failed publish keeps the payload for the next connection, replacing an older one for the
    // same key.
    if (!connection.isConnected() || !connection.publish(topics.item(key), payload, false))
        unsentItems[key] = payload;
}

void MqttPublisher::takeLink(bool up) {
    // Repeats are ignored; the stored value is sent again by onConnected().
    if (finishing || linkUp == up)
        return;
    linkUp = up;
    publishAvailability();
}

void MqttPublisher::finish() {
    if (finishing)
        return;
    finishing = true;
    finishDeadline.start();
    // When connected, the queue drains first and closeWhenSent() decides when to close. Otherwise
    // the connection closes at once and the broker's will stands for offline.
    if (connection.isConnected())
        closeWhenSent();
    else
        connection.close();
}

void MqttPublisher::onConnected() {
    emit notice(QStringLiteral("MQTT %1: connected").arg(broker));
    // droppedBeforeOutage is the drop count when the last connection was lost, so the difference
    // is what this outage cost.
    if (queue.dropped() > droppedBeforeOutage)
        emit notice(QStringLiteral("MQTT %1: %2 state messages were dropped while the broker was away")
                        .arg(broker, QString::number(queue.dropped() - droppedBeforeOutage)));
    wasConnected = true;
    lastFailure.clear();
    publishAvailability();
    for (const PublishedReading &reading : discovered)
        publishDiscovery(reading);
    sendQueued();
    // The map is emptied before the loop because publishItem() puts back whatever fails again.
    for (const auto &[key, payload] : std::exchange(unsentItems, {}))
        publishItem(key, payload);
    if (finishing)
        closeWhenSent();
}

void MqttPublisher::onConnectionFailed(const QString &reason) {
    // offlineMessageId belonged to the lost connection and is forgotten, so finishing can publish
    // offline again on the next one.
    queue.connectionLost();
    offlineMessageId.reset();
    // A lost connection is always told and starts a new drop count; failed attempts are told only
    // when their reason changes.
    if (wasConnected) {
        droppedBeforeOutage = queue.dropped();
        emit notice(QStringLiteral("MQTT %1: connection lost: %2; keeping state messages and retrying")
                        .arg(broker, reason));
    } else if (reason != lastFailure) {
        emit notice(QStringLiteral("MQTT %1: cannot connect: %2; retrying").arg(broker, reason));
    }
    wasConnected = false;
    lastFailure = reason;
    // While finishing there is no retry: close() stops the one drop() just scheduled.
    if (finishing)
        connection.close();
}

void MqttPublisher::onAcknowledged(int messageId) {
    // When the queue accepts the acknowledgement, more state messages may go out.
    if (queue.acknowledge(messageId))
        sendQueued();
    if (!finishing)
        return;
    // The offline message's acknowledgement is the last step of finish(); any other
    // acknowledgement may be the one that empties the queue.
    if (offlineMessageId == messageId)
        connection.close();
    else
        closeWhenSent();
}

// Home Assistant's birth message: it may have started on a broker that lost the retained configs.
void MqttPublisher::onMessage(const QString &topic, const QByteArray &payload) {
    // Only a birth message saying online on the birth topic makes discovery and availability go
    // out again.
    if (finishing || topic != birthTopic(discoveryPrefix) || payload != "online")
        return;
    publishAvailability();
    for (const PublishedReading &reading : discovered)
        publishDiscovery(reading);
}

void MqttPublisher::publishAvailability() {
    connection.publish(topics.availability, availabilityPayload(linkUp), true);
}

void MqttPublisher::publishDiscovery(const PublishedReading &reading) {
    if (const std::optional<DiscoveryMessage> message =
            discoveryMessage(discoveryPrefix, meterName, topics, device, reading))
        connection.publish(message->topic, message->payload, true);
}

void MqttPublisher::sendQueued() {
    if (!connection.isConnected())
        return;
    // Stops when the queue gives nothing more within MaxInFlight or a publish fails; a failed
    // payload is not marked sent.
    while (const std::optional<QByteArray> payload = queue.nextToSend(MaxInFlight)) {
        const std::optional<int> messageId = connection.publish(topics.state, *payload, false);
        if (!messageId)
            return;
        queue.markSent(*messageId);
    }
}

void MqttPublisher::closeWhenSent() {
    // Waits while state messages are queued or the offline message is already out.
    if (queue.size() > 0 || offlineMessageId)
        return;
    offlineMessageId = connection.publish(topics.availability, availabilityPayload(false), true);
    // A failed publish has already dropped the connection, so close() here only ends the retries
    // and the will stands.
    if (!offlineMessageId)
        connection.close();
}
