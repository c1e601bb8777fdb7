/*
 * Runs the meter simulator as a child process behind a symbolic link. It recovers every request
 * the simulator heard, as raw bytes, from its verbose log on standard error. The constructor waits
 * for the first output line, a device path, before setting started, and the destructor ends the
 * process with terminate and then kill. hearsPoll builds on requests(), and the free helpers map
 * port numbers to devices and turn that map into command-line arguments.
 */
#include "SimulatedMeter.h"

#include "link/Protocol.h"

#include <QTest>

#include <cctype>
#include <csignal>

SimulatedMeter::SimulatedMeter(const QString &linkPath, const QStringList &options) {
    process.setProgram(QStringLiteral(METERSIM_PATH));
    // Verbose: the simulator logs each request it hears, which is how a test sees what reached it.
    process.setArguments(QStringList{QStringLiteral("--link"), linkPath,
                                     QStringLiteral("--exit-on-stdin-eof"), QStringLiteral("--verbose")} +
                         options);
    process.start();
    // started is true only if the process starts and, within 5 seconds, its first output line
    // begins with "/dev/".
    started = process.waitForStarted(5000) && process.waitForReadyRead(5000) &&
              process.readLine().startsWith("/dev/");
}

SimulatedMeter::~SimulatedMeter() {
    if (process.state() == QProcess::NotRunning)
        return;
    // The simulator gets 3 seconds to end after terminate before it is killed.
    process.terminate();
    if (!process.waitForFinished(3000))
        process.kill();
}

void SimulatedMeter::signal(int number) {
    ::kill(pid_t(process.processId()), number);
}

QList<QByteArray> SimulatedMeter::requests() {
    // "[  1.234567] request B1 A5 00 06 05 ..." and then what became of it.
    static const QByteArray marker("] request ");
    // Standard error arrives in chunks, so the text after the last newline is kept in
    // unfinishedLine and joined to the next read.
    QList<QByteArray> lines = (unfinishedLine + process.readAllStandardError()).split('\n');
    unfinishedLine = lines.takeLast();
    for (const QByteArray &line : lines) {
        const qsizetype start = line.indexOf(marker);
        if (start < 0)
            continue;
        QByteArray request;
        // Tokens are read as hex bytes up to the first one that is not two hex digits, which ends
        // the request before the words about what became of it.
        for (const QByteArray &token : line.mid(start + marker.size()).split(' ')) {
            if (token.size() != 2 || !std::isxdigit(uint8_t(token[0])) || !std::isxdigit(uint8_t(token[1])))
                break;
            request += QByteArray::fromHex(token);
        }
        heard << request;
    }
    // heard only grows across calls, so an index taken before a wait still points at the same
    // request afterwards.
    return heard;
}

bool SimulatedMeter::hearsPoll() {
    const qsizetype before = requests().size();
    if (!QTest::qWaitFor([&] { return requests().size() > before; }, 3000))
        return false;
    // heard.at(before) is the first request heard after the wait began; requestType gives 0 for a
    // request shorter than five bytes.
    const uint8_t type = requestType(heard.at(before));
    return type == RequestType::Realtime || type == RequestType::LinkCheck;
}

PortDevices portsForTest(int meterPort, const QString &meterLink, const QString &nowhere) {
    PortDevices ports;
    // Every port from 1 to 16 gets a device: meterLink for meterPort and nowhere for all the
    // others.
    for (int port = 1; port <= 16; ++port)
        ports[port] = port == meterPort ? meterLink : nowhere;
    return ports;
}

QStringList portArguments(const PortDevices &ports) {
    QStringList arguments;
    for (const auto &[port, device] : ports)
        arguments << QStringLiteral("--port") << QStringLiteral("%1=%2").arg(port).arg(device);
    return arguments;
}
