#pragma once

#include "link/LinkPlatform.h"
#include "publish/RunView.h"

// What the live page sees of `log`'s run: its history, the latest answer and the link, kept from
// the link's events; the alarms are the log's own monitor's.
class LogRunView final : public RunView {
    Q_OBJECT
public:
    // `platform` and `alarms` must outlive the view.
    LogRunView(const LinkPlatform &platform, const AlarmMonitor &alarms);

    void takeAnswer(const QDateTime &time, const std::vector<ShownReading> &readings);
    // The meter was found and answers.
    void takeLinkConnected(const QDateTime &time);
    void takeLinkLost(const QDateTime &time);

    std::optional<LatestAnswer> latestAnswer() const override { return latest; }
    PageLink link() const override { return linkState; }
    std::vector<Alarm> raisedAlarms() const override { return alarms.raised(); }
    const ReadingHistory &history() const override { return readingHistory; }
    qint64 monotonicMs() const override { return platform.monotonicMs(); }
    QDateTime currentDateTime() const override { return platform.currentDateTime(); }

private:
    const LinkPlatform &platform;
    const AlarmMonitor &alarms;
    ReadingHistory readingHistory;
    std::optional<LatestAnswer> latest;
    PageLink linkState;
};
