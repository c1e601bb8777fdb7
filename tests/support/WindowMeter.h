#pragma once

#include "support/ScriptedMeter.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>

class FakePlatform;
class QWidget;

// The scripted meter a window on the fake platform finds, and the virtual clock run until the
// window has taken what the meter said: the window is watched only through its controls. Make it
// after the window, as the port it listens on is the window's.
class WindowMeter : public ScriptedMeter {
public:
    WindowMeter(FakePlatform &platform, QWidget &window, int port = 1);

    // Runs the clock until discovery has ended, which turns the Read menu entry on; false if it
    // does not within 40 discovery ticks.
    bool findMeter();
    // Runs the clock until done() holds, in steps of stepMs; false if it does not within limitMs.
    bool runUntil(const std::function<bool()> &done, int64_t limitMs, int64_t stepMs = 1);
    // The next request is answered with `frame`, and the clock runs until the answer is in. With
    // `wallMs`, the wall clock then reads that long after its start.
    bool answerNextRequest(const QByteArray &frame, std::optional<int64_t> wallMs = std::nullopt);
    // The same with a realtime answer carrying four reading blocks, written as hex.
    bool answerNextPoll(const QByteArray &blocksHex, std::optional<int64_t> wallMs = std::nullopt);
    // Clicks Read with the meter holding `records` and runs the clock until the download has
    // ended; false if Read asked the meter nothing or the window stays frozen.
    bool read(int records);
    // Runs the clock until the window gives the tab strip back, as every end of a download does;
    // false if it stays frozen.
    bool runToDownloadEnd();

private:
    FakePlatform &platform;
    QWidget &window;
};
