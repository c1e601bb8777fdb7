/*
 * Turns the engine's signals into lines on standard output for read and watch. read prints the
 * first realtime answer and stops, and fails when the link is lost before one comes. watch passes
 * every answer and loss through its run, which reports answers, alarms and the link's loss and
 * return, and each of these becomes a line. The three helpers only choose JSON or text for one
 * line.
 */
#include "cli/ReadingCommands.h"

#include "cli/AnswerLines.h"
#include "link/LinkPlatform.h"

namespace {

QByteArray readingsLine(bool json, const QDateTime &time, const std::vector<Reading> &readings) {
    return json ? readingsJsonLine(time, readings) : readingsTextLine(time, readings);
}

QByteArray linkLine(bool json, const QDateTime &time, bool connected) {
    return json ? linkJsonLine(time, connected) : linkTextLine(time, connected);
}

QByteArray alarmLine(bool json, const AlarmEvent &event) {
    return json ? alarmJsonLine(event) : alarmTextLine(event);
}

} // namespace

ReadCommand::ReadCommand(LinkPlatform &platform, const Console &console, bool json)
    : MeterCommand(platform, console), json(json) {
    connect(&engine, &MeterEngine::realtimeReadings, this, [this](const ReadingBlocks &blocks) {
        // Inside the lambdas, this-> names the members, because the constructor's parameters of
        // the same names are not captured.
        const bool printed = this->console.print(
            readingsLine(this->json, this->platform.currentDateTime(), presentReadings(blocks)));
        if (!printed)
            this->console.say(QStringLiteral("the answer cannot be written to standard output"));
        // The engine is stopped whether or not the line was written, so a second answer never
        // prints; exit 0 only when it was.
        stopAndFinish(printed ? 0 : 1);
    });
    connect(&engine, &MeterEngine::linkLost, this, [this] {
        this->console.say(QStringLiteral("the meter stopped answering"));
        stopAndFinish(1);
    });
}

WatchCommand::WatchCommand(LinkPlatform &platform, const Console &console, bool json,
                           const std::vector<AlarmLimit> &alarmLimits)
    : MeterCommand(platform, console), json(json), run([&platform] { return platform.monotonicMs(); }) {
    // The limits are set before any answer comes, stamped with the time of the start.
    run.setAlarmLimits(alarmLimits, platform.currentDateTime());
    connect(&engine, &MeterEngine::realtimeReadings, this, [this](const ReadingBlocks &blocks) {
        run.takeAnswer(this->platform.currentDateTime(), presentReadings(blocks));
    });
    connect(&engine, &MeterEngine::linkLost, this,
            [this] { run.takeLinkLost(this->platform.currentDateTime()); });
    connect(&run, &RunReadings::linkRegained, this,
            [this](const QDateTime &time) { show(linkLine(this->json, time, true)); });
    connect(&run, &RunReadings::answered, this,
            [this](const QDateTime &time, const std::vector<Reading> &readings) {
                show(readingsLine(this->json, time, readings));
            });
    connect(&run, &RunReadings::alarmEvents, this, [this](const std::vector<AlarmEvent> &events) {
        for (const AlarmEvent &event : events)
            show(alarmLine(this->json, event));
    });
    connect(&run, &RunReadings::linkLost, this,
            [this](const QDateTime &time) { show(linkLine(this->json, time, false)); });
}

void WatchCommand::show(const QByteArray &line) {
    // After the command has finished, a failed write says nothing more and does not try to finish
    // a second time.
    if (console.print(line) || isFinished())
        return;
    console.say(QStringLiteral("standard output cannot be written"));
    stopAndFinish(1);
}
