#pragma once

// The answers a survey is run for, worked out from its logs: the time with answers and the gaps,
// per item its extremes, mean and percentiles weighted by time, per local calendar day the energy,
// the peak demand and the load profile, the unbalance of the three phases, the voltage's 10-minute
// means against the nominal voltage in the manner of EN 50160, and the alarms' spells. Intervals
// are aligned to the logs' local clock (:00, :15, ...), whose offsets the rows carry, so days of
// 23 and 25 hours come out as they were lived. Readings are joined over time as the trend joins
// them (readings/ItemSums). Pure.

#include "readings/LoggedReadings.h"
#include "readings/SpanStatistics.h"

#include <QDate>

#include <array>
#include <optional>
#include <vector>

constexpr double DefaultNominalVolts = 230;
// An interval counts when answers cover at least this share of it.
constexpr double CoveredShare = 0.9;

struct SurveyGap {
    qint64 fromMs = 0;
    qint64 toMs = 0;
};

// One interval of an item's chart: the lowest and highest reading in it and its mean over time.
struct SurveyBand {
    qint64 fromMs = 0;
    double lowest = 0, highest = 0, mean = 0;
};

struct SurveyItem {
    QString item;
    QString unit;
    ItemStatistics statistics;
    std::optional<double> p5, p50, p95; // weighted by time; none without numbers
    std::vector<SurveyBand> bands;      // intervals with readings only
    qint64 bandMs = 0;
};

struct SurveyDay {
    QDate date;
    qint64 fromMs = 0, toMs = 0; // local midnight to the next
    std::optional<double> energyWh;
    bool energyFromMeter = false;      // the meter's energy counter's increase; else power integrated
    std::optional<double> peakDemandW; // the highest 15-minute mean of P
    qint64 peakDemandFromMs = 0;
    std::optional<double> peakApparentVa; // of S
    qint64 peakApparentFromMs = 0;
    std::array<std::optional<double>, 24> loadProfileW; // mean P by local hour of day
    double hours() const { return double(toMs - fromMs) / 3600000.0; }
};

struct SurveyUnbalance {
    double p95 = 0;
    double max = 0; // ratios: the largest deviation from the three phases' mean, over the mean
    size_t answers = 0;
};

struct SurveyVoltageVariation {
    QString item;
    double nominal = DefaultNominalVolts;
    qint64 fromMs = 0, toMs = 0; // the week
    int intervals = 0;           // 10-minute intervals that counted
    double shareWithin = 0;      // of them, within the nominal ±10 %
    bool allWithin = false;      // all within +10 %/−15 %
};

struct SurveyAlarm {
    QString item;
    bool high = false; // above its upper limit; else below its lower one
    qint64 fromMs = 0;
    std::optional<qint64> toMs;    // none while still raised at the end
    std::optional<double> extreme; // the highest (lowest) reading of the spell
    bool overload = false;         // an overload was the spell's highest: no extreme number
    QString unit;
};

struct SurveyReport {
    qint64 fromMs = 0, toMs = 0;
    qint64 answeredMs = 0;
    std::vector<SurveyGap> gaps;
    std::vector<SurveyItem> items;
    std::vector<SurveyDay> days;
    QString energyMeterItems; // "W", or "W1+W2+W3": what a day's meter energy is from
    QString powerItems;       // "P", or "P1+P2+P3": what power energy and demand are from
    std::optional<SurveyUnbalance> voltageUnbalance, currentUnbalance;
    std::vector<SurveyVoltageVariation> voltageVariations;
    std::vector<SurveyAlarm> alarms;
    std::vector<LoggedOffset> offsets; // to show times in the logs' local time
    qint64 rowsLeftOut = 0;

    int offsetSecondsAt(qint64 timeMs) const;
};

// Where every item's line breaks, in time order: the link was lost, or no answer came for a while.
std::vector<qint64> loggedBreaks(const LoggedReadings &log);

// Per item of the log, the statistics of its readings from `fromMs` to `toMs`, as the trend shows
// them under its chart.
std::vector<ItemStatistics> loggedStatistics(const LoggedReadings &log, const std::vector<qint64> &breaks,
                                             qint64 fromMs, qint64 toMs);

// The spells of the log's alarm rows up to `toMs`, each with the reading its row gave as extreme.
std::vector<SurveyAlarm> loggedAlarmSpells(const LoggedReadings &log, qint64 toMs);

// The report of the log's answers from `fromMs` to `toMs` (since the epoch); without them, of
// its whole span.
SurveyReport surveyReport(const LoggedReadings &log, std::optional<qint64> fromMs, std::optional<qint64> toMs,
                          double nominalVolts = DefaultNominalVolts);
