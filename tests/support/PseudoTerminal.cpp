/*
 * Holds both descriptors of a raw pseudo-terminal and its path. Reads and writes go through the
 * device descriptor only. unplug, which the destructor also runs, closes both and sets them to -1,
 * so any later read or write does nothing.
 */
#include "support/PseudoTerminal.h"

#include "RawPseudoTerminal.h"

#include <QElapsedTimer>

#include <poll.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal() {
    const RawPseudoTerminal terminal = openRawPseudoTerminal();
    deviceFd = terminal.deviceFd;
    portFd = terminal.portFd;
    path = QString::fromStdString(terminal.path);
}

PseudoTerminal::~PseudoTerminal() {
    unplug();
}

void PseudoTerminal::write(const QByteArray &bytes) {
    qint64 written = 0;
    while (deviceFd >= 0 && written < bytes.size()) {
        const ssize_t now = ::write(deviceFd, bytes.constData() + written, size_t(bytes.size() - written));
        // A write that fails or takes nothing ends the loop silently, and the rest stays unsent.
        if (now <= 0)
            return;
        written += now;
    }
}

QByteArray PseudoTerminal::read(int count, int timeoutMs) {
    QByteArray bytes;
    QElapsedTimer elapsed;
    elapsed.start();
    // Each read takes up to 512 bytes, whatever is waiting, so the result can pass `count`: asking
    // for 4 bytes with 10 waiting returns all 10.
    while (deviceFd >= 0 && bytes.size() < count && elapsed.elapsed() < timeoutMs) {
        pollfd ready{deviceFd, POLLIN, 0};
        // Polls only for the part of timeoutMs still left; a timeout or an error ends the read
        // with what has arrived.
        if (poll(&ready, 1, int(timeoutMs - elapsed.elapsed())) <= 0)
            break;
        char buffer[512];
        const ssize_t now = ::read(deviceFd, buffer, sizeof buffer);
        if (now <= 0)
            break;
        bytes.append(buffer, int(now));
    }
    return bytes;
}

void PseudoTerminal::unplug() {
    if (portFd >= 0)
        ::close(portFd);
    if (deviceFd >= 0)
        ::close(deviceFd);
    portFd = deviceFd = -1;
}
