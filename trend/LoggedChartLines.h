#pragma once

// What the trend of an opened log draws: per item, its readings from one time to another as
// lines broken where the trend breaks them, thinned to the lowest and the highest reading of each
// pixel column, so a week of readings redraws as fast as a few minutes. Pure.

#include "readings/LoggedReadings.h"
#include "trend/ChartLines.h"

// Points' x in milliseconds since the epoch; `breaks` from loggedBreaks().
std::vector<ChartLine> loggedChartLines(const LoggedReadings &log, const std::vector<qint64> &breaks,
                                        qint64 fromMs, qint64 toMs, int columns);

// The times without answers, as the report lists them, that overlap the span.
struct LoggedGap {
    qint64 fromMs;
    qint64 toMs;
};
std::vector<LoggedGap> loggedGaps(const LoggedReadings &log, qint64 fromMs, qint64 toMs);
