// Figures for the InfluxDB output; a measuring tool, not a test.
//   bench_influx [ANSWERS]
// 1. An answer handed to the writer until Debian's influxd on loopback has acknowledged its
//    write (204), one answer at a time.
// 2. Heap held by the outage queue for an hour of answers (2400 at one per 1.5 s) and for a
//    full queue (3600), with no server to take them.

#include "support/BrokerFixture.h"
#include "support/InfluxFixture.h"

#include "publish/InfluxWriter.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>

namespace {

using Clock = std::chrono::steady_clock;

// The same four readings, with padded values, are used for every answer in both measurements.
const std::vector<ShownReading> FourReadings = {
    {"U1", " 230.1", "V"}, {"I1", " 1.234", "A"}, {"P1", "  0.28", "KW"}, {"PF1", "0.98", " "}};

// values is taken by copy and sorted. A share picks the element at floor(share × (n − 1)), so with
// 200 times the median is element 99 and the 90 % figure element 179.
void printSpread(const char *what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto at = [&values](double share) { return values[size_t(share * double(values.size() - 1))]; };
    std::printf("%s: median %.3f ms, 90 %% %.3f ms, max %.3f ms (%zu)\n", what, at(0.5), at(0.9),
                values.back(), values.size());
}

int latency(int answers) {
    InfluxServer server;
    if (const QString error = server.start(); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    server.query(QStringLiteral("CREATE DATABASE bench"));
    InfluxSettings settings;
    settings.writeUrl = QUrl(server.writeUrl(QStringLiteral("bench")));
    InfluxWriter writer(settings, QStringLiteral("bench"));
    std::vector<double> times;
    // Answers are stamped 1.5 s apart from start (number × 1500 ms), whatever the real pace of the
    // loop.
    const QDateTime start = QDateTime::currentDateTime();
    for (int number = 0; number < answers; ++number) {
        const auto handed = Clock::now();
        writer.takeAnswer(start.addMSecs(qint64(number) * 1500), publishedReadings(FourReadings));
        // Waits until the queue is empty, meaning the write was acknowledged, or until 10 s pass,
        // waking at least every 10 ms.
        while (writer.queuedAnswers() > 0 && Clock::now() - handed < std::chrono::seconds(10))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        if (writer.queuedAnswers() > 0) {
            std::fprintf(stderr, "answer %d not written within 10 s\n", number);
            return 1;
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - handed).count());
    }
    // A complete run gives answers × 4 points, one per reading.
    const QList<QJsonArray> count = seriesRows(
        server.query(QStringLiteral("SELECT count(value) FROM powerclamp"), QStringLiteral("bench")));
    std::printf("points in the database: %d of %d\n", count.isEmpty() ? 0 : count.front().at(1).toInt(),
                answers * 4);
    printSpread("answer to InfluxDB write acknowledged (4 readings, loopback)", times);
    return 0;
}

int queueMemory() {
    for (const int answers : {2400, 3600}) {
        InfluxSettings settings;
        // A free loopback port with no server behind it, so every write is refused.
        settings.writeUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/write?db=bench").arg(freeLoopbackPort()));
        InfluxWriter writer(settings, QStringLiteral("bench"));
        const QDateTime start = QDateTime::currentDateTime();
        // The first answer's failed write makes the writer wait before trying again.
        bool refused = false;
        QObject::connect(&writer, &InfluxWriter::notice, [&refused] { refused = true; });
        // Only after the first refusal are the other answers handed over, so the heap difference
        // covers queued answers alone.
        writer.takeAnswer(start, publishedReadings(FourReadings));
        while (!refused)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        // uordblks is the heap in use. The difference is divided by answers − 1, the count handed
        // over between the two readings: 2399 for the hour's figure.
        const size_t before = mallinfo2().uordblks;
        for (int number = 1; number < answers; ++number)
            writer.takeAnswer(start.addMSecs(qint64(number) * 1500), publishedReadings(FourReadings));
        const size_t after = mallinfo2().uordblks;
        std::printf("queue of %zu answers (4 readings each, %d dropped): %.1f KiB heap, %.0f bytes an answer\n",
                    writer.queuedAnswers(), int(writer.droppedAnswers()), double(after - before) / 1024,
                    double(after - before) / (answers - 1));
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    // Without an argument, 200 answers are timed.
    const int answers = argc > 1 ? std::atoi(argv[1]) : 200;
    int failures = latency(answers);
    failures += queueMemory();
    // A failure in either part gives exit status 1.
    return failures == 0 ? 0 : 1;
}
