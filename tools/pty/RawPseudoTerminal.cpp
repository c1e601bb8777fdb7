/*
 * Opens a pseudo-terminal pair and sets both ends raw, keeping the name of the port side. If
 * openpty fails, a default pair with -1 descriptors and an empty path is returned.
 */
#include "RawPseudoTerminal.h"

#include <pty.h>
#include <termios.h>

namespace {

void makeRaw(int fd) {
    termios settings{};
    tcgetattr(fd, &settings);
    cfmakeraw(&settings);
    tcsetattr(fd, TCSANOW, &settings);
}

} // namespace

RawPseudoTerminal openRawPseudoTerminal() {
    RawPseudoTerminal terminal;
    char name[256] = {};
    if (openpty(&terminal.deviceFd, &terminal.portFd, name, nullptr, nullptr) != 0)
        return RawPseudoTerminal{};
    makeRaw(terminal.deviceFd);
    makeRaw(terminal.portFd);
    terminal.path = name;
    return terminal;
}
