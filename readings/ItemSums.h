#pragma once

// One item's readings summed in the order they came: lowest, highest, latest, the mean weighted
// by time and the energy, joining two readings only where the trend draws a line between them.
// The statistics of the run's history and of an opened log both come from here.

#include "readings/SpanStatistics.h"

class ItemSums {
public:
    // Returns whether the reading was joined to the one before it.
    bool add(qint64 monotonicMs, qint64 wallMs, double value);
    void addOverload(qint64 wallMs);
    void breakRun() { joined = false; }
    ItemStatistics finish(const QString &unit);

private:
    ItemStatistics statistics;
    bool joined = false;
    qint64 lastMs = 0;
    double lastValue = 0;
    double sum = 0;
    double area = 0; // value times milliseconds
};
