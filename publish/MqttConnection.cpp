/*
 * Drives one libmosquitto client from the Qt event loop. attempt() makes a fresh client and hooks
 * socket notifiers to mosquitto_loop_read and mosquitto_loop_write, plus a one-second timer to
 * mosquitto_loop_misc. Every loop step ends in afterLoop(). The static callbacks only record what
 * libmosquitto reported in connackCode, acknowledgedIds and receivedMessages; afterLoop() takes
 * those out and turns them into state changes and signals after the library call has returned.
 * Failures go through drop(), which destroys the client and arms retryTimer with reconnectDelay().
 * close() and the close deadline end in finishClose(), which stops retrying and emits closed().
 */
#include "publish/MqttConnection.h"

#include <QFile>

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

namespace {

constexpr int KeepAliveSeconds = 30;
// mosquitto_loop_misc sends the keep-alive ping when it is due, so it must run far more often than
// KeepAliveSeconds.
constexpr std::chrono::milliseconds KeepAliveTick{1000};
constexpr std::chrono::milliseconds ConnectTimeout{10000};
constexpr std::chrono::milliseconds CloseTimeout{2000};
constexpr std::chrono::milliseconds FirstDelay{1000};
constexpr std::chrono::milliseconds LongestDelay{10000};
constexpr int QualityOfService = 1;

std::once_flag libraryStarted;

// Once for the process; libmosquitto wants it before any client and is not thread-safe there.
void startLibrary() {
    std::call_once(libraryStarted, [] { mosquitto_lib_init(); });
}

// Not deleted at once: it may be the notifier whose signal is being handled.
void release(std::unique_ptr<QSocketNotifier> &notifier) {
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
}

} // namespace

// Doubles from FirstDelay once per failure after the first and caps at LongestDelay: 1 gives 1 s
// and 3 gives 4 s. 5 doubles four times to 16 s and is cut to 10 s. Zero or negative counts give 1
// s, and doubling stops once the cap is passed, so a huge count cannot overflow the delay.
std::chrono::milliseconds reconnectDelay(int failedAttempts) {
    std::chrono::milliseconds delay = FirstDelay;
    for (int doubling = 1; doubling < failedAttempts && delay < LongestDelay; ++doubling)
        delay *= 2;
    return std::min(delay, LongestDelay);
}

MqttConnection::MqttConnection(MqttSettings settings, QString clientId, MqttWill will, QObject *parent)
    : QObject(parent), settings(std::move(settings)), clientId(std::move(clientId)), will(std::move(will)) {
    startLibrary();
    keepAliveTimer.setInterval(KeepAliveTick);
    // The client is null between attempts and after close, so a tick then does nothing.
    connect(&keepAliveTimer, &QTimer::timeout, this, [this] {
        if (client)
            afterLoop(mosquitto_loop_misc(client));
    });
    retryTimer.setSingleShot(true);
    connect(&retryTimer, &QTimer::timeout, this, &MqttConnection::attempt);
    connectDeadline.setSingleShot(true);
    connectDeadline.setInterval(ConnectTimeout);
    connect(&connectDeadline, &QTimer::timeout, this, [this] {
        // The state check makes a late timeout harmless once a CONNACK or a failure has already
        // been handled.
        if (state == State::Connecting)
            drop(QStringLiteral("the broker did not answer within %1 s").arg(ConnectTimeout.count() / 1000));
    });
    closeDeadline.setSingleShot(true);
    closeDeadline.setInterval(CloseTimeout);
    // Gives the broker CloseTimeout to take DISCONNECT before the client is torn down regardless.
    connect(&closeDeadline, &QTimer::timeout, this, &MqttConnection::finishClose);
}

MqttConnection::~MqttConnection() {
    // The notifiers go first because they watch the client's socket, which mosquitto_destroy
    // closes.
    readNotifier.reset();
    writeNotifier.reset();
    if (client)
        mosquitto_destroy(client);
}

void MqttConnection::open() {
    // Only from Idle: a second open() while connecting or connected would replace the live client.
    // Once closed, the connection does not open again.
    if (state != State::Idle)
        return;
    attempt();
}

void MqttConnection::close() {
    // Stopping the retry first keeps a scheduled attempt from reopening what is being closed.
    retryTimer.stop();
    if (state == State::Connected) {
        state = State::Closing;
        mosquitto_disconnect(client);
        // libmosquitto closes the socket itself once DISCONNECT is written, often right here.
        if (mosquitto_socket(client) < 0) {
            finishClose();
            return;
        }
        // Otherwise DISCONNECT still waits in libmosquitto's buffer. The write notifier sends it,
        // afterLoop() finishes once the socket is gone or a step fails, and closeDeadline bounds
        // the wait.
        watchSocket();
        closeDeadline.start();
        return;
    }
    // Idle or Connecting has no session to end and finishes at once. Closing and Closed are left
    // alone, so closed() is emitted only once.
    if (state != State::Closing && state != State::Closed)
        finishClose();
}

std::optional<int> MqttConnection::publish(const QString &topic, const QByteArray &payload, bool retain) {
    if (state != State::Connected)
        return std::nullopt;
    int messageId = 0;
    const int result = mosquitto_publish(client, &messageId, topic.toUtf8().constData(), int(payload.size()),
                                         payload.constData(), QualityOfService, retain);
    if (result != MOSQ_ERR_SUCCESS) {
        // Passing the error to afterLoop() drops the connection and schedules a retry, as any
        // failed step does while connected.
        afterLoop(result);
        return std::nullopt;
    }
    // The message now waits in libmosquitto's output buffer; enabling the write notifier gets it
    // onto the socket.
    watchSocket();
    return messageId;
}

void MqttConnection::subscribe(const QString &topic) {
    // Kept even while disconnected, so afterLoop() subscribes it anew on each CONNACK; a topic
    // added twice is subscribed twice.
    subscriptions << topic;
    if (state == State::Connected) {
        mosquitto_subscribe(client, nullptr, topic.toUtf8().constData(), QualityOfService);
        watchSocket();
    }
}

void MqttConnection::attempt() {
    state = State::Connecting;
    lastLibraryError.clear();
    // The true asks for a clean session, and `this` becomes the user data that the static
    // callbacks cast back.
    client = mosquitto_new(clientId.toUtf8().constData(), true, this);
    if (!client) {
        // mosquitto_new reports its failure through errno.
        drop(QStringLiteral("cannot make an MQTT client: %1").arg(qt_error_string(errno)));
        return;
    }
    // The callbacks run inside the mosquitto_loop_* calls on this thread and only record what
    // happened.
    mosquitto_connect_callback_set(client, &MqttConnection::onConnect);
    mosquitto_publish_callback_set(client, &MqttConnection::onPublish);
    mosquitto_log_callback_set(client, &MqttConnection::onLog);
    mosquitto_message_callback_set(client, &MqttConnection::onMessage);
    // The caller keeps every message until it is acknowledged, so libmosquitto need not hold back.
    mosquitto_max_inflight_messages_set(client, 0);
    const QByteArray willTopic = will.topic.toUtf8();
    // The will is retained at QoS 1, so a broker that loses this client without DISCONNECT leaves
    // it as the last word on the topic.
    int result = mosquitto_will_set(client, willTopic.constData(), int(will.payload.size()),
                                    will.payload.constData(), QualityOfService, true);
    // Each step runs only while the ones before it succeeded, so the first failing call's code
    // reaches describe(). A null password sends the user name alone.
    if (result == MOSQ_ERR_SUCCESS && !settings.user.isEmpty())
        result =
            mosquitto_username_pw_set(client, settings.user.toUtf8().constData(),
                                      settings.password.isNull() ? nullptr : settings.password.constData());
    if (result == MOSQ_ERR_SUCCESS && !settings.caFile.isEmpty())
        result = mosquitto_tls_set(client, QFile::encodeName(settings.caFile).constData(), nullptr, nullptr,
                                   nullptr, nullptr);
    if (result == MOSQ_ERR_SUCCESS)
        result = mosquitto_connect_async(client, settings.host.toUtf8().constData(), settings.port,
                                         KeepAliveSeconds);
    if (result != MOSQ_ERR_SUCCESS) {
        drop(describe(result));
        return;
    }
    // Both notifiers watch the socket that mosquitto_connect_async just opened; each activation
    // runs one loop step and then afterLoop().
    readNotifier = std::make_unique<QSocketNotifier>(mosquitto_socket(client), QSocketNotifier::Read);
    writeNotifier = std::make_unique<QSocketNotifier>(mosquitto_socket(client), QSocketNotifier::Write);
    connect(readNotifier.get(), &QSocketNotifier::activated, this,
            [this] { afterLoop(mosquitto_loop_read(client, 1)); });
    connect(writeNotifier.get(), &QSocketNotifier::activated, this,
            [this] { afterLoop(mosquitto_loop_write(client, 1)); });
    keepAliveTimer.start();
    connectDeadline.start();
    // Whether CONNECT still waits to be written decides if the write notifier starts enabled.
    watchSocket();
}

void MqttConnection::afterLoop(int result) {
    // A step that ran after releaseClient() has nothing to report.
    if (!client)
        return;
    // Everything the callbacks recorded is taken out before any signal is emitted. A listener that
    // publishes, closes or causes another step therefore starts from empty buffers, and nothing is
    // reported twice.
    const std::optional<int> connack = std::exchange(connackCode, std::nullopt);
    const std::vector<int> acknowledgedNow = std::exchange(acknowledgedIds, {});
    const std::vector<std::pair<QString, QByteArray>> receivedNow = std::exchange(receivedMessages, {});
    // While closing, an error or a closed socket is the expected end after DISCONNECT, not a
    // failure to retry.
    if (state == State::Closing && (result != MOSQ_ERR_SUCCESS || mosquitto_socket(client) < 0)) {
        finishClose();
        return;
    }
    // A refusal also ends the step with an error; its reason is the better one to tell.
    if (connack && *connack != 0) {
        drop(QStringLiteral("the broker refused the connection: %1")
                 .arg(QString::fromUtf8(mosquitto_connack_string(*connack))));
        return;
    }
    // A step that succeeded but left no socket means the broker hung up; describe() words
    // MOSQ_ERR_SUCCESS that way.
    if (result != MOSQ_ERR_SUCCESS || mosquitto_socket(client) < 0) {
        drop(describe(result));
        return;
    }
    // A CONNACK of zero stops the deadline and restarts the back-off. Each remembered topic is
    // subscribed again because every client starts with a clean session.
    if (connack) {
        state = State::Connected;
        connectDeadline.stop();
        failedAttempts = 0;
        for (const QString &topic : std::as_const(subscriptions))
            mosquitto_subscribe(client, nullptr, topic.toUtf8().constData(), QualityOfService);
        emit connected();
        if (!client)
            return; // closed by a listener
    }
    for (const int messageId : acknowledgedNow)
        emit acknowledged(messageId);
    for (const auto &[topic, payload] : receivedNow) {
        if (!client)
            return; // closed by a listener
        emit messageReceived(topic, payload);
    }
    // Anything queued during this step or by listeners decides whether the write notifier stays
    // on.
    watchSocket();
}

void MqttConnection::watchSocket() {
    // The write notifier is enabled only while libmosquitto has bytes to write; otherwise a
    // writable socket would wake the loop over and over.
    if (client && writeNotifier)
        writeNotifier->setEnabled(mosquitto_want_write(client));
}

void MqttConnection::releaseClient() {
    // Afterwards no timer or notifier refers to the destroyed client, and no recorded callback
    // result survives to be reported for the next one.
    keepAliveTimer.stop();
    connectDeadline.stop();
    release(readNotifier);
    release(writeNotifier);
    if (client) {
        mosquitto_destroy(client);
        client = nullptr;
    }
    connackCode.reset();
    acknowledgedIds.clear();
    receivedMessages.clear();
}

void MqttConnection::drop(const QString &reason) {
    // The retry is armed before connectionFailed() is emitted, so a listener that calls close() in
    // reaction stops it.
    releaseClient();
    state = State::Idle;
    // The count grows until a CONNACK resets it: a third failure in a row waits 4 s.
    ++failedAttempts;
    retryTimer.start(reconnectDelay(failedAttempts));
    emit connectionFailed(reason);
}

void MqttConnection::finishClose() {
    closeDeadline.stop();
    retryTimer.stop();
    releaseClient();
    state = State::Closed;
    emit closed();
}

QString MqttConnection::describe(int result) const {
    // MOSQ_ERR_ERRNO puts the reason in errno. MOSQ_ERR_SUCCESS only arrives here from afterLoop()
    // when a step succeeded but the socket was gone.
    QString reason = result == MOSQ_ERR_ERRNO     ? qt_error_string(errno)
                     : result == MOSQ_ERR_SUCCESS ? QStringLiteral("the broker closed the connection")
                                                  : QString::fromUtf8(mosquitto_strerror(result));
    // libmosquitto's texts are sentences; this one ends up inside another.
    while (reason.endsWith(u'.'))
        reason.chop(1);
    // This is the last error-level line libmosquitto logged since attempt() cleared it.
    if (!lastLibraryError.isEmpty())
        reason += QStringLiteral(" (%1)").arg(lastLibraryError);
    return reason;
}

void MqttConnection::onConnect(struct mosquitto *, void *self, int code) {
    // A non-zero code is a refusal, which afterLoop() turns into drop().
    static_cast<MqttConnection *>(self)->connackCode = code;
}

void MqttConnection::onPublish(struct mosquitto *, void *self, int messageId) {
    // The id is the one publish() returned; with QoS 1 it arrives once the broker acknowledges.
    static_cast<MqttConnection *>(self)->acknowledgedIds.push_back(messageId);
}

void MqttConnection::onMessage(struct mosquitto *, void *self, const struct mosquitto_message *message) {
    // Topic and payload are copied out because libmosquitto frees the message after the callback
    // returns.
    static_cast<MqttConnection *>(self)->receivedMessages.emplace_back(
        QString::fromUtf8(message->topic),
        QByteArray(static_cast<const char *>(message->payload), message->payloadlen));
}

void MqttConnection::onLog(struct mosquitto *, void *self, int level, const char *text) {
    // Only the latest error-level line is kept, for describe().
    if (level == MOSQ_LOG_ERR)
        static_cast<MqttConnection *>(self)->lastLibraryError = QString::fromUtf8(text);
}
