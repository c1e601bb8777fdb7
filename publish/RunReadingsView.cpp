/*
 * Adapts a RunReadings to the page's RunView by reading the run's own state on each call and
 * passing its answered and linkLost signals on as changed().
 */
#include "publish/RunReadingsView.h"

RunReadingsView::RunReadingsView(const RunReadings &run, std::function<qint64()> monotonicClock,
                                 std::function<QDateTime()> wallClock)
    : run(run), monotonicClock(std::move(monotonicClock)), wallClock(std::move(wallClock)) {
    // A regained link comes with its answer: the answer says both.
    connect(&run, &RunReadings::answered, this, &RunView::changed);
    connect(&run, &RunReadings::linkLost, this, &RunView::changed);
}

std::optional<LatestAnswer> RunReadingsView::latestAnswer() const {
    // An invalid latest time means the meter has not answered yet.
    if (!run.latestTime().isValid())
        return std::nullopt;
    return LatestAnswer{run.latestTime(), run.latestReadings()};
}

PageLink RunReadingsView::link() const {
    return {run.link() == RunReadings::Link::Up, run.linkSince()};
}
