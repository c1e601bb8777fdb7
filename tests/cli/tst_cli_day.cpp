// `powerclamp-cli log` on the virtual clock. A day: the meter is unplugged 20 times and the
// disk refuses writes 5 times (a real file size limit), yet every answer the program received is
// in the files exactly once, in order, whole, and each file begins with its header. And the end:
// what waits in memory gets its last chance at the disk.
#include "cli/LogCommand.h"
#include "link/Protocol.h"
#include "support/FailingDisk.h"
#include "support/FakeLinkPlatform.h"
#include "support/ScriptedMeter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <limits>
#include <optional>

#include <unistd.h>

namespace {

constexpr int MeterPort = 2;
constexpr int64_t HourMs = 3600 * 1000;
constexpr int64_t DayMs = 24 * HourMs;
constexpr int Unplugs = 20;
constexpr int WriteFailureSpells = 5;
constexpr int64_t UnpluggedMs = 45 * 1000;
constexpr int64_t SpellMs = 20 * 60 * 1000; // 800 answers: well inside what the log keeps

// The meter behind the port: its n-th answer that reaches the program carries n as U1's value,
// so the file shows which answers it holds.
struct NumberingMeter {
    NumberingMeter(FakeLinkPlatform &platform, int port) : platform(platform), port(port) {
        platform.serial->openOutcome[port] = CommNoError;
        platform.serial->onOutput[port] = [this](const QByteArray &request) { heard(request); };
    }

    void heard(const QByteArray &request) {
        const uint8_t type = uint8_t(request.at(TypeOffset));
        QByteArray payload;
        if (type == RequestType::LinkCheck)
            payload = QByteArray::fromHex("55AA");
        else if (type != RequestType::Realtime)
            return;
        platform.clock.callAfter(5, [this, type, payload] {
            FakeSerialControl *serial = platform.serial;
            if (!serial->PortOpen() || serial->CommPort() != port)
                return; // the answer finds no listener
            if (type == RequestType::LinkCheck) {
                serial->deliver(ScriptedMeter::frame(type, payload));
                return;
            }
            ++delivered;
            // U1 = n V, I1 = 1.000 A, two empty blocks.
            const QByteArray blocks = QByteArray("\x04\x03") +
                                      QByteArray::number(delivered).rightJustified(6, ' ') +
                                      QByteArray("\x31\x01") + " 1.000" + QByteArray(16, ' ');
            serial->deliver(ScriptedMeter::frame(type, blocks));
        });
    }

    void unplug() {
        platform.serial->openOutcome[port] = CommInvalidPort;
        if (platform.serial->CommPort() == port)
            platform.serial->unplug();
    }
    void plugIn() { platform.serial->openOutcome[port] = CommNoError; }

    FakeLinkPlatform &platform;
    int port;
    int delivered = 0;
};

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The standard error of a command, in a file.
struct SaidToFile {
    explicit SaidToFile(const QString &path) : file(path) {
        if (file.open(QIODevice::ReadWrite))
            stream = fdopen(dup(file.handle()), "w");
    }
    ~SaidToFile() { close(); }
    void close() {
        if (stream)
            std::fclose(stream);
        stream = nullptr;
    }
    QByteArray said() {
        close();
        return readAll(file.fileName());
    }
    QFile file;
    std::FILE *stream = nullptr;
};

// `log` into files the pattern names in a folder of its own, the numbering meter behind its port,
// its standard error in a file.
struct LogRun {
    explicit LogRun(const QString &pattern)
        : errors(folder.filePath(QStringLiteral("stderr.txt"))),
          command(platform, Console{stdout, errors.stream, false}, folder.filePath(pattern)) {
        QObject::connect(&command, &CliCommand::finished, [this](int status) { finishedWith = status; });
    }

    QTemporaryDir folder;
    FakeLinkPlatform platform;
    SaidToFile errors;
    LogCommand command;
    NumberingMeter meter{platform, MeterPort};
    int finishedWith = -1;
};

// 1 to count: every answer the meter delivered, in order.
QList<int> oneTo(int count) {
    QList<int> numbers;
    for (int n = 1; n <= count; ++n)
        numbers << n;
    return numbers;
}

} // namespace

class LogDayTest : public QObject {
    Q_OBJECT
private slots:
    void aDayWithUnplugsAndWriteFailures();
    void answersKeptInMemoryAreWrittenAtTheEnd();
};

void LogDayTest::aDayWithUnplugsAndWriteFailures() {
    LogRun run(QStringLiteral("readings-%Y-%m-%d.csv"));
    QVERIFY(run.folder.isValid() && run.errors.stream);
    FakeLinkPlatform &platform = run.platform;
    NumberingMeter &meter = run.meter;

    // Unplugs spread over the day; the write failures fall between them.
    for (int unplug = 0; unplug < Unplugs; ++unplug) {
        const int64_t at = (unplug + 1) * DayMs / (Unplugs + 1) + 317 * unplug;
        platform.clock.callAfter(at, [&meter] { meter.unplug(); });
        platform.clock.callAfter(at + UnpluggedMs, [&meter] { meter.plugIn(); });
    }
    std::optional<FileSizeLimit> diskFull;
    const QString files = run.folder.path();
    for (int spell = 0; spell < WriteFailureSpells; ++spell) {
        const int64_t at = (2 * spell + 1) * DayMs / (2 * WriteFailureSpells + 1) + 1000;
        // No room beyond the file the log writes now, today's.
        platform.clock.callAfter(at, [&diskFull, files] {
            const QFileInfoList today =
                QDir(files).entryInfoList({"readings-*.csv"}, QDir::Files, QDir::Name);
            diskFull.emplace(long(today.constLast().size()));
        });
        platform.clock.callAfter(at + SpellMs, [&diskFull] { diskFull.reset(); });
    }

    QElapsedTimer wallClock;
    wallClock.start();
    run.command.start();
    for (int64_t hour = 0; hour < 24; ++hour) {
        platform.clock.advance(HourMs);
        platform.serial->log.clear();
    }
    run.command.end(SIGTERM);
    const qint64 wallMs = wallClock.elapsed();
    QCOMPARE(run.finishedWith, 0);

    // Every answer received, once, in order, across the day's two files.
    const QStringList names = QDir(files).entryList({"readings-*.csv"}, QDir::Files, QDir::Name);
    QCOMPARE(names, (QStringList{"readings-2026-12-10.csv", "readings-2026-12-11.csv"}));
    QList<int> numbers;
    int lost = 0, regained = 0;
    for (const QString &name : names) {
        const QByteArray content = readAll(QDir(files).filePath(name));
        QVERIFY(content.startsWith("time,item,value,unit,base_value,base_unit\r\n"));
        QVERIFY(content.endsWith("\r\n"));
        for (const QByteArray &row : content.split('\n')) {
            const QList<QByteArray> fields = row.trimmed().split(',');
            if (fields.size() != 6)
                continue;
            if (fields[1] == "U1")
                numbers << fields[2].trimmed().replace('"', "").toInt();
            lost += fields[2] == "Unconnected";
            regained += fields[2] == "Connected";
        }
    }
    QCOMPARE(numbers, oneTo(meter.delivered));
    QCOMPARE(lost, Unplugs);
    QCOMPARE(regained, Unplugs);
    QCOMPARE(run.command.unattendedLog()->droppedAnswers(), qint64(0));
    // The run keeps the day, as the window does: every answer and each loss, and their statistics.
    const RunReadings &kept = run.command.readings();
    QCOMPARE(kept.history().answers().size(), size_t(meter.delivered + Unplugs));
    const std::vector<ItemStatistics> statistics = kept.statistics(0, std::numeric_limits<qint64>::max());
    QCOMPARE(kept.history().items().at(0).name, QStringLiteral("U1"));
    QCOMPARE(statistics.at(0).numbers, size_t(meter.delivered));
    QCOMPARE(statistics.at(0).lowest.value, 1.0);
    QCOMPARE(statistics.at(0).highest.value, double(meter.delivered));
    QCOMPARE(kept.link(), RunReadings::Link::Up);
    const QByteArray said = run.errors.said();
    QCOMPARE(said.count("the answers are kept in memory"), WriteFailureSpells);
    QCOMPARE(said.count("is written again"), WriteFailureSpells);
    qInfo("a day: %d answers, %d unplugs, %d write-failure spells, %lld ms of wall time", meter.delivered,
          Unplugs, WriteFailureSpells, wallMs);
}

// The disk refuses writes, then has room again just before SIGTERM: the answers kept in memory go
// into the file as the program ends, not at a retry that never comes.
void LogDayTest::answersKeptInMemoryAreWrittenAtTheEnd() {
    LogRun run(QStringLiteral("readings.csv"));
    QVERIFY(run.folder.isValid() && run.errors.stream);
    const QString path = run.folder.filePath(QStringLiteral("readings.csv"));

    run.command.start();
    run.platform.clock.advance(10 * 1000);
    {
        FileSizeLimit full(long(QFileInfo(path).size()));
        run.platform.clock.advance(10 * 1000);
        QVERIFY(run.command.unattendedLog()->pending() >= 5);
    }
    run.command.end(SIGTERM);
    QCOMPARE(run.finishedWith, 0);
    QCOMPARE(run.command.unattendedLog()->pending(), size_t(0));
    QList<int> numbers;
    for (const QByteArray &row : readAll(path).split('\n'))
        if (row.contains(",U1,"))
            numbers << row.split(',').at(2).trimmed().replace('"', "").toInt();
    QCOMPARE(numbers, oneTo(run.meter.delivered));
    QVERIFY(!run.errors.said().contains("could not be written before the end"));
}

QTEST_GUILESS_MAIN(LogDayTest)
#include "tst_cli_day.moc"
