#pragma once

// A listener of the engine that checks what it is told: every record a download gives must be
// the meter's record of that number, told once and in order; a download ends with all of them
// or is told broken off where it stopped; blocks come only within a download; and LinkStatus is
// what each moment of the link makes it. The fuzz target asks it after every event whether
// anything is broken.

#include "link/MeterEngine.h"
#include "support/FakeSerialControl.h"

#include <QStringList>

class EngineWatch {
public:
    EngineWatch(MeterEngine &engine, FakeSerialControl &serial);

    // Appends what is wrong with the engine's state now to `broken`: a request waiting
    // without its time-out, a LinkStatus that is not the one the last thing on the link gives.
    void checkWaits();

    // Everything found wrong so far, in words.
    QStringList broken;
    // What the listener was told last: the link connected (true) or lost.
    bool connected = false;
    int linksLost = 0;
    int realtimeAnswers = 0;
    // From a record count to the end of that download or its break.
    bool downloadOpen = false;

private:
    void checkRecords(int16_t first, const std::vector<ReadingBlocks> &records);
    // The engine told an answer it took and sent nothing since: the frame was verified.
    void checkAnswerTold(const char *what);

    MeterEngine &engine;
    FakeSerialControl &serial;
    // The download told: its count, and the record due next.
    int16_t recordsTold = 0;
    int16_t recordsDue = 0;
};
