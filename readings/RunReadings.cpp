/*
 * Takes each answer and each loss of the link in the order they come, and keeps the link state,
 * the alarm monitor, the reading history and the alarm spells in step. Each call emits its signals
 * and then hands its CSV rows to the log sink as one entry. Without a sink, the rows go nowhere.
 */
#include "readings/RunReadings.h"

#include "output/LogFormat.h"
#include "readings/LogSink.h"

RunReadings::RunReadings(MonotonicClock clock, QObject *parent) : QObject(parent), clock(std::move(clock)) {}

void RunReadings::takeAnswer(const QDateTime &time, const std::vector<Reading> &readings) {
    const qint64 now = clock();
    // regained needs a loss before it, while cameUp holds for any link state other than Up.
    const bool regained = linkNow == Link::Lost;
    const bool cameUp = linkNow != Link::Up;
    if (cameUp) {
        linkNow = Link::Up;
        linkChanged = time;
    }
    latest = readings;
    latestAt = time;
    const std::vector<AlarmEvent> events = monitor.check(time, now, readings);
    keepAlarmEvents(events);
    readingHistory.addAnswer(time, now, readings);
    // Spells that ended before the history's oldest answer have nothing left to mark.
    const qint64 oldest = readingHistory.answers().front().monotonicMs;
    while (!spells.empty() && spells.front().toMs >= 0 && spells.front().toMs < oldest)
        spells.erase(spells.begin());

    if (cameUp)
        emit linkUp(time);
    if (regained)
        emit linkRegained(time);
    emit answered(time, readings);
    if (!events.empty())
        emit alarmEvents(events);
    QByteArray rows = regained ? csvLinkRow(time, true) : QByteArray();
    rows += csvReadingRows(time, readings);
    for (const AlarmEvent &event : events)
        rows += csvAlarmRow(event);
    // The row count adds one per reading, one per alarm event and one for the regained link's row.
    log({time, rows, int(readings.size() + events.size()) + (regained ? 1 : 0), true});
    if (!events.empty() || !monitor.raised().empty())
        emit alarmsChanged();
}

void RunReadings::takeLinkLost(const QDateTime &time) {
    monitor.linkLost();
    // The monitor hears every loss, but only a link that was up gets a mark, so repeated losses
    // log once.
    if (linkNow != Link::Up)
        return;
    linkNow = Link::Lost;
    linkChanged = time;
    readingHistory.addLinkLost(time, clock());
    emit linkLost(time);
    log({time, csvLinkRow(time, false), 1, false});
}

void RunReadings::setAlarmLimits(const std::vector<AlarmLimit> &limits, const QDateTime &time) {
    const std::vector<AlarmEvent> events = monitor.setLimits(limits, time, clock());
    keepAlarmEvents(events);
    if (!events.empty()) {
        QByteArray rows;
        for (const AlarmEvent &event : events)
            rows += csvAlarmRow(event);
        log({time, rows, int(events.size()), false});
        emit alarmEvents(events);
    }
    emit alarmsChanged();
}

std::vector<ItemStatistics> RunReadings::statistics(qint64 fromMs, qint64 toMs) const {
    return spanStatistics(readingHistory, fromMs, toMs);
}

void RunReadings::keepAlarmEvents(const std::vector<AlarmEvent> &events) {
    for (const AlarmEvent &event : events) {
        if (event.raised) {
            spells.push_back({event.alarm.item, event.alarm.high, event.alarm.sinceMonotonicMs, -1});
            continue;
        }
        // A clear ends every open spell of the item, high or low, at the event's time.
        for (AlarmSpell &spell : spells)
            if (spell.item == event.alarm.item && spell.toMs < 0)
                spell.toMs = event.monotonicMs;
    }
}

void RunReadings::log(LogEntry entry) {
    if (logSink)
        logSink->add(std::move(entry));
}
