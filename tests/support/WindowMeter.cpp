/*
 * Drives a window through the inherited ScriptedMeter and advances the virtual clock until the
 * window's controls show the expected state. The constructor makes opening this meter's port
 * succeed. answerNextRequest queues a frame, waits for the next request, then runs the clock
 * through the answer delay so the frame is delivered. read counts record-count requests before and
 * after the click to tell whether Read reached the meter.
 */
#include "support/WindowMeter.h"

#include "link/Protocol.h"
#include "support/FakePlatform.h"
#include "support/WindowControls.h"

#include <QWidget>

#include <algorithm>

namespace {

constexpr int DiscoveryTickMs = 600;

} // namespace

WindowMeter::WindowMeter(FakePlatform &platform, QWidget &window, int port)
    : ScriptedMeter(platform, port), platform(platform), window(window) {
    platform.serial->openOutcome[port] = CommNoError;
}

bool WindowMeter::findMeter() {
    // The limit is 40 × 600 = 24000 ms, checked every 600 ms.
    return runUntil([this] { return isEnabled(window, QStringLiteral("menuread")); }, 40 * DiscoveryTickMs,
                    DiscoveryTickMs);
}

bool WindowMeter::runUntil(const std::function<bool()> &done, int64_t limitMs, int64_t stepMs) {
    // done() is checked again after the loop, so a condition first met on the last step still
    // counts; the limit is reached in whole steps.
    for (int64_t waited = 0; waited < limitMs && !done(); waited += stepMs)
        platform.clock.advance(stepMs);
    return done();
}

bool WindowMeter::answerNextRequest(const QByteArray &frame, std::optional<int64_t> wallMs) {
    scriptedAnswers.push_back(frame);
    if (!advanceToNextRequest())
        return false;
    const int64_t answeredAt = platform.clock.now() + answerDelayMs;
    if (wallMs)
        platform.wallClockStep = *wallMs - answeredAt;
    platform.clock.advance(answerDelayMs);
    // True only if this frame was used up; an earlier queued answer or a wrongAnswer hook leaves
    // it waiting, and the call returns false.
    return scriptedAnswers.empty();
}

bool WindowMeter::answerNextPoll(const QByteArray &blocksHex, std::optional<int64_t> wallMs) {
    const QByteArray blocks = QByteArray::fromHex(blocksHex);
    if (blocks.size() != 4 * ReadingBlockSize)
        qFatal("a realtime answer carries 32 bytes: %s", blocksHex.constData());
    return answerNextRequest(ScriptedMeter::frame(RequestType::Realtime, blocks), wallMs);
}

bool WindowMeter::read(int records) {
    recordCount = records;
    const auto countRequests = [this] {
        return std::count_if(heard.begin(), heard.end(), [](const Heard &request) {
            return uint8_t(request.request[4]) == RequestType::RecordCount;
        });
    };
    // Counted before the click, so only a record-count request sent after it makes read succeed.
    const auto asked = countRequests();
    clickButton(window, QStringLiteral("Button_read"));
    return runToDownloadEnd() && countRequests() > asked;
}

bool WindowMeter::runToDownloadEnd() {
    // The tab strip is checked every 10 virtual ms for up to 50 s.
    return runUntil([this] { return isEnabled(window, QStringLiteral("TabStrip1")); }, 50000, 10);
}
