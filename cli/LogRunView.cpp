/*
 * Feeds the page's view from the link's events: each answer enters the history and becomes the
 * latest, and changed() follows every answer and each real change of the link.
 */
#include "cli/LogRunView.h"

LogRunView::LogRunView(const LinkPlatform &platform, const AlarmMonitor &alarms)
    : platform(platform), alarms(alarms) {}

void LogRunView::takeAnswer(const QDateTime &time, const std::vector<ShownReading> &readings) {
    readingHistory.addAnswer(time, platform.monotonicMs(), readings);
    latest = LatestAnswer{time, readings};
    if (!linkState.connected)
        linkState = {true, time};
    emit changed();
}

void LogRunView::takeLinkConnected(const QDateTime &time) {
    if (linkState.connected)
        return;
    linkState = {true, time};
    emit changed();
}

void LogRunView::takeLinkLost(const QDateTime &time) {
    // The history is marked even when the link was already lost.
    readingHistory.markLinkLost(time, platform.monotonicMs());
    if (!linkState.connected)
        return;
    linkState = {false, time};
    emit changed();
}
