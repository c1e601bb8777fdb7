#pragma once

// A raw pseudo-terminal pair standing in for a serial port and the device behind it, for the
// tests' devices and the benchmarks' meter alike.

#include <string>

struct RawPseudoTerminal {
    int deviceFd = -1; // the device's side
    int portFd = -1;   // the port's side, held open so a program's closes never hang the line up
    std::string path;  // what a program opens as its serial port
};

// Opens a pair, raw on both sides: the terminal would otherwise echo and translate bytes after the
// port closes. Both descriptors are -1 when the system gives none.
RawPseudoTerminal openRawPseudoTerminal();
