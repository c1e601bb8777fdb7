#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP as Qt signals on the event loop, so a handler never runs in the
// middle of a write; SIGXFSZ ignored, so a file past the size limit is a failed write. Only one
// may live at a time. Where the system has no such signals
// (Windows), Ctrl+C ends the program as it always does.
class ProcessSignals final : public QObject {
    Q_OBJECT
public:
    // A program that keeps files open for a long time (the log) takes SIGHUP as the request to
    // open them anew; for any other, a hang-up ends it like the other signals.
    explicit ProcessSignals(bool hangUpReopens);
    ~ProcessSignals() override;

signals:
    // SIGTERM, SIGINT, or SIGHUP where it does not reopen: end, the signal's number given.
    void endRequested(int signalNumber);
    // SIGHUP where it reopens: open the files anew.
    void reopenRequested();

private:
    void readPending();

    bool hangUpReopens;
    int pipeEnds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
};
