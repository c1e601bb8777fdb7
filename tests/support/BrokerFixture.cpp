/*
 * Runs a mosquitto broker as a child process in a temporary folder, relays TCP to it with faults a
 * test can switch on, and subscribes or publishes through libmosquitto. MosquittoBroker's
 * constructor picks ports, makes certificates and a password file with external tools and writes
 * the config, keeping the first failure in setupError, which start() returns before launching
 * anything. MqttSubscriber's callbacks run on libmosquitto's network thread and fill its record
 * under a mutex, while its wait methods poll that record from the test thread with the Qt event
 * loop running. publishMessage and retainedMessage each use a short-lived client of their own.
 */
#include "support/BrokerFixture.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <mosquitto.h>

namespace {

// Upper bound for each helper tool, for broker start-up and for each shutdown wait.
constexpr int ProcessTimeoutMs = 10000;

// MqttSubscriber's constructor passes this flag to call_once, so mosquitto_lib_init runs only for
// the first subscriber of the process.
std::once_flag libraryStarted;

// Runs a tool to its end. It returns empty on success, or the program and its merged output when
// the tool times out, crashes or exits non-zero; callers keep a non-empty result as the setup
// error.
QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(ProcessTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()));
    return {};
}

// True when something on the loopback port completes a TCP handshake within 200 ms; start() polls
// the broker's listeners with it.
bool acceptsConnections(uint16_t port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

} // namespace

// Port 0 lets the system choose. The server closes on return, so another process can take the port
// before the caller binds it.
uint16_t freeLoopbackPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Each accepted client gets a socket to the broker made as the client's child, so deleting the
// client deletes both. Bytes are copied each way as they arrive; while losing is set, client bytes
// are read and dropped, so the broker sees nothing and answers nothing. A broker disconnect closes
// the client, and a client disconnect deletes the pair.
FaultyLink::FaultyLink(uint16_t brokerPort) : brokerPort(brokerPort) {
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *client = server.nextPendingConnection()) {
            auto *broker = new QTcpSocket(client);
            broker->connectToHost(QHostAddress::LocalHost, this->brokerPort);
            connect(client, &QTcpSocket::readyRead, broker, [this, client, broker] {
                const QByteArray bytes = client->readAll();
                if (!losing)
                    broker->write(bytes);
            });
            connect(broker, &QTcpSocket::readyRead, client,
                    [client, broker] { client->write(broker->readAll()); });
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            connect(broker, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        }
    });
}

uint16_t FaultyLink::port() const {
    return server.serverPort();
}

// Accepted client sockets are direct children of the server, and broker sockets are children of
// those, so this aborts the client side of each relayed pair without a graceful close.
void FaultyLink::cutEveryConnection() {
    for (QTcpSocket *client : server.findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly))
        client->abort();
}

// Setup steps stop at the first error, which is kept in setupError for start() to report; the
// config is written even then.
MosquittoBroker::MosquittoBroker(Options options) : options(std::move(options)) {
    // Run as root, the broker drops to its own user, which must reach the folder and write its data.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::ExeOther);
    QDir(dir.path()).mkdir(QStringLiteral("data"));
    QFile::setPermissions(dir.filePath(QStringLiteral("data")), QFileDevice::Permissions(0x7777));
    // Ports are picked here, so port() and tlsPort() are known before start() and stay the same
    // across stop() and start().
    plainPort = freeLoopbackPort();
    if (this->options.tls) {
        securePort = freeLoopbackPort();
        setupError = makeCertificates();
    }
    // -b takes the password from the command line and -c creates the password file afresh.
    if (setupError.isEmpty() && !this->options.user.isEmpty())
        setupError = run(QStringLiteral(MOSQUITTO_PASSWD_PATH), {QStringLiteral("-b"), QStringLiteral("-c"),
                                                                 dir.filePath(QStringLiteral("passwords")),
                                                                 this->options.user, this->options.password});
    writeConfig();
}

MosquittoBroker::~MosquittoBroker() {
    stop();
}

QString MosquittoBroker::makeCertificates() {
    const auto path = [this](const char *name) { return dir.filePath(QLatin1String(name)); };
    const QString openssl = QStringLiteral(OPENSSL_PATH);
    // -nodes writes the private keys without a passphrase, so the broker loads them without
    // asking.
    const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                               QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    for (const char *ca : {"ca", "other-ca"}) {
        const QString name = QLatin1String(ca);
        const QString error = run(
            openssl, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                         QStringList{QStringLiteral("-keyout"), dir.filePath(name + QStringLiteral(".key")),
                                     QStringLiteral("-out"), dir.filePath(name + QStringLiteral(".crt")),
                                     QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                     QStringLiteral("/CN=powerclamp test ") + name});
        if (!error.isEmpty())
            return error;
    }
    QString error = run(openssl, QStringList{QStringLiteral("req")} + ecKey +
                                     QStringList{QStringLiteral("-keyout"), path("server.key"),
                                                 QStringLiteral("-out"), path("server.csr"),
                                                 QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
    if (!error.isEmpty())
        return error;
    QFile extensions(path("server.ext"));
    if (!extensions.open(QIODevice::WriteOnly) || extensions.write("subjectAltName=IP:127.0.0.1\n") < 0)
        return QStringLiteral("cannot write %1").arg(extensions.fileName());
    extensions.close();
    error = run(openssl, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                          path("server.csr"), QStringLiteral("-CA"), path("ca.crt"), QStringLiteral("-CAkey"),
                          path("ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                          path("server.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                          QStringLiteral("-extfile"), path("server.ext")});
    if (!error.isEmpty())
        return error;
    // Test keys only: the broker's own user must read them.
    for (const char *file : {"server.key", "server.crt", "ca.crt"})
        QFile::setPermissions(path(file),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return {};
}

void MosquittoBroker::writeConfig() {
    // The plain listener is always written. The TLS lines name a second listener followed by the
    // cafile, certfile and keyfile that belong to it. Anonymous clients are allowed only without a
    // user. The log goes to data/ with every type, so a failing start() can show all of it.
    QString config = QStringLiteral("listener %1 127.0.0.1\n").arg(plainPort);
    if (options.tls)
        config += QStringLiteral("listener %1 127.0.0.1\ncafile %2\ncertfile %3\nkeyfile %4\n")
                      .arg(QString::number(securePort), caFile(), dir.filePath(QStringLiteral("server.crt")),
                           dir.filePath(QStringLiteral("server.key")));
    if (options.user.isEmpty())
        config += QStringLiteral("allow_anonymous true\n");
    else
        config += QStringLiteral("allow_anonymous false\npassword_file %1\n")
                      .arg(dir.filePath(QStringLiteral("passwords")));
    if (options.persistence)
        config += QStringLiteral("persistence true\npersistence_location %1/\n")
                      .arg(dir.filePath(QStringLiteral("data")));
    config += QStringLiteral("log_dest file %1\nlog_type all\n")
                  .arg(dir.filePath(QStringLiteral("data/broker.log")));
    QFile file(dir.filePath(QStringLiteral("mosquitto.conf")));
    // A write failure is kept in setupError, so start() reports it instead of running a broker
    // without its config.
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
        setupError = QStringLiteral("cannot write %1").arg(file.fileName());
}

// Polls every 20 ms, with the Qt event loop running, until each configured listener accepts a
// connection. A broker that exits early ends the wait at once; either failure returns its output
// and log for the test to print. A start after stop() reuses the same folder, ports and config.
QString MosquittoBroker::start() {
    if (!setupError.isEmpty())
        return setupError;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(MOSQUITTO_PATH),
                  {QStringLiteral("-c"), dir.filePath(QStringLiteral("mosquitto.conf"))});
    if (!process.waitForStarted(ProcessTimeoutMs))
        return QStringLiteral("cannot start mosquitto: %1").arg(process.errorString());
    QDeadlineTimer deadline(ProcessTimeoutMs);
    while (!deadline.hasExpired()) {
        if (acceptsConnections(plainPort) && (!options.tls || acceptsConnections(securePort)))
            return {};
        if (process.state() == QProcess::NotRunning)
            break;
        QTest::qWait(20);
    }
    return QStringLiteral("mosquitto did not take connections: %1 %2")
        .arg(QString::fromLocal8Bit(process.readAll()), log());
}

// terminate sends SIGTERM so the broker can save what it persists; kill follows only if it has not
// exited in time. It returns at once when nothing runs, so the destructor may call it after an
// explicit stop().
void MosquittoBroker::stop() {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(ProcessTimeoutMs))
        process.kill();
    process.waitForFinished(ProcessTimeoutMs);
}

QString MosquittoBroker::caFile() const {
    return dir.filePath(QStringLiteral("ca.crt"));
}

QString MosquittoBroker::otherCaFile() const {
    return dir.filePath(QStringLiteral("other-ca.crt"));
}

// Empty until the broker has made its log file.
QString MosquittoBroker::log() const {
    QFile file(dir.filePath(QStringLiteral("data/broker.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Passing this as user data lets the static callbacks reach the object. An empty id becomes
// nullptr so the library makes one up, and clean session is the opposite of persistentSession.
// Reconnects retry each second without backoff, and connect_async with loop_start leaves the first
// connection and each later one to the network thread.
MqttSubscriber::MqttSubscriber(uint16_t port, QStringList topics, Options options)
    : topics(std::move(topics)) {
    std::call_once(libraryStarted, [] { mosquitto_lib_init(); });
    const QByteArray id = options.clientId.toUtf8();
    client = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), !options.persistentSession, this);
    mosquitto_connect_callback_set(client, &MqttSubscriber::onConnect);
    mosquitto_subscribe_callback_set(client, &MqttSubscriber::onSubscribe);
    mosquitto_message_callback_set(client, &MqttSubscriber::onMessage);
    if (!options.user.isEmpty())
        mosquitto_username_pw_set(client, options.user.toUtf8().constData(),
                                  options.password.toUtf8().constData());
    mosquitto_reconnect_delay_set(client, 1, 1, false);
    mosquitto_connect_async(client, "127.0.0.1", port, 10);
    mosquitto_loop_start(client);
}

// Disconnecting first ends the network thread's loop. loop_stop with force false then waits for
// that thread, so no callback runs after the client is destroyed.
MqttSubscriber::~MqttSubscriber() {
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, false);
    mosquitto_destroy(client);
}

// Runs on the network thread; code 0 means the broker accepted the connection. Each topic is
// subscribed at QoS 1.
void MqttSubscriber::onConnect(struct mosquitto *client, void *self, int code) {
    if (code != 0)
        return;
    // Again after every reconnect: a clean session forgets its subscriptions.
    for (const QString &topic : static_cast<MqttSubscriber *>(self)->topics)
        mosquitto_subscribe(client, nullptr, topic.toUtf8().constData(), 1);
}

// The first acknowledgement sets the flag. So with several topics, waitSubscribed can return
// before the last one is acknowledged.
void MqttSubscriber::onSubscribe(struct mosquitto *, void *self, int, int, const int *) {
    auto *subscriber = static_cast<MqttSubscriber *>(self);
    const std::lock_guard<std::mutex> lock(subscriber->mutex);
    subscriber->subscribed = true;
}

void MqttSubscriber::onMessage(struct mosquitto *, void *self, const struct mosquitto_message *message) {
    // The time is taken before the lock, so waiting for the mutex does not shift it. The payload
    // is copied because message belongs to the library after the callback.
    const auto now = std::chrono::steady_clock::now();
    auto *subscriber = static_cast<MqttSubscriber *>(self);
    const std::lock_guard<std::mutex> lock(subscriber->mutex);
    subscriber->received.push_back(
        {QString::fromUtf8(message->topic),
         QByteArray(static_cast<const char *>(message->payload), message->payloadlen), message->retain,
         message->qos, now});
}

// qWaitFor processes Qt events between checks, so a FaultyLink made on this thread keeps relaying
// while the test waits.
bool MqttSubscriber::waitSubscribed(int timeoutMs) {
    return QTest::qWaitFor(
        [this] {
            const std::lock_guard<std::mutex> lock(mutex);
            return subscribed;
        },
        timeoutMs);
}

// Each check hands done a copy of all messages so far, taken under the lock.
bool MqttSubscriber::waitFor(const std::function<bool(const std::vector<ReceivedMessage> &)> &done,
                             int timeoutMs) {
    return QTest::qWaitFor([&] { return done(messages()); }, timeoutMs);
}

bool MqttSubscriber::waitForCount(const QString &topic, size_t count, int timeoutMs) {
    return QTest::qWaitFor([&] { return messagesOn(topic).size() >= count; }, timeoutMs);
}

// A copy, so callers read it without holding the lock while the network thread keeps appending.
std::vector<ReceivedMessage> MqttSubscriber::messages() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return received;
}

std::vector<ReceivedMessage> MqttSubscriber::messagesOn(const QString &topic) const {
    std::vector<ReceivedMessage> onTopic;
    for (const ReceivedMessage &message : messages())
        if (message.topic == topic)
            onTopic.push_back(message);
    return onTopic;
}

// A fresh clean-session subscriber at QoS 1. It returns the first retained message on the topic,
// or nothing when the subscription is not acknowledged within 5 s or no retained message arrives.
// With the default 2000 ms, the message wait is 500 ms.
std::optional<ReceivedMessage> retainedMessage(uint16_t port, const QString &topic, int timeoutMs) {
    MqttSubscriber subscriber(port, {topic});
    if (!subscriber.waitSubscribed())
        return std::nullopt;
    // A retained message comes before the subscription is acknowledged; a short wait covers a slow thread.
    subscriber.waitForCount(topic, 1, timeoutMs / 4);
    for (const ReceivedMessage &message : subscriber.messagesOn(topic))
        if (message.retained)
            return message;
    return std::nullopt;
}

// A one-off client whose blocking connect and loop run on this thread. The publish callback sets
// the local flag through user data; at QoS 1 that happens once the broker's acknowledgement came
// back.
bool publishMessage(uint16_t port, const QString &topic, const QByteArray &payload, int timeoutMs) {
    struct mosquitto *client = mosquitto_new(nullptr, true, nullptr);
    if (!client)
        return false;
    bool published = false;
    mosquitto_user_data_set(client, &published);
    mosquitto_publish_callback_set(
        client, [](struct mosquitto *, void *done, int) { *static_cast<bool *>(done) = true; });
    if (mosquitto_connect(client, "127.0.0.1", port, 10) == MOSQ_ERR_SUCCESS &&
        mosquitto_publish(client, nullptr, topic.toUtf8().constData(), int(payload.size()),
                          payload.constData(), 1, false) == MOSQ_ERR_SUCCESS) {
        QElapsedTimer waited;
        waited.start();
        // Steps of up to 100 ms, until the acknowledgement, the timeout or a loop error.
        while (!published && waited.elapsed() < timeoutMs &&
               mosquitto_loop(client, 100, 1) == MOSQ_ERR_SUCCESS) {
        }
    }
    mosquitto_disconnect(client);
    mosquitto_destroy(client);
    return published;
}
