/*
 * Turns the run's in-memory history into a LoggedReadings, so one report serves both a live run
 * and a log read back from its files. Items are copied in the history's order, so each sample's
 * item index stays valid in log.items. Answers become wall-clock times, link marks become breaks,
 * and alarm spells become raise and clear events timed from the answers around them.
 */
#include "readings/LoggedRun.h"

#include "readings/RunReadings.h"

#include <QDateTime>

#include <algorithm>

namespace {

// The wall clock's time of a time on the monotonic clock, as the answer nearest after it read it.
qint64 wallMsOf(const std::deque<ReadingHistory::Answer> &answers, qint64 monotonicMs) {
    // lower_bound finds the first answer at or after the time, or the last answer when the time is
    // past the end, and the time is shifted by that answer's wall-minus-monotonic difference. An
    // answer at 5000 monotonic and 1,000,000 wall puts 4800 at 999,800.
    auto answer = std::lower_bound(
        answers.begin(), answers.end(), monotonicMs,
        [](const ReadingHistory::Answer &entry, qint64 msecs) { return entry.monotonicMs < msecs; });
    if (answer == answers.end())
        answer = std::prev(answers.end());
    return monotonicMs + answer->wallMs - answer->monotonicMs;
}

} // namespace

LoggedReadings loggedReadingsOf(const RunReadings &run) {
    const ReadingHistory &history = run.history();
    LoggedReadings log;
    for (const ReadingHistory::Item &item : history.items())
        log.items.push_back({item.name, item.unit, {}, {}});
    bool anyTaken = false;
    qint64 lastMs = 0;
    for (const ReadingHistory::Answer &answer : history.answers()) {
        // Link marks go through this check too, and rowsTaken here counts answers, not CSV rows.
        if (anyTaken && answer.wallMs < lastMs) {
            ++log.rowsLeftOut;
            continue;
        }
        anyTaken = true;
        lastMs = answer.wallMs;
        const int offsetSeconds = QDateTime::fromMSecsSinceEpoch(answer.wallMs).offsetFromUtc();
        if (log.offsets.empty() || log.offsets.back().offsetSeconds != offsetSeconds)
            log.offsets.push_back({answer.wallMs, offsetSeconds});
        if (answer.linkLost) {
            log.linkLostMs.push_back(answer.wallMs);
            continue;
        }
        log.answerTimesMs.push_back(answer.wallMs);
        for (const ReadingHistory::Sample &sample : answer.samples) {
            if (sample.item < 0)
                continue;
            LoggedItem &item = log.items[size_t(sample.item)];
            item.timesMs.push_back(answer.wallMs);
            item.values.push_back(sample.value);
        }
        ++log.rowsTaken;
    }
    // wallMsOf needs at least one answer to shift by.
    if (history.answers().empty())
        return log;
    for (const AlarmSpell &spell : run.alarmSpells()) {
        const qint64 fromMs = wallMsOf(history.answers(), spell.fromMs);
        log.alarmEvents.push_back({fromMs,
                                   spell.item,
                                   spell.high ? LoggedAlarmEvent::Kind::High : LoggedAlarmEvent::Kind::Low,
                                   {}});
        if (spell.toMs >= 0)
            log.alarmEvents.push_back(
                {wallMsOf(history.answers(), spell.toMs), spell.item, LoggedAlarmEvent::Kind::Cleared, {}});
    }
    // The sort is stable, so at equal times a spell's raise stays before its clear.
    std::stable_sort(log.alarmEvents.begin(), log.alarmEvents.end(),
                     [](const LoggedAlarmEvent &first, const LoggedAlarmEvent &second) {
                         return first.timeMs < second.timeMs;
                     });
    return log;
}
