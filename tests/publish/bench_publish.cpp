// Figures for the network outputs; a measuring tool, not a test.
//   bench_publish [ANSWERS] [SCRAPES]
// 1. An answer handed to the publisher until a subscriber on the same machine has its state
//    message (Debian's mosquitto on loopback, QoS 1), one answer every 20 ms.
// 2. A scrape of /metrics over a new loopback connection, from request to the whole answer.
// 3. Heap held by the outage queue for an hour of answers (2400 at one per 1.5 s) and for a
//    full queue (3600), with no broker to take them.
// 4. An answer handed to the InfluxDB writer until Debian's influxd on loopback has acknowledged
//    its write (204), one answer at a time (ANSWERS of them).
// 5. Heap held by the InfluxDB writer's outage queue, as in 3, with no server to take them.

#include "support/BrokerFixture.h"
#include "support/InfluxFixture.h"
#include "support/MeterTexts.h"

#include "publish/InfluxWriter.h"
#include "publish/MetricsServer.h"
#include "publish/MqttPublisher.h"
#include "publish/ReadingsPublisher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Four readings with their display texts as the meter shows them; every part hands these, and
// latency replaces the first with a numbered one.
const std::vector<Reading> FourReadings = meterReadings(
    {{"U1", " 230.1", "V"}, {"I1", " 1.234", "A"}, {"P1", " 0.280", "KW"}, {"PF1", "0.98", " "}});

// Any steady_clock duration as fractional milliseconds.
double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

void printSpread(const char *what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // The value at a share of the sorted range, with the index rounded down: with 500 values, 0.5
    // picks index 249 and 0.9 picks index 449.
    const auto at = [&values](double share) { return values[size_t(share * double(values.size() - 1))]; };
    std::printf("%s: median %.3f ms, 90 %% %.3f ms, max %.3f ms (%zu)\n", what, at(0.5), at(0.9),
                values.back(), values.size());
}

int latency(int answers) {
    // The broker is started and the subscriber subscribed before the first answer is handed, so no
    // state message can pass unseen.
    MosquittoBroker broker;
    const QString error = broker.start();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString topic = QStringLiteral("powerclamp/bench/state");
    MqttSubscriber subscriber(broker.port(), {topic});
    subscriber.waitSubscribed();
    PublishSettings settings;
    settings.meterName = QStringLiteral("bench");
    settings.mqtt = MqttSettings{};
    settings.mqtt->host = QStringLiteral("127.0.0.1");
    settings.mqtt->port = broker.port();
    RunReadings run([] { return QDateTime::currentMSecsSinceEpoch(); });
    ReadingsPublisher publisher(settings, run);
    QString startError;
    publisher.start(&startError);
    std::map<int, Clock::time_point> handedAt;
    // The first 20 answers are handed and awaited like the rest, but they are left out of the
    // figures.
    constexpr int Warmup = 20;
    for (int number = 0; number < Warmup + answers; ++number) {
        std::vector<Reading> readings = FourReadings;
        // The first reading carries the answer's number, which is read back from the state
        // message's u1 field to find when that answer was handed.
        readings.front() = meterReading({"U1", QString::number(number), "V"});
        handedAt[number] = Clock::now();
        run.takeAnswer(QDateTime::currentDateTime(), readings);
        // qWait runs the event loop for 20 ms, which both paces the answers and lets the publisher
        // send.
        QTest::qWait(20);
    }
    // Waits up to 30 s for all of them, warm-up included, before any delay is worked out.
    if (!subscriber.waitForCount(topic, size_t(Warmup + answers), 30000)) {
        std::fprintf(stderr, "not every state message arrived\n");
        return 1;
    }
    std::vector<double> delays;
    for (const ReceivedMessage &message : subscriber.messagesOn(topic)) {
        const int number = QJsonDocument::fromJson(message.payload).object().value("u1").toInt();
        if (number >= Warmup)
            delays.push_back(milliseconds(message.receivedAt - handedAt.at(number)));
    }
    printSpread("answer handed to the publisher -> subscriber has its state message", delays);
    return 0;
}

// One GET over a new connection; the time until the whole body is in.
std::optional<double> scrapeOnce(uint16_t port) {
    const int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The clock starts before connecting, so the TCP handshake is part of the time.
    const auto start = Clock::now();
    if (::connect(socketFd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(socketFd);
        return std::nullopt;
    }
    const char request[] = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // sizeof request - 1 leaves the array's terminating NUL out of what is sent.
    if (::send(socketFd, request, sizeof request - 1, 0) < 0) {
        ::close(socketFd);
        return std::nullopt;
    }
    QByteArray answer;
    char buffer[4096];
    std::optional<qsizetype> wholeSize;
    // Reads until the length given by Content-Length has arrived, or until the peer closes or recv
    // fails.
    while (!wholeSize || answer.size() < *wholeSize) {
        const ssize_t got = ::recv(socketFd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        answer.append(buffer, qsizetype(got));
        const qsizetype headerEnd = answer.indexOf("\r\n\r\n");
        if (!wholeSize && headerEnd >= 0) {
            // Searched in a lowered copy, so any case of the header name matches; lowering keeps
            // the length, so the position holds in the original. Without the header the read stops
            // and the scrape counts as failed.
            const qsizetype lengthAt = answer.toLower().indexOf("content-length:");
            if (lengthAt < 0)
                break;
            const qsizetype lineEnd = answer.indexOf("\r\n", lengthAt);
            // Header end, plus the four bytes of the blank line, plus the body length; 15 skips
            // past "content-length:". With the headers ending at 100 and Content-Length: 350, the
            // whole answer is 454 bytes.
            wholeSize =
                headerEnd + 4 + answer.mid(lengthAt + 15, lineEnd - lengthAt - 15).trimmed().toLongLong();
        }
    }
    const auto end = Clock::now();
    ::close(socketFd);
    // A short answer or any status but 200 counts as failed.
    if (!wholeSize || answer.size() < *wholeSize || !answer.startsWith("HTTP/1.1 200"))
        return std::nullopt;
    return milliseconds(end - start);
}

int scrapes(int count) {
    MeterMetrics metrics(QStringLiteral("bench"));
    // A link and one answer, so the metrics text has something to render.
    metrics.takeLink(true);
    metrics.takeAnswer(QDateTime::currentDateTime(), publishedReadings(FourReadings));
    MetricsServer server(metrics);
    QString error;
    // Port 0 lets the system choose a free port, which start returns.
    const std::optional<uint16_t> port = server.start(QHostAddress::LocalHost, 0, &error);
    if (!port) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::vector<double> times;
    // The client runs on a thread of its own; this thread serves, in a real event loop (QTest's
    // waits sleep between rounds of events, which would be timed too).
    QEventLoop serving;
    std::thread client([&] {
        for (int scrape = 0; scrape < count; ++scrape)
            if (const std::optional<double> time = scrapeOnce(*port))
                times.push_back(*time);
        // A queued call runs in the thread that owns the loop, so it ends exec there once every
        // scrape is done.
        QMetaObject::invokeMethod(&serving, &QEventLoop::quit, Qt::QueuedConnection);
    });
    serving.exec();
    // times is written only on the client thread and read only after join, so it needs no lock.
    client.join();
    // Any failed scrape makes this part fail.
    if (times.size() != size_t(count)) {
        std::fprintf(stderr, "%zu of %d scrapes failed\n", size_t(count) - times.size(), count);
        return 1;
    }
    std::printf("metrics text: %lld bytes\n",
                static_cast<long long>(metrics.render(QDateTime::currentMSecsSinceEpoch()).size()));
    printSpread("scrape of /metrics over a new loopback connection", times);
    return 0;
}

size_t heapInUse() {
    // glibc's count of bytes in allocated chunks; it covers the main arena only.
    return mallinfo2().uordblks;
}

int queueMemory() {
    for (const int answers : {2400, 3600}) {
        MqttSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = freeLoopbackPort(); // nobody listens
        MqttPublisher publisher(settings, QStringLiteral("bench"), DeviceInfo{});
        publisher.start();
        const QDateTime start = QDateTime::currentDateTime();
        // Measured after the publisher is built and started, so the difference is what queueing
        // the answers adds.
        const size_t before = heapInUse();
        // Answer times step by 1.5 s, as at the meter's pace.
        for (int number = 0; number < answers; ++number)
            publisher.takeAnswer(start.addMSecs(qint64(number) * 1500), publishedReadings(FourReadings));
        const size_t after = heapInUse();
        // Bytes per answer: for example, 360 KiB over 2400 answers is 368,640 / 2400 ≈ 154 bytes.
        std::printf(
            "queue of %zu answers (4 readings each, %d dropped): %.1f KiB heap, %.0f bytes an answer\n",
            publisher.queuedStateMessages(), int(publisher.droppedStateMessages()),
            double(after - before) / 1024, double(after - before) / answers);
    }
    return 0;
}

int influxLatency(int answers) {
    InfluxServer server;
    if (const QString error = server.start(); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // InfluxDB needs the database to exist before the writer's first write.
    server.query(QStringLiteral("CREATE DATABASE bench"));
    InfluxSettings settings;
    settings.writeUrl = QUrl(server.writeUrl(QStringLiteral("bench")));
    InfluxWriter writer(settings, QStringLiteral("bench"));
    std::vector<double> times;
    const QDateTime start = QDateTime::currentDateTime();
    for (int number = 0; number < answers; ++number) {
        const auto handed = Clock::now();
        writer.takeAnswer(start.addMSecs(qint64(number) * 1500), publishedReadings(FourReadings));
        // An empty queue stands for the write having been taken, with up to 10 s allowed for each
        // answer; processEvents blocks for new events up to 10 ms at a time instead of spinning.
        while (writer.queuedAnswers() > 0 && Clock::now() - handed < std::chrono::seconds(10))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        if (writer.queuedAnswers() > 0) {
            std::fprintf(stderr, "answer %d not written within 10 s\n", number);
            return 1;
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - handed).count());
    }
    const QList<QJsonArray> count = seriesRows(
        server.query(QStringLiteral("SELECT count(value) FROM powerclamp"), QStringLiteral("bench")));
    // Each answer's four readings should be four points; the count is taken from the first row's
    // second column, after the time column.
    std::printf("points in the database: %d of %d\n", count.isEmpty() ? 0 : count.front().at(1).toInt(),
                answers * 4);
    printSpread("answer to InfluxDB write acknowledged (4 readings, loopback)", times);
    return 0;
}

int influxQueueMemory() {
    for (const int answers : {2400, 3600}) {
        InfluxSettings settings;
        settings.writeUrl =
            QUrl(QStringLiteral("http://127.0.0.1:%1/write?db=bench").arg(freeLoopbackPort()));
        InfluxWriter writer(settings, QStringLiteral("bench"));
        const QDateTime start = QDateTime::currentDateTime();
        // The first answer's failed write makes the writer wait before trying again.
        bool refused = false;
        QObject::connect(&writer, &InfluxWriter::notice, [&refused] { refused = true; });
        writer.takeAnswer(start, publishedReadings(FourReadings));
        // Waits until the first write has failed, so the answers below are queued while the writer
        // waits rather than being sent.
        while (!refused)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        const size_t before = heapInUse();
        for (int number = 1; number < answers; ++number)
            writer.takeAnswer(start.addMSecs(qint64(number) * 1500), publishedReadings(FourReadings));
        const size_t after = heapInUse();
        // The first answer came before the heap was measured, so the heap is divided over answers
        // - 1, which is 2399 or 3599.
        std::printf(
            "queue of %zu answers (4 readings each, %d dropped): %.1f KiB heap, %.0f bytes an answer\n",
            writer.queuedAnswers(), int(writer.droppedAnswers()), double(after - before) / 1024,
            double(after - before) / (answers - 1));
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    const int answers = argc > 1 ? std::atoi(argv[1]) : 500;
    const int scrapeCount = argc > 2 ? std::atoi(argv[2]) : 500;
    // The parts run in turn, each returning 0 or 1; the exit status is 1 if any of them failed.
    int failures = latency(answers);
    failures += scrapes(scrapeCount);
    failures += queueMemory();
    failures += influxLatency(answers);
    failures += influxQueueMemory();
    return failures == 0 ? 0 : 1;
}
