/*
 * Builds the JSON that the page's API answers with, from a RunView. latestJson() gives the latest
 * answer with the link and alarms, and historyJson() gives a span of per-item points with the gaps
 * between them. statisticsJson() gives per-item statistics over a span, and updateJson() pairs the
 * latest members with the newest answer's points. spanQuery() turns the from, to and item
 * parameters into a SpanQuery on the monotonic clock that historyJson() and statisticsJson() read.
 * The JSON is written by hand as byte strings; times go out as ISO 8601 with their offset, and
 * null stands for an invalid time, an overload or a missing value.
 */
#include "publish/PageApi.h"

#include "measure/IsoTime.h"
#include "measure/UnitFacts.h"
#include "publish/IsoTimeWriter.h"
#include "publish/ReadingJson.h"
#include "readings/Gaps.h"
#include "readings/SpanStatistics.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Answers = std::deque<ReadingHistory::Answer>;

QByteArray jsonTime(const QDateTime &time) {
    // An invalid QDateTime becomes JSON null rather than an empty string.
    return time.isValid() ? jsonString(isoTimeWithOffset(time)) : QByteArrayLiteral("null");
}

QByteArray jsonTimeOfMs(qint64 wallMs) {
    return jsonTime(QDateTime::fromMSecsSinceEpoch(wallMs));
}

// A time with its offset ("Z" counts); '+' arrives as a space when a query was form-encoded.
std::optional<qint64> queryTime(QString text) {
    // For example 14:03:07 01:00 becomes 14:03:07+01:00 again before parsing.
    text.replace(u' ', u'+');
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A time without offset parses as local time and is refused, since its meaning would depend on
    // the server's time zone.
    if (!time.isValid() || time.timeSpec() == Qt::LocalTime)
        return std::nullopt;
    return time.toMSecsSinceEpoch();
}

Answers::const_iterator firstAnswerFrom(const Answers &answers, qint64 fromMs) {
    // Needs the answers in increasing monotonicMs; gives the first answer at or after fromMs, or
    // end when all are earlier.
    return std::lower_bound(
        answers.begin(), answers.end(), fromMs,
        [](const ReadingHistory::Answer &entry, qint64 msecs) { return entry.monotonicMs < msecs; });
}

bool itemWanted(const SpanQuery &span, const ReadingHistory::Item &item) {
    // An empty item in the query means every item.
    return span.item.isEmpty() || span.item == item.name;
}

QByteArray itemMembers(const ReadingHistory::Item &item) {
    return "\"item\": " + jsonString(item.name) + ", \"unit\": " + jsonString(item.unit);
}

// A reading of the statistics: its number (null for an overload) and its time.
QByteArray timedMembers(const char *name, const TimedReading &reading, bool present) {
    const QByteArray key(name);
    // Absent gives null for both the number and its time; an overload keeps its time but not its
    // number.
    if (!present)
        return ", \"" + key + "\": null, \"" + key + "_time\": null";
    return ", \"" + key +
           "\": " + (reading.overload ? QByteArrayLiteral("null") : jsonNumber(reading.value)) + ", \"" +
           key + "_time\": " + jsonTimeOfMs(reading.wallMs);
}

QByteArray latestMembers(const RunView &run) {
    const std::optional<LatestAnswer> latest = run.latestAnswer();
    QByteArrayList readings;
    if (latest)
        for (const Reading &reading : latest->readings)
            readings << readingJson(reading);
    QByteArrayList alarms;
    for (const Alarm &alarm : run.raisedAlarms()) {
        // An alarm's value equal to overloadText() becomes null; any other value is written as it
        // stands, unquoted.
        const QByteArray value =
            alarm.value == overloadText() ? QByteArrayLiteral("null") : alarm.value.toUtf8();
        alarms << "{\"item\": " + jsonString(alarm.item) + ", \"limit\": " + jsonNumber(alarm.limit) +
                      ", \"since\": " + jsonTime(alarm.since) + ", \"value\": " + value +
                      ", \"unit\": " + jsonString(alarm.unit) +
                      ", \"side\": " + (alarm.high ? "\"high\"" : "\"low\"") +
                      ", \"text\": " + jsonString(alarmText(alarm)) + "}";
    }
    const PageLink link = run.link();
    // Without a latest answer the time is null and readings is empty; link and alarms are written
    // regardless.
    return "\"time\": " + (latest ? jsonTime(latest->time) : QByteArrayLiteral("null")) +
           ", \"readings\": [" + readings.join(", ") +
           "], \"link\": " + (link.connected ? "\"connected\"" : "\"lost\"") +
           ", \"link_since\": " + jsonTime(link.since) + ", \"alarms\": [" + alarms.join(", ") + "]";
}

} // namespace

std::optional<SpanQuery> spanQuery(const QUrlQuery &query, bool itemAllowed, const RunView &run,
                                   QString *error) {
    // Without from or to the span covers the whole history.
    SpanQuery span{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), {}};
    // Times are read against the wall clock as it is now, as the trend's time axis reads them.
    const qint64 wallOffset = run.currentDateTime().toMSecsSinceEpoch() - run.monotonicMs();
    QSet<QString> seen;
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        // Each parameter may appear only once, whether or not it is known.
        if (seen.contains(name)) {
            *error = QStringLiteral("'%1' is given more than once").arg(name);
            return std::nullopt;
        }
        seen.insert(name);
        if (name == QLatin1String("from") || name == QLatin1String("to")) {
            const std::optional<qint64> wallMs = queryTime(value);
            if (!wallMs) {
                *error = QStringLiteral("'%1' wants an ISO 8601 time with its offset, for example "
                                        "2026-12-10T14:03:07+01:00, not '%2'")
                             .arg(name, value);
                return std::nullopt;
            }
            (name == QLatin1String("from") ? span.fromMs : span.toMs) = *wallMs - wallOffset;
        } else if (name == QLatin1String("item") && itemAllowed) {
            if (value.isEmpty()) {
                *error = QStringLiteral("'item' names no item");
                return std::nullopt;
            }
            span.item = value;
        } else {
            *error = itemAllowed
                         ? QStringLiteral("unknown parameter '%1': from, to and item are known").arg(name)
                         : QStringLiteral("unknown parameter '%1': from and to are known").arg(name);
            // Any unknown parameter, and item where it is not allowed, fails the whole query.
            return std::nullopt;
        }
    }
    // Equal bounds are allowed and ask for a single instant.
    if (span.fromMs > span.toMs) {
        *error = QStringLiteral("'from' is later than 'to'");
        return std::nullopt;
    }
    return span;
}

QByteArray latestJson(const RunView &run) {
    return "{" + latestMembers(run) + "}";
}

QByteArray historyJson(const RunView &run, const SpanQuery &span) {
    const ReadingHistory &history = run.history();
    const std::vector<ReadingHistory::Item> &items = history.items();
    const Answers &answers = history.answers();
    // One buffer of points per item is filled in answer order, so the answers are walked once for
    // all items.
    std::vector<QByteArray> points(items.size());
    QByteArrayList gaps;
    IsoTimeWriter times;
    QByteArray time;
    // The gap under way: it began at this wall time, after the answer before it.
    std::optional<qint64> gapFromMs;
    std::optional<qint64> lastAnswerWallMs;
    std::optional<qint64> lastEntryMs;
    for (auto answer = firstAnswerFrom(answers, span.fromMs);
         answer != answers.end() && answer->monotonicMs <= span.toMs; ++answer) {
        // A pause is more than GapAfterMsecs between consecutive answers, lost-link ones included.
        const bool pause = lastEntryMs && answer->monotonicMs - *lastEntryMs > GapAfterMsecs;
        lastEntryMs = answer->monotonicMs;
        if ((answer->linkLost || pause) && !gapFromMs)
            gapFromMs = lastAnswerWallMs.value_or(answer->wallMs);
        // Answers with the link lost give no points.
        if (answer->linkLost)
            continue;
        // The first shown answer after a gap closes it: answers at wall 1000 and 5000 with only
        // lost ones between give a gap from 1000 to 5000.
        if (gapFromMs) {
            gaps << "{\"from\": " + jsonTimeOfMs(*gapFromMs) + ", \"to\": " + jsonTimeOfMs(answer->wallMs) +
                        "}";
            gapFromMs.reset();
        }
        lastAnswerWallMs = answer->wallMs;
        time.clear();
        // The time is formatted once per answer and shared by every item's point.
        times.append(time, answer->wallMs);
        for (const ReadingHistory::Sample &sample : answer->samples) {
            // Samples with a negative item index belong to no item and are skipped, as are items
            // the query did not ask for.
            if (sample.item < 0 || !itemWanted(span, items[size_t(sample.item)]))
                continue;
            QByteArray &itemPoints = points[size_t(sample.item)];
            if (!itemPoints.isEmpty())
                itemPoints.append(", ");
            itemPoints.append("[\"").append(time).append("\", ");
            appendJsonNumber(itemPoints, sample.value);
            itemPoints.append(']');
        }
    }
    // A gap still open when the span ends has no end, so its to is null.
    if (gapFromMs)
        gaps << "{\"from\": " + jsonTimeOfMs(*gapFromMs) + ", \"to\": null}";
    // The reserve is an estimate: 64 bytes over each item's points plus 64 per gap, so the output
    // seldom reallocates.
    qsizetype size = 0;
    for (const QByteArray &itemPoints : points)
        size += itemPoints.size() + 64;
    QByteArray json;
    json.reserve(size + 64 * gaps.size() + 64);
    json.append("{\"items\": [");
    bool first = true;
    // Items are written in the history's order, each with its points, even an item with none.
    for (size_t item = 0; item < items.size(); ++item) {
        if (!itemWanted(span, items[item]))
            continue;
        json.append(first ? "{" : ", {").append(itemMembers(items[item])).append(", \"points\": [");
        json.append(points[item]).append("]}");
        first = false;
        points[item] = QByteArray(); // each is copied once; let it go before the next
    }
    return json.append("], \"gaps\": [").append(gaps.join(", ")).append("]}");
}

QByteArray statisticsJson(const RunView &run, const SpanQuery &span) {
    const ReadingHistory &history = run.history();
    const std::vector<ItemStatistics> statistics = spanStatistics(history, span.fromMs, span.toMs);
    QByteArrayList objects;
    for (size_t item = 0; item < statistics.size(); ++item) {
        const ItemStatistics &of = statistics[item];
        // Lowest and mean need at least one number. Highest and latest also exist when there were
        // only overloads, then with a null number and a time.
        const bool numbers = of.numbers > 0;
        QByteArray object = "{" + itemMembers(history.items()[item]);
        object += timedMembers("lowest", of.lowest, numbers);
        object += timedMembers("highest", of.highest, numbers || of.overloads > 0);
        object += ", \"mean\": " + (numbers ? jsonNumber(of.mean) : QByteArrayLiteral("null"));
        object += timedMembers("latest", of.latest, numbers || of.overloads > 0);
        object += ", \"overloads\": " + QByteArray::number(qulonglong(of.overloads));
        // Energy is written only when the statistics hold one for the item.
        if (of.energy)
            object += ", \"energy\": " + jsonNumber(*of.energy);
        objects << object + "}";
    }
    return "{\"items\": [" + objects.join(", ") + "]}";
}

QByteArray updateJson(const RunView &run) {
    const ReadingHistory &history = run.history();
    const Answers &answers = history.answers();
    QByteArrayList points;
    // True when there is no earlier answer to continue from, including an empty history.
    bool afterGap = true;
    // Only the newest answer gives points, and none when its link was lost.
    if (!answers.empty() && !answers.back().linkLost) {
        const ReadingHistory::Answer &answer = answers.back();
        if (answers.size() > 1) {
            const ReadingHistory::Answer &before = answers[answers.size() - 2];
            // after_gap is also true when the answer before lost the link or lies more than
            // GapAfterMsecs back.
            afterGap = before.linkLost || answer.monotonicMs - before.monotonicMs > GapAfterMsecs;
        }
        const QByteArray time = jsonTimeOfMs(answer.wallMs);
        for (const ReadingHistory::Sample &sample : answer.samples)
            if (sample.item >= 0)
                points << "{" + itemMembers(history.items()[size_t(sample.item)]) + ", \"time\": " + time +
                              ", \"value\": " + jsonNumber(sample.value) + "}";
    }
    return "{" + latestMembers(run) + ", \"points\": [" + points.join(", ") +
           "], \"after_gap\": " + (afterGap ? "true" : "false") +
           ", \"now\": " + jsonTime(run.currentDateTime()) + "}";
}
