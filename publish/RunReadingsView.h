#pragma once

#include "publish/RunView.h"
#include "readings/RunReadings.h"

#include <functional>

// What the live page sees of a run: the run's own history, latest answer, link and alarms, read
// where the run keeps them; changed() after each answer and each loss of the link.
class RunReadingsView final : public RunView {
    Q_OBJECT
public:
    // `run` must outlive the view; the clocks are the run's.
    RunReadingsView(const RunReadings &run, std::function<qint64()> monotonicClock,
                    std::function<QDateTime()> wallClock);

    std::optional<LatestAnswer> latestAnswer() const override;
    PageLink link() const override;
    std::vector<Alarm> raisedAlarms() const override { return run.alarms().raised(); }
    const ReadingHistory &history() const override { return run.history(); }
    qint64 monotonicMs() const override { return monotonicClock(); }
    QDateTime currentDateTime() const override { return wallClock(); }

private:
    const RunReadings &run;
    std::function<qint64()> monotonicClock;
    std::function<QDateTime()> wallClock;
};
