#include "readings/ReadingHistory.h"

#include <algorithm>
#include <limits>

void ReadingHistory::addAnswer(const QDateTime &time, qint64 monotonicMs,
                               const std::vector<Reading> &readings) {
    Answer answer;
    answer.wallMs = time.toMSecsSinceEpoch();
    answer.monotonicMs = monotonicMs;
    size_t place = 0;
    for (const Reading &reading : readings) {
        if (place == answer.samples.size())
            break;
        if (reading.number) {
            answer.samples[place++] = {itemOfNumber(reading.item, *reading.baseUnit), reading.number->value};
        } else if (reading.overload) {
            // An overload breaks its item's line; before the item's first number there is no
            // line to break, and no chart is made for it.
            const auto item = lastItemOfName.constFind(reading.item);
            if (item != lastItemOfName.constEnd())
                answer.samples[place++] = {*item, std::numeric_limits<double>::quiet_NaN()};
        }
        // A time reading, or a value that is not a number: nothing to chart.
    }
    keep(answer);
}

void ReadingHistory::addLinkLost(const QDateTime &time, qint64 monotonicMs) {
    Answer mark;
    mark.wallMs = time.toMSecsSinceEpoch();
    mark.monotonicMs = monotonicMs;
    mark.linkLost = true;
    keep(mark);
}

std::deque<ReadingHistory::Answer>::const_iterator ReadingHistory::firstAnswerFrom(qint64 fromMs) const {
    return std::lower_bound(history.begin(), history.end(), fromMs,
                            [](const Answer &entry, qint64 msecs) { return entry.monotonicMs < msecs; });
}

qint16 ReadingHistory::itemOfNumber(const QString &name, const QString &unit) {
    if (unit.isEmpty()) {
        const auto item = lastItemOfName.constFind(name);
        if (item != lastItemOfName.constEnd())
            return *item;
    }
    qint16 index = -1;
    for (size_t each = 0; each < knownItems.size() && index < 0; ++each)
        if (knownItems[each].name == name && knownItems[each].unit == unit)
            index = qint16(each);
    if (index < 0) {
        knownItems.push_back({name, unit});
        index = qint16(knownItems.size() - 1);
    }
    lastItemOfName.insert(name, index);
    return index;
}

void ReadingHistory::keep(Answer answer) {
    // Spans are found by searching this order, so a caller's clock must not take it back.
    if (!history.empty())
        answer.monotonicMs = std::max(answer.monotonicMs, history.back().monotonicMs);
    history.push_back(answer);
    if (history.size() > MaxAnswers)
        history.pop_front();
    emit changed();
}
