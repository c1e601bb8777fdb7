/*
 * Turns logged readings into a SurveyReport. The answered time and gaps come from the answer times
 * and link losses, then the local days are laid out and each logged item's readings in the span
 * are joined across the log's breaks. The joined items feed the per-item statistics, time-weighted
 * percentiles and chart bands, each day's energy, peak demand and load profile, the phase
 * unbalance, the weekly voltage variations and the alarm spells. LocalClock maps UTC milliseconds
 * to the log's local time through the offsets its rows carry, and alignedSums cuts joined lines at
 * local interval edges for every per-interval figure.
 */
#include "readings/SurveyReport.h"

#include "measure/UnitFacts.h"
#include "readings/Gaps.h"
#include "readings/ItemSums.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

namespace {

constexpr qint64 MsPerMinute = 60 * 1000;
constexpr qint64 MsPerHour = 60 * MsPerMinute;
constexpr qint64 MsPerDay = 24 * MsPerHour;
constexpr qint64 DemandMs = 15 * MsPerMinute;
constexpr qint64 VoltageMeanMs = 10 * MsPerMinute;
constexpr int DaysPerWeek = 7;
// A chart of the whole span gets at most this many intervals.
constexpr qint64 MostBands = 800;

// Rounds toward negative infinity for a positive divisor, where C++ division truncates toward
// zero: floorDivide(-1, 1000) gives -1 (the quotient is 0, and 0 > -1), where plain division gives
// 0.
qint64 floorDivide(qint64 number, qint64 divisor) {
    const qint64 quotient = number / divisor;
    return quotient * divisor > number ? quotient - 1 : quotient;
}

// The logs' local clock: the offsets their rows carry.
class LocalClock {
public:
    explicit LocalClock(const std::vector<LoggedOffset> &offsets) : offsets(offsets) {}

    qint64 offsetMs(qint64 utcMs) const { return qint64(offsetSecondsAt(offsets, utcMs)) * 1000; }
    qint64 local(qint64 utcMs) const { return utcMs + offsetMs(utcMs); }
    // The offset is looked up by UTC time, the very value sought. The first guess reads it at the
    // local time taken as UTC, and two further passes reread it at the guessed UTC time. With a
    // steady offset of +1 h, local 11:00 gives 10:00 UTC on every pass.
    qint64 utcOfLocal(qint64 localMs) const {
        qint64 utcMs = localMs - offsetMs(localMs);
        for (int settle = 0; settle < 2; ++settle)
            utcMs = localMs - offsetMs(utcMs);
        return utcMs;
    }
    // Days are counted from 1970-01-01 in local time, floored so that a local time just before a
    // midnight lands on the day before, even before the epoch.
    QDate date(qint64 utcMs) const { return Epoch.addDays(floorDivide(local(utcMs), MsPerDay)); }
    qint64 midnight(const QDate &date) const { return utcOfLocal(Epoch.daysTo(date) * MsPerDay); }
    // The added 24 and the second modulo keep the hour in 0..23 where the floored hour count is
    // negative.
    int hour(qint64 utcMs) const { return int(floorDivide(local(utcMs), MsPerHour) % 24 + 24) % 24; }

private:
    static inline const QDate Epoch{1970, 1, 1};
    // Only a reference is kept, so the offsets must outlive the clock; surveyReport builds it on
    // the report's own copy.
    const std::vector<LoggedOffset> &offsets;
};

// An item's readings in the span, each marked whether the trend joins it to the one before.
struct JoinedItem {
    const LoggedItem *item = nullptr;
    // A half-open range of indices into the item's timesMs and values: its readings from the
    // span's start to its end, both times included.
    size_t begin = 0, end = 0;
    std::vector<bool> joined; // indexed from begin
    ItemStatistics statistics;

    qint64 time(size_t index) const { return item->timesMs[index]; }
    double value(size_t index) const { return item->values[index]; }
    bool joinedAt(size_t index) const { return joined[index - begin]; }
};

// Breaks at or after fromMs that fall after the reading before and at or before a reading break
// the run before that reading is added. Several breaks between two readings count as one, and
// breaks before the span are passed over. A NaN reading is an overload, counted apart and never
// joined.
JoinedItem joinItem(const LoggedItem &item, const std::vector<qint64> &breaks, qint64 fromMs, qint64 toMs) {
    JoinedItem joinedItem;
    joinedItem.item = &item;
    const std::vector<qint64> &times = item.timesMs;
    joinedItem.begin = size_t(std::lower_bound(times.begin(), times.end(), fromMs) - times.begin());
    joinedItem.end = size_t(std::upper_bound(times.begin(), times.end(), toMs) - times.begin());
    joinedItem.joined.reserve(joinedItem.end - joinedItem.begin);
    ItemSums sums;
    // On whole milliseconds, the first break above fromMs - 1 is the first at or after fromMs.
    auto nextBreak = std::upper_bound(breaks.begin(), breaks.end(), fromMs - 1);
    for (size_t index = joinedItem.begin; index < joinedItem.end; ++index) {
        const qint64 timeMs = times[index];
        bool broken = false;
        for (; nextBreak != breaks.end() && *nextBreak <= timeMs; ++nextBreak)
            broken = true;
        if (broken)
            sums.breakRun();
        if (std::isnan(item.values[index])) {
            sums.addOverload(timeMs);
            joinedItem.joined.push_back(false);
        } else {
            // The log has a single clock, so a row's time serves as both the monotonic and the
            // wall time.
            joinedItem.joined.push_back(sums.add(timeMs, timeMs, item.values[index]));
        }
    }
    joinedItem.statistics = sums.finish(item.unit);
    return joinedItem;
}

// Percentiles weighted by time: each reading stands for half the joined time on either side of it,
// the weights the time-weighted mean gives it. Without joined readings, each counts once.
void addPercentiles(const JoinedItem &joined, SurveyItem &item) {
    // Example: joined readings of 1, 2 and 3 at 0, 10 and 30 s weigh 5, 15 and 10 s. The median's
    // threshold is 15 of the 30 s, first reached at value 2, where the running weight is 20.
    std::vector<std::pair<double, double>> weighted; // value, weight
    for (size_t index = joined.begin; index < joined.end; ++index) {
        if (std::isnan(joined.value(index)))
            continue;
        double weight = 0;
        if (joined.joinedAt(index))
            weight += double(joined.time(index) - joined.time(index - 1)) / 2;
        if (index + 1 < joined.end && joined.joinedAt(index + 1))
            weight += double(joined.time(index + 1) - joined.time(index)) / 2;
        weighted.emplace_back(joined.value(index), weight);
    }
    if (weighted.empty())
        return;
    double total = 0;
    for (const auto &entry : weighted)
        total += entry.second;
    // An exact zero arises only when no reading of the span is joined to a neighbour.
    if (total == 0) {
        for (auto &entry : weighted)
            entry.second = 1;
        total = double(weighted.size());
    }
    std::sort(weighted.begin(), weighted.end());
    // The lowest value whose running weight, in ascending value order, reaches the share of the
    // total.
    const auto percentile = [&](double share) {
        double sum = 0;
        for (const auto &entry : weighted) {
            sum += entry.second;
            if (sum >= share * total)
                return entry.first;
        }
        // Rounding in the running sum can leave it just short of the threshold; the highest value
        // is then given.
        return weighted.back().first;
    };
    item.p5 = percentile(0.05);
    item.p50 = percentile(0.50);
    item.p95 = percentile(0.95);
}

// An item over intervals aligned to the local clock: the readings in each and the joined lines
// through it, cut where they cross from one interval into the next.
struct IntervalSum {
    // The interval's start in UTC: its local start minus the offset in force at the time that
    // opened it.
    qint64 fromMs = 0;
    double area = 0; // value times milliseconds
    // Only time on joined lines. Lowest and highest come from readings alone, so an interval
    // merely crossed by a line keeps them at plus and minus infinity.
    qint64 coveredMs = 0;
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    // Callers divide only where coveredMs is above zero.
    double mean() const { return area / double(coveredMs); }
};

// Intervals appear only where a reading lies or a joined line passes, and they stay sorted by
// start. Example with 15-minute intervals: readings of 100 at 10:14 and 200 at 10:16 give 10:00 an
// area of 125 × 60 000 and 10:15 one of 175 × 60 000, each with one minute covered.
std::vector<IntervalSum> alignedSums(const JoinedItem &joined, const LocalClock &clock, qint64 lengthMs) {
    std::vector<IntervalSum> sums;
    const auto slot = [&](qint64 utcMs) -> IntervalSum & {
        const qint64 offsetMs = clock.offsetMs(utcMs);
        // The local time is floored to the interval length and turned back to UTC with the same
        // offset: at +1 h, 10:07 UTC is 11:07 local, floored to 11:00, which gives 10:00 UTC.
        const qint64 fromMs = floorDivide(utcMs + offsetMs, lengthMs) * lengthMs - offsetMs;
        auto place = sums.end();
        // Searched from the back, as readings come in time order and land in the last interval or
        // just after it.
        while (place != sums.begin() && std::prev(place)->fromMs > fromMs)
            --place;
        if (place != sums.begin() && std::prev(place)->fromMs == fromMs)
            return *std::prev(place);
        IntervalSum fresh;
        fresh.fromMs = fromMs;
        // The insert can move the vector's elements, so a reference returned earlier is used only
        // until the next call.
        return *sums.insert(place, fresh);
    };
    for (size_t index = joined.begin; index < joined.end; ++index) {
        const double value = joined.value(index);
        if (std::isnan(value))
            continue;
        if (joined.joinedAt(index)) {
            const qint64 startMs = joined.time(index - 1), endMs = joined.time(index);
            const double startValue = joined.value(index - 1);
            qint64 atMs = startMs;
            double atValue = startValue;
            while (atMs < endMs) {
                IntervalSum &sum = slot(atMs);
                const qint64 partEndMs = std::min(endMs, sum.fromMs + lengthMs);
                // Each piece's end value is interpolated from the segment's two ends rather than
                // from the last piece, and the area is the trapezoid under the piece.
                const double partEndValue =
                    startValue + (value - startValue) * double(partEndMs - startMs) / double(endMs - startMs);
                sum.area += (atValue + partEndValue) / 2 * double(partEndMs - atMs);
                sum.coveredMs += partEndMs - atMs;
                atMs = partEndMs;
                atValue = partEndValue;
            }
        }
        // A reading's value counts toward the extremes of the interval holding the reading itself.
        IntervalSum &sum = slot(joined.time(index));
        sum.lowest = std::min(sum.lowest, value);
        sum.highest = std::max(sum.highest, value);
    }
    return sums;
}

// Per interval, the sum of the items' means where each item covers enough of it.
std::map<qint64, double> coveredMeans(const std::vector<JoinedItem *> &items, const LocalClock &clock,
                                      qint64 lengthMs) {
    // Example with 15-minute intervals and CoveredShare 0.9: an item counts for an interval when
    // at least 13.5 minutes of it are joined.
    std::map<qint64, std::pair<double, size_t>> sums; // mean summed, items covering
    for (const JoinedItem *item : items)
        for (const IntervalSum &sum : alignedSums(*item, clock, lengthMs))
            if (double(sum.coveredMs) >= CoveredShare * double(lengthMs)) {
                auto &entry = sums[sum.fromMs];
                entry.first += sum.mean();
                ++entry.second;
            }
    std::map<qint64, double> means;
    // An interval is kept only where every item counted, so a sum of phases is never partial; with
    // no items the result is empty.
    for (const auto &[fromMs, entry] : sums)
        if (entry.second == items.size())
            means.emplace(fromMs, entry.first);
    return means;
}

// The shortest listed length that gives at most MostBands intervals. A 7-day span is 10 080
// minutes: that is 1008 intervals of 10 minutes but 672 of 15, so 15 minutes is chosen. Spans too
// long even for days still get days.
qint64 bandLength(qint64 spanMs) {
    constexpr std::array<qint64, 12> Minutes = {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720, 1440};
    for (const qint64 minutes : Minutes)
        if (spanMs / (minutes * MsPerMinute) <= MostBands)
            return minutes * MsPerMinute;
    return Minutes.back() * MsPerMinute;
}

// Answered time sums the stretches between consecutive answers in the span that are no longer than
// GapAfterMsecs and have no link loss between them. Every other stretch becomes a gap, including
// those before the first answer and after the last. With no answer in the span, the whole span is
// one gap.
void addAnswered(const LoggedReadings &log, SurveyReport &report) {
    const std::vector<qint64> &answers = log.answerTimesMs;
    auto answer = std::lower_bound(answers.begin(), answers.end(), report.fromMs);
    const auto last = std::upper_bound(answers.begin(), answers.end(), report.toMs);
    if (answer == last) {
        report.gaps.push_back({report.fromMs, report.toMs});
        return;
    }
    if (*answer > report.fromMs)
        report.gaps.push_back({report.fromMs, *answer});
    // Losses before the first answer in the span are passed over; the marker only moves forward,
    // so each loss is looked at once.
    auto lostMark = std::lower_bound(log.linkLostMs.begin(), log.linkLostMs.end(), *answer);
    for (auto next = std::next(answer); next != last; answer = next++) {
        bool lost = false;
        for (; lostMark != log.linkLostMs.end() && *lostMark <= *next; ++lostMark)
            lost = true;
        if (!lost && *next - *answer <= GapAfterMsecs)
            report.answeredMs += *next - *answer;
        else
            report.gaps.push_back({*answer, *next});
    }
    if (*answer < report.toMs)
        report.gaps.push_back({*answer, report.toMs});
}

// Only an item with the exact name and unit and at least one reading in the span; the first such
// item is returned.
JoinedItem *itemNamed(std::vector<JoinedItem> &items, const QString &name, const QString &unit) {
    for (JoinedItem &item : items)
        if (item.item->name == name && item.item->unit == unit && item.begin < item.end)
            return &item;
    return nullptr;
}

// The item itself, or else its three phases (those logged): "P", or P1, P2, P3.
std::vector<JoinedItem *> totalOrPhases(std::vector<JoinedItem> &items, const QString &name,
                                        const QString &unit, QString &named) {
    if (JoinedItem *total = itemNamed(items, name, unit)) {
        named = name;
        return {total};
    }
    // Without the total, whichever of name1 to name3 are found are used, in phase order. That can
    // be fewer than three or none, and `named` then lists only those found, or is empty.
    std::vector<JoinedItem *> phases;
    QStringList names;
    for (const char *phase : {"1", "2", "3"})
        if (JoinedItem *item = itemNamed(items, name + QLatin1String(phase), unit)) {
            phases.push_back(item);
            names << item->item->name;
        }
    named = names.join(u'+');
    return phases;
}

void addEnergy(std::vector<JoinedItem> &items, const LocalClock &clock, SurveyReport &report) {
    std::map<QDate, double> meterWh, powerWh, powerCoveredMs;
    std::map<QDate, std::array<double, 24>> profile;
    std::map<QDate, std::array<int, 24>> profileItems;
    // Each counter item is run on its own, and the phases' increases all add into the same days.
    for (JoinedItem *meter :
         totalOrPhases(items, QStringLiteral("W"), QStringLiteral("Wh"), report.energyMeterItems)) {
        double previous = std::numeric_limits<double>::quiet_NaN();
        for (size_t index = meter->begin; index < meter->end; ++index) {
            const double value = meter->value(index);
            if (std::isnan(value))
                continue;
            // The counter's increase since its last reading, to the day it was seen; a counter
            // that was cleared starts again from its new reading.
            if (!std::isnan(previous) && value >= previous)
                meterWh[clock.date(meter->time(index))] += value - previous;
            previous = value;
        }
    }
    const std::vector<JoinedItem *> powers =
        totalOrPhases(items, QStringLiteral("P"), QStringLiteral("W"), report.powerItems);
    for (const JoinedItem *power : powers) {
        std::map<std::pair<QDate, int>, std::pair<double, qint64>> hours;
        for (const IntervalSum &sum : alignedSums(*power, clock, MsPerHour)) {
            const QDate date = clock.date(sum.fromMs);
            // Watt-milliseconds over milliseconds per hour give watt-hours: 1000 W joined over a
            // whole hour gives 1000 × 3 600 000 / 3 600 000 = 1000 Wh. Only joined time adds
            // energy.
            powerWh[date] += sum.area / double(MsPerHour);
            powerCoveredMs[date] += double(sum.coveredMs);
            // Keyed by date and local hour, so on a day whose clock goes back, the repeated hour's
            // two intervals merge into one mean.
            auto &hour = hours[{date, clock.hour(sum.fromMs)}];
            hour.first += sum.area;
            hour.second += sum.coveredMs;
        }
        for (const auto &[key, hour] : hours)
            if (hour.second > 0) {
                // Each item's mean for the hour adds into the day's profile, and profileItems
                // counts how many items gave one.
                profile[key.first][size_t(key.second)] += hour.first / double(hour.second);
                ++profileItems[key.first][size_t(key.second)];
            }
    }
    // Per 15-minute interval, the power items' means summed, only where all of them cover it.
    const std::map<qint64, double> demand = coveredMeans(powers, clock, DemandMs);
    QString apparentNamed;
    const std::map<qint64, double> apparent = coveredMeans(
        totalOrPhases(items, QStringLiteral("S"), QStringLiteral("VA"), apparentNamed), clock, DemandMs);

    for (SurveyDay &day : report.days) {
        // A meter counter's increase takes precedence. Integrated power is used only on a day
        // where some power time was covered.
        if (const auto meter = meterWh.find(day.date); meter != meterWh.end()) {
            day.energyWh = meter->second;
            day.energyFromMeter = true;
        } else if (const auto power = powerCoveredMs.find(day.date);
                   power != powerCoveredMs.end() && power->second > 0) {
            day.energyWh = powerWh[day.date];
        }
        // The highest mean among the intervals that start within the day; on a tie the earliest is
        // kept.
        const auto peak = [&day](const std::map<qint64, double> &means, std::optional<double> &value,
                                 qint64 &fromMs) {
            for (auto mean = means.lower_bound(day.fromMs); mean != means.end() && mean->first < day.toMs;
                 ++mean)
                if (!value || mean->second > *value) {
                    value = mean->second;
                    fromMs = mean->first;
                }
        };
        peak(demand, day.peakDemandW, day.peakDemandFromMs);
        peak(apparent, day.peakApparentVa, day.peakApparentFromMs);
        // An hour is filled only where every power item gave a mean for it.
        if (const auto hours = profile.find(day.date); hours != profile.end())
            for (size_t hour = 0; hour < 24; ++hour)
                if (profileItems[day.date][hour] == int(powers.size()))
                    day.loadProfileW[hour] = hours->second[hour];
    }
}

// Per answer that shows all three phases, the largest deviation from their mean over the mean.
std::optional<SurveyUnbalance> unbalance(const std::vector<JoinedItem *> &phases) {
    if (phases.size() != 3)
        return std::nullopt;
    // Each index walks its phase's times, and the loop seeks the times at which all three phases
    // have a reading.
    std::array<size_t, 3> at = {phases[0]->begin, phases[1]->begin, phases[2]->begin};
    std::vector<double> ratios;
    while (at[0] < phases[0]->end && at[1] < phases[1]->end && at[2] < phases[2]->end) {
        const qint64 latest =
            std::max({phases[0]->time(at[0]), phases[1]->time(at[1]), phases[2]->time(at[2])});
        // Each phase moves up to the latest of the three current times. If any phase runs out or
        // lands on a later time, the loop tries again with the new latest, which has grown, so the
        // loop ends.
        bool together = true;
        for (size_t phase = 0; phase < 3; ++phase) {
            while (at[phase] < phases[phase]->end && phases[phase]->time(at[phase]) < latest)
                ++at[phase];
            together = together && at[phase] < phases[phase]->end && phases[phase]->time(at[phase]) == latest;
        }
        if (!together)
            continue;
        const std::array<double, 3> values = {phases[0]->value(at[0]), phases[1]->value(at[1]),
                                              phases[2]->value(at[2])};
        const double mean = (values[0] + values[1] + values[2]) / 3;
        // An overload's NaN makes the mean NaN, and a non-positive mean gives no ratio; such
        // answers are skipped. Example: 230, 232 and 222 V have a mean of 228 and deviations of 2,
        // 4 and 6, so the ratio is 6 / 228 ≈ 0.026.
        if (std::isfinite(mean) && mean > 0) {
            double deviation = 0;
            for (const double value : values)
                deviation = std::max(deviation, std::abs(value - mean));
            ratios.push_back(deviation / mean);
        }
        for (size_t &index : at)
            ++index;
    }
    if (ratios.empty())
        return std::nullopt;
    std::sort(ratios.begin(), ratios.end());
    SurveyUnbalance result;
    result.answers = ratios.size();
    result.max = ratios.back();
    // Nearest rank: the ceil(0.95 n)-th smallest ratio, so with 19 or fewer ratios it is the
    // largest.
    const size_t rank = size_t(std::ceil(0.95 * double(ratios.size())));
    result.p95 = ratios[std::max<size_t>(rank, 1) - 1];
    return result;
}

std::vector<JoinedItem *> phasesOf(std::vector<JoinedItem> &items, const QStringList &names,
                                   const QString &unit) {
    // The names that are found, in the order given. There can be fewer than three, and unbalance
    // then gives none.
    std::vector<JoinedItem *> phases;
    for (const QString &name : names)
        if (JoinedItem *item = itemNamed(items, name, unit))
            phases.push_back(item);
    return phases;
}

void addVoltageVariations(std::vector<JoinedItem> &items, const LocalClock &clock, double nominal,
                          SurveyReport &report) {
    for (JoinedItem *phase :
         phasesOf(items, {QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U3")},
                  QStringLiteral("V"))) {
        // Each phase is taken on its own, so its 10-minute means count only where it covers
        // CoveredShare of the interval.
        const std::map<qint64, double> means = coveredMeans({phase}, clock, VoltageMeanMs);
        // Weeks are runs of seven report days from the first day, and the last week may be
        // shorter. With a nominal 230 V, within means 207 to 253 V, and allWithin asks for 195.5
        // to 253 V.
        for (size_t week = 0; week * DaysPerWeek < report.days.size(); ++week) {
            SurveyVoltageVariation variation;
            variation.item = phase->item->name;
            variation.nominal = nominal;
            variation.fromMs = report.days[week * DaysPerWeek].fromMs;
            variation.toMs = report.days[std::min(report.days.size(), (week + 1) * DaysPerWeek) - 1].toMs;
            int within = 0;
            variation.allWithin = true;
            for (auto mean = means.lower_bound(variation.fromMs);
                 mean != means.end() && mean->first < variation.toMs; ++mean) {
                ++variation.intervals;
                // The bool adds as 0 or 1.
                within += std::abs(mean->second - nominal) <= 0.10 * nominal;
                variation.allWithin =
                    variation.allWithin && mean->second <= 1.10 * nominal && mean->second >= 0.85 * nominal;
            }
            // A week without any counted interval is left out.
            if (variation.intervals == 0)
                continue;
            variation.shareWithin = double(within) / double(variation.intervals);
            report.voltageVariations.push_back(variation);
        }
    }
}

// The number an alarm row gives, "206.5 V"; none for an overload.
std::optional<double> alarmRowNumber(const QString &value) {
    bool isNumber = false;
    // Only the text before the first space is read. It is read with the C locale, so a point is
    // the decimal sign whatever the system's locale.
    const double number = QLocale::c().toDouble(value.section(u' ', 0, 0), &isNumber);
    return isNumber ? std::optional<double>(number) : std::nullopt;
}

void addAlarms(const LoggedReadings &log, std::vector<JoinedItem> &items, SurveyReport &report) {
    // Spells up to the report's end, each then matched to a logged item by name.
    report.alarms = loggedAlarmSpells(log, report.toMs);
    for (SurveyAlarm &alarm : report.alarms) {
        const JoinedItem *item = nullptr;
        // The first item of that name is taken, and a later one replaces it only where its unit
        // matches the alarm's. The pick is therefore the last item of that name with the alarm's
        // unit, or else the first item of that name.
        for (const JoinedItem &each : items)
            if (each.item->name == alarm.item && (!item || each.item->unit == alarm.unit))
                item = &each;
        const qint64 toMs = alarm.toMs.value_or(report.toMs);
        if (item) {
            if (alarm.unit.isEmpty())
                alarm.unit = item->item->unit;
            const auto &times = item->item->timesMs;
            // Readings from the spell's start, even before the report's span, up to the spell's
            // end or the report's end. The row's own number stays the starting extreme.
            for (auto index =
                     size_t(std::lower_bound(times.begin(), times.end(), alarm.fromMs) - times.begin());
                 index < times.size() && times[index] <= toMs; ++index) {
                const double value = item->item->values[index];
                // A NaN reading marks an overload only for a high alarm, and an overload drops the
                // extreme number.
                if (std::isnan(value))
                    alarm.overload = alarm.overload || alarm.high;
                else if (!alarm.extreme || (alarm.high ? value > *alarm.extreme : value < *alarm.extreme))
                    alarm.extreme = value;
            }
        }
        if (alarm.overload)
            alarm.extreme.reset();
        // Clipped to the span only after the scan, so the extreme covers the whole spell.
        alarm.fromMs = std::max(alarm.fromMs, report.fromMs);
    }
    report.alarms.erase(std::remove_if(report.alarms.begin(), report.alarms.end(),
                                       [&report](const SurveyAlarm &alarm) {
                                           // Spells that ended before the span are dropped; those
                                           // still raised are kept.
                                           return alarm.toMs && *alarm.toMs < report.fromMs;
                                       }),
                        report.alarms.end());
}

} // namespace

std::vector<qint64> loggedBreaks(const LoggedReadings &log) {
    // Link losses, plus every answer that came more than GapAfterMsecs after the one before. The
    // result is sorted but not deduplicated, and joinItem counts several breaks before one reading
    // as one.
    std::vector<qint64> breaks = log.linkLostMs;
    const std::vector<qint64> &answers = log.answerTimesMs;
    for (size_t index = 1; index < answers.size(); ++index)
        if (answers[index] - answers[index - 1] > GapAfterMsecs)
            breaks.push_back(answers[index]);
    std::sort(breaks.begin(), breaks.end());
    return breaks;
}

std::vector<SurveyAlarm> loggedAlarmSpells(const LoggedReadings &log, qint64 toMs) {
    // Rows are taken to be in time order: the first past `toMs` ends the reading. One spell is
    // open per item. A raise while one is open is passed over, even one of the other direction,
    // and a clear with none open is ignored.
    std::vector<SurveyAlarm> spells;
    std::map<QString, size_t> open; // item, spell
    for (const LoggedAlarmEvent &event : log.alarmEvents) {
        if (event.timeMs > toMs)
            break;
        const auto spell = open.find(event.item);
        if (event.kind == LoggedAlarmEvent::Kind::Cleared) {
            if (spell != open.end()) {
                spells[spell->second].toMs = event.timeMs;
                open.erase(spell);
            }
            continue;
        }
        if (spell != open.end())
            continue;
        SurveyAlarm alarm;
        alarm.item = event.item;
        alarm.high = event.kind == LoggedAlarmEvent::Kind::High;
        alarm.fromMs = event.timeMs;
        alarm.extreme = alarmRowNumber(event.value);
        alarm.overload = alarm.high && event.value == overloadText();
        // The text after the first space, "V" from "206.5 V"; empty where the row has none.
        alarm.unit = event.value.section(u' ', 1);
        open.emplace(event.item, spells.size());
        spells.push_back(alarm);
    }
    return spells;
}

std::vector<ItemStatistics> loggedStatistics(const LoggedReadings &log, const std::vector<qint64> &breaks,
                                             qint64 fromMs, qint64 toMs) {
    std::vector<ItemStatistics> statistics;
    statistics.reserve(log.items.size());
    // The same joining as the report's, so the figures match its per-item statistics.
    for (const LoggedItem &item : log.items)
        statistics.push_back(joinItem(item, breaks, fromMs, toMs).statistics);
    return statistics;
}

int SurveyReport::offsetSecondsAt(qint64 timeMs) const {
    // Qualified, as the member's own name hides the free function.
    return ::offsetSecondsAt(offsets, timeMs);
}

SurveyReport surveyReport(const LoggedReadings &log, std::optional<qint64> fromMs, std::optional<qint64> toMs,
                          double nominalVolts) {
    SurveyReport report;
    // Without bounds, the log's whole span is used; the end is kept no earlier than the start.
    report.fromMs = fromMs.value_or(log.firstMs());
    report.toMs = std::max(report.fromMs, toMs.value_or(log.lastMs()));
    report.offsets = log.offsets;
    report.rowsLeftOut = log.rowsLeftOut;
    const LocalClock clock(report.offsets);
    addAnswered(log, report);

    // A span that ends at a midnight (--to 2026-10-26) ends with the day before it.
    const QDate lastDate = clock.date(std::max(report.fromMs, report.toMs - 1));
    // Whole local days from midnight to midnight, so the first and last can reach outside the
    // span; an empty span still gets its start's day.
    for (QDate date = clock.date(report.fromMs); date <= lastDate; date = date.addDays(1)) {
        SurveyDay day;
        day.date = date;
        day.fromMs = clock.midnight(date);
        day.toMs = clock.midnight(date.addDays(1));
        report.days.push_back(day);
    }

    const std::vector<qint64> breaks = loggedBreaks(log);
    std::vector<JoinedItem> joined;
    joined.reserve(log.items.size());
    // One band length for all items, chosen from the span's length.
    const qint64 bandMs = bandLength(report.toMs - report.fromMs);
    for (const LoggedItem &logged : log.items) {
        joined.push_back(joinItem(logged, breaks, report.fromMs, report.toMs));
        SurveyItem item;
        item.item = logged.name;
        item.unit = logged.unit;
        item.statistics = joined.back().statistics;
        addPercentiles(joined.back(), item);
        item.bandMs = bandMs;
        for (const IntervalSum &sum : alignedSums(joined.back(), clock, bandMs))
            if (sum.lowest <= sum.highest)
                item.bands.push_back({sum.fromMs, sum.lowest, sum.highest,
                                      sum.coveredMs > 0 ? sum.mean() : (sum.lowest + sum.highest) / 2});
        // Items without any reading in the span are left out of the list, but they stay in
        // `joined` for the figures below.
        if (item.statistics.numbers + item.statistics.overloads > 0)
            report.items.push_back(item);
    }
    // addEnergy and the voltage variations fill report.days, so the days are laid out first.
    addEnergy(joined, clock, report);
    report.voltageUnbalance = unbalance(phasesOf(
        joined, {QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U3")}, QStringLiteral("V")));
    std::vector<JoinedItem *> currents = phasesOf(
        joined, {QStringLiteral("I1"), QStringLiteral("I2"), QStringLiteral("I3")}, QStringLiteral("A"));
    // Without all of I1 to I3, the first phase is tried as "I".
    if (currents.size() < 3)
        currents = phasesOf(joined, {QStringLiteral("I"), QStringLiteral("I2"), QStringLiteral("I3")},
                            QStringLiteral("A"));
    report.currentUnbalance = unbalance(currents);
    addVoltageVariations(joined, clock, nominalVolts, report);
    addAlarms(log, joined, report);
    return report;
}
