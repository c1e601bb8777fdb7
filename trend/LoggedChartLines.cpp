/*
 * Turns an opened log into what its trend draws for one span: per item, a line split into segments
 * and thinned to each pixel column's lowest and highest reading, and the answer gaps that overlap
 * the span. loggedChartLines picks each item's readings in the span plus one on each side, decides
 * for each reading whether it joins the previous one, and feeds it to ColumnThinner, which writes
 * the points into the item's ChartLine. loggedGaps works apart from the lines, walking consecutive
 * answer times and link losses.
 */
#include "trend/LoggedChartLines.h"

#include "readings/Gaps.h"

#include <algorithm>
#include <cmath>

namespace {

// One item's line, a column at a time: each column keeps its lowest and highest reading in the
// order they came.
class ColumnThinner {
public:
    // The span is at least 1 ms, so an empty or reversed span cannot divide by zero.
    ColumnThinner(ChartLine &line, qint64 fromMs, qint64 toMs, int columns)
        : line(line), fromMs(fromMs), spanMs(std::max<qint64>(1, toMs - fromMs)), columns(columns) {}

    void add(qint64 timeMs, double value, bool joined) {
        // With fromMs 0, toMs 1000 and 400 columns, a reading at 5 ms lands in slot 2. The reading
        // kept before the span gives a zero or negative slot.
        const qint64 slot = (timeMs - fromMs) * columns / spanMs;
        // The first call must be unjoined: flush writes into line.segments.back(), which exists
        // only once a segment has been started here.
        if (!joined) {
            flush();
            line.segments.emplace_back();
        } else if (slot != column) {
            flush();
        }
        column = slot;
        // Strict comparisons keep the earliest of equal readings, so a flat column yields a single
        // point.
        if (!any || value < lowest.y())
            lowest = QPointF(double(timeMs), value);
        if (!any || value > highest.y())
            highest = QPointF(double(timeMs), value);
        any = true;
    }

    void flush() {
        if (!any)
            return;
        std::vector<QPointF> &segment = line.segments.back();
        // The pair goes in time order so the line passes through them as they came.
        if (lowest.x() <= highest.x()) {
            segment.push_back(lowest);
            if (highest != lowest)
                segment.push_back(highest);
        } else {
            segment.push_back(highest);
            segment.push_back(lowest);
        }
        // The line's range starts from its first flushed column, then widens.
        line.lowest = line.points == 0 ? lowest.y() : std::min(line.lowest, lowest.y());
        line.highest = line.points == 0 ? highest.y() : std::max(line.highest, highest.y());
        // points counts what was pushed, one or two per column.
        line.points += highest != lowest ? 2 : 1;
        any = false;
    }

private:
    ChartLine &line;
    qint64 fromMs, spanMs;
    int columns;
    qint64 column = -1;
    bool any = false;
    QPointF lowest, highest;
};

} // namespace

std::vector<ChartLine> loggedChartLines(const LoggedReadings &log, const std::vector<qint64> &breaks,
                                        qint64 fromMs, qint64 toMs, int columns) {
    std::vector<ChartLine> lines(log.items.size());
    for (size_t index = 0; index < log.items.size(); ++index) {
        const LoggedItem &item = log.items[index];
        ColumnThinner thinner(lines[index], fromMs, toMs, columns);
        // One reading on either side of the span, so the line runs to its edges.
        const auto begin = std::lower_bound(item.timesMs.begin(), item.timesMs.end(), fromMs);
        const auto end = std::upper_bound(item.timesMs.begin(), item.timesMs.end(), toMs);
        size_t first = size_t(begin - item.timesMs.begin());
        size_t last = size_t(end - item.timesMs.begin());
        first = first > 0 ? first - 1 : first;
        last = std::min(item.timesMs.size(), last + 1);
        // Joined as the statistics join them: not across an overload, a break or the item's absence.
        bool open = false;
        qint64 previousMs = 0;
        // Breaks at or before the first reading are skipped. With no readings the 0 is never used,
        // because the loop does not run.
        auto nextBreak =
            std::upper_bound(breaks.begin(), breaks.end(), first < last ? item.timesMs[first] : 0);
        for (size_t at = first; at < last; ++at) {
            const qint64 timeMs = item.timesMs[at];
            bool broken = false;
            // Every break passed since the last reading marks it broken, including one that falls
            // exactly on its time. Breaks must be ascending.
            for (; nextBreak != breaks.end() && *nextBreak <= timeMs; ++nextBreak)
                broken = true;
            // A NaN reading closes the line, so the next reading starts a new segment. Any break
            // consumed here is dropped, but open is false anyway.
            if (std::isnan(item.values[at])) {
                open = false;
                continue;
            }
            // A reading more than ItemGapAfterMsecs after the previous drawn one also starts a new
            // segment.
            thinner.add(timeMs, item.values[at], open && !broken && timeMs - previousMs <= ItemGapAfterMsecs);
            open = true;
            previousMs = timeMs;
        }
        // Writes out the last column, which add only flushes when a later column begins.
        thinner.flush();
    }
    return lines;
}

// Both answer times and link losses must be ascending, since each list is walked once. With
// answers 0, 1000 and 5000 and a loss at 3000, only the pair 1000 to 5000 is a gap. Fewer than two
// answers give none. A gap touching a span edge counts as overlapping.
std::vector<LoggedGap> loggedGaps(const LoggedReadings &log, qint64 fromMs, qint64 toMs) {
    std::vector<LoggedGap> gaps;
    const std::vector<qint64> &answers = log.answerTimesMs;
    auto lost = log.linkLostMs.begin();
    for (size_t index = 1; index < answers.size(); ++index) {
        const qint64 previous = answers[index - 1], next = answers[index];
        bool broken = next - previous > GapAfterMsecs;
        for (; lost != log.linkLostMs.end() && *lost <= next; ++lost)
            broken = broken || *lost > previous;
        if (broken && next >= fromMs && previous <= toMs)
            gaps.push_back({previous, next});
    }
    return gaps;
}
