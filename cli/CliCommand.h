#pragma once

#include <QObject>
#include <QString>

#include <cstdio>

// Where a command writes: its results on `out`, what it has to say on `err`.
struct Console {
    std::FILE *out = stdout;
    std::FILE *err = stderr;
    // A progress line is drawn only where a person watches.
    bool errIsTerminal = false;

    // One line on `err`, after the program's name.
    void say(const QString &text) const;
    // Bytes on `out`, at once; false when they could not be written.
    bool print(const QByteArray &bytes) const;
};

// One command of powerclamp-cli. It runs on the event loop from start() until it emits
// finished() with the program's exit status.
class CliCommand : public QObject {
    Q_OBJECT
public:
    explicit CliCommand(const Console &console) : console(console) {}

    virtual void start() = 0;
    // A signal ends the command. One that has a piece of work to do (read, download, ports) is
    // cut short of it: no output, and 128 + the signal's number, as a shell reports a program
    // the signal killed, so `download && next-step` stops.
    virtual void end(int signalNumber) { finish(cutShortStatus(signalNumber)); }

    static constexpr int cutShortStatus(int signalNumber) { return 128 + signalNumber; }
    // A command that runs until ended (watch, log) has done its work when SIGTERM (the service's
    // stop) or SIGINT (Ctrl+C) ends it: 0, which the service's restart on failure relies on. A
    // hang-up still cuts it short.
    static int untilEndedStatus(int signalNumber);

signals:
    void finished(int status);

protected:
    // Emits finished once, whatever calls it later.
    void finish(int status);
    bool isFinished() const { return done; }

    Console console;

private:
    bool done = false;
};
