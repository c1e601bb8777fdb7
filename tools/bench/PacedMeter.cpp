/*
 * Simulates a meter on a raw pseudo-terminal, answering requests at the timing of a real serial
 * line. The constructor opens the pair and starts a worker thread that runs serve; serve waits on
 * the device side and on an eventfd, feeds what it reads to a RequestReader and answers each whole
 * request. Only link checks and realtime requests get a frame, written one byte at a time at the
 * line's byte time. Each realtime answer records when its last byte left, and the count of answers
 * is published after that time. The destructor signals the eventfd, joins the worker, then closes
 * the descriptors.
 */
#include "PacedMeter.h"

#include "Answers.h"
#include "RawPseudoTerminal.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr uint8_t LinkCheck = 5;
constexpr uint8_t Realtime = 6;
constexpr int64_t ByteTimeNs = 1'041'667; // 10 bits at 9600 baud

} // namespace

// Uses the same clock as writePaced's deadlines, so recorded times compare with them directly.
int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// When no pseudo-terminal opens, no worker starts and the destructor has nothing to join.
PacedMeter::PacedMeter(std::size_t maxAnswers) : lastByteNs(maxAnswers, 0) {
    const RawPseudoTerminal terminal = openRawPseudoTerminal();
    if (terminal.deviceFd < 0)
        return;
    deviceFd = terminal.deviceFd;
    portFd = terminal.portFd;
    path = terminal.path;
    stopFd = eventfd(0, EFD_CLOEXEC);
    worker = std::thread([this] { serve(); });
}

PacedMeter::~PacedMeter() {
    if (worker.joinable()) {
        const uint64_t one = 1;
        // Wakes serve's poll, which returns as soon as the eventfd is readable.
        if (write(stopFd, &one, sizeof one) != sizeof one)
            std::perror("eventfd");
        worker.join();
    }
    // Closed only after the join, so the worker never polls or reads a closed descriptor.
    for (int fd : {stopFd, portFd, deviceFd})
        if (fd >= 0)
            close(fd);
}

void PacedMeter::serve() {
    metersim::RequestReader reader;
    for (;;) {
        pollfd fds[2] = {{deviceFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, is simply retried.
        if (poll(fds, 2, -1) < 0)
            continue;
        // The stop signal wins over pending input, which is dropped.
        if (fds[1].revents != 0)
            return;
        uint8_t buffer[256];
        const ssize_t count = read(deviceFd, buffer, sizeof buffer);
        if (count <= 0)
            continue;
        // The reader keeps a partial request between reads, so a request split across reads is
        // answered once it is complete.
        for (const metersim::Bytes &request : reader.feed(buffer, std::size_t(count)).requests)
            answer(request);
    }
}

void PacedMeter::answer(const std::vector<uint8_t> &request) {
    const uint8_t type = request[4];
    if (type != LinkCheck && type != Realtime)
        return;
    // The simulator's meter model: each realtime answer shows the next set of items.
    const std::size_t index = answered.load(std::memory_order_relaxed);
    const std::optional<metersim::Bytes> frame =
        metersim::answerFor(request, {0, false, index, double(index)});
    if (!frame)
        return;
    writePaced(*frame);
    if (type != Realtime)
        return;
    const int64_t done = monotonicNs();
    // Past maxAnswers, realtime frames are still written, but the count stops growing, so every
    // later answer reuses the same index.
    if (index < lastByteNs.size()) {
        lastByteNs[index] = done;
        // The release store makes lastByteNs[index] visible before the count that covers it.
        answered.store(index + 1, std::memory_order_release);
    }
}

void PacedMeter::writePaced(const std::vector<uint8_t> &bytes) {
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    // Deadlines are absolute and advanced from the first byte, so sleep overshoot does not add up:
    // byte i leaves about i × 1.04 ms after the first.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            due.tv_nsec += ByteTimeNs;
            if (due.tv_nsec >= 1'000'000'000) {
                due.tv_nsec -= 1'000'000'000;
                ++due.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
        }
        if (write(deviceFd, &bytes[i], 1) != 1)
            return;
    }
}
