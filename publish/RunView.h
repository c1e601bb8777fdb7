#pragma once

// What the live page reads of a run: the latest answer, the link and since when, the alarms
// raised, and the history its trend and statistics are taken from. Read-only; whoever owns the
// run implements it and says changed() after each answer and each change of the link.

#include "measure/Reading.h"
#include "readings/AlarmMonitor.h"
#include "readings/ReadingHistory.h"

#include <QDateTime>
#include <QObject>

#include <optional>
#include <vector>

struct LatestAnswer {
    QDateTime time;
    std::vector<Reading> readings;
};

struct PageLink {
    bool connected = false;
    QDateTime since; // invalid until the meter first answered
};

class RunView : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<LatestAnswer> latestAnswer() const = 0;
    virtual PageLink link() const = 0;
    virtual std::vector<Alarm> raisedAlarms() const = 0;
    virtual const ReadingHistory &history() const = 0;
    // Now on the history's clock that never goes back, and on the wall clock.
    virtual qint64 monotonicMs() const = 0;
    virtual QDateTime currentDateTime() const = 0;

signals:
    // An answer came, or the link was lost or regained.
    void changed();
};
