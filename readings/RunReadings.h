#pragma once

// A run of the meter and everything kept from it: the history the trend draws and the statistics
// are taken from, the alarms, the link's ups and downs, and the log's rows, which go to a sink.
// Fed with each realtime answer's readings and every loss of the link with their times, by the
// window or the headless program alike. No widget.

#include "measure/Reading.h"
#include "readings/AlarmMonitor.h"
#include "readings/LogSink.h"
#include "readings/ReadingHistory.h"
#include "readings/SpanStatistics.h"

#include <QObject>

#include <functional>
#include <vector>

// Where an alarm's item was beyond its limit: from the first reading beyond it to the one that
// cleared the alarm, on the monotonic clock.
struct AlarmSpell {
    QString item;
    bool high = false;
    qint64 fromMs = 0;
    qint64 toMs = -1; // -1 while the alarm is raised
};

class RunReadings final : public QObject {
    Q_OBJECT
public:
    // Milliseconds on a clock that never goes back.
    using MonotonicClock = std::function<qint64()>;
    explicit RunReadings(MonotonicClock clock, QObject *parent = nullptr);

    void takeAnswer(const QDateTime &time, const std::vector<Reading> &readings);
    // A request went unanswered; said each time, news only when the link was up.
    void takeLinkLost(const QDateTime &time);

    // Every answer and mark of the link from now on goes to `sink`, which must outlive the run or
    // be replaced first; nullptr logs nothing.
    void setLogSink(LogSink *sink) { logSink = sink; }

    // Alarms that end because their limit changed clear at `time`.
    void setAlarmLimits(const std::vector<AlarmLimit> &limits, const QDateTime &time);
    const AlarmMonitor &alarms() const { return monitor; }
    // Oldest first; those that ended before the history's oldest answer are let go.
    const std::vector<AlarmSpell> &alarmSpells() const { return spells; }

    const ReadingHistory &history() const { return readingHistory; }
    // Per item of the history, over a span on the monotonic clock.
    std::vector<ItemStatistics> statistics(qint64 fromMs, qint64 toMs) const;

    // The link is up from the first answer after the start or a loss, lost from the first loss
    // after an answer; before the first answer it was never up.
    enum class Link { NeverUp, Up, Lost };
    Link link() const { return linkNow; }
    // When the link became what it is; invalid while it was never up.
    QDateTime linkSince() const { return linkChanged; }

    // The latest answer's readings and time; empty and invalid before the first.
    const std::vector<Reading> &latestReadings() const { return latest; }
    QDateTime latestTime() const { return latestAt; }

signals:
    // The first answer of the run or after a loss, told before the answer itself.
    void linkUp(const QDateTime &time);
    // The first answer after a loss, told before the answer itself.
    void linkRegained(const QDateTime &time);
    // Each answer, once the run has taken it.
    void answered(const QDateTime &time, const std::vector<Reading> &readings);
    // The first loss after an answer.
    void linkLost(const QDateTime &time);
    // Alarms raised or cleared, by an answer or by changed limits.
    void alarmEvents(const std::vector<AlarmEvent> &events);
    // An alarm was raised or cleared, or the value of a raised one changed.
    void alarmsChanged();

private:
    void keepAlarmEvents(const std::vector<AlarmEvent> &events);
    void log(LogEntry entry);

    MonotonicClock clock;
    ReadingHistory readingHistory;
    AlarmMonitor monitor;
    std::vector<AlarmSpell> spells;
    Link linkNow = Link::NeverUp;
    QDateTime linkChanged;
    std::vector<Reading> latest;
    QDateTime latestAt;
    LogSink *logSink = nullptr;
};
