/*
 * Builds the one-line records that read and watch print for readings, link changes and alarms, as
 * JSON objects or as text. Every JSON line starts with the same time member and then closes its
 * own object; every text line starts with the ISO time and two blanks. Each line ends with a
 * newline and is UTF-8 encoded. The alarm wording is shared with the log's alarm rows.
 */
#include "cli/AnswerLines.h"

#include "measure/UnitFacts.h"
#include "publish/ReadingJson.h"
#include "readings/LogFormat.h"
#include "readings/StatisticsText.h"

#include <QStringList>

namespace {

QByteArray timeMember(const QDateTime &time) {
    // The object is left open here: each caller appends its members and then the closing brace and
    // newline.
    return "{\"time\": " + jsonString(isoTimeWithOffset(time));
}

} // namespace

QByteArray readingsJsonLine(const QDateTime &time, const std::vector<Reading> &readings) {
    QByteArrayList objects;
    for (const Reading &reading : readings)
        objects << readingJson(reading);
    // An empty reading list still gives "readings": [].
    return timeMember(time) + ", \"readings\": [" + objects.join(", ") + "]}\n";
}

QByteArray linkJsonLine(const QDateTime &time, bool connected) {
    return timeMember(time) + ", \"link\": " + (connected ? "\"connected\"" : "\"lost\"") + "}\n";
}

QByteArray alarmJsonLine(const AlarmEvent &event) {
    // As many digits as the alarm's text gives the limit.
    constexpr int LimitDigits = 7;
    const Alarm &alarm = event.alarm;
    // A cleared alarm is "cleared" whatever its side; only a raised alarm says "high" or "low".
    const QByteArray side = !event.raised ? "cleared" : alarm.high ? "high" : "low";
    // An overload is written as JSON null; any other value is inserted unquoted, as a number.
    const QByteArray value = alarm.value == overloadText() ? QByteArrayLiteral("null") : alarm.value.toUtf8();
    // The limit is written with up to LimitDigits digits through plainNumber.
    return timeMember(event.time) + ", \"alarm\": \"" + side + "\", \"item\": " + jsonString(alarm.item) +
           ", \"limit\": " + plainNumber(alarm.limit, LimitDigits).toUtf8() + ", \"value\": " + value +
           ", \"unit\": " + jsonString(alarm.unit) + ", \"text\": " + jsonString(alarmText(alarm)) + "}\n";
}

QByteArray readingsTextLine(const QDateTime &time, const std::vector<Reading> &readings) {
    QStringList parts{isoTimeWithOffset(time)};
    for (const Reading &reading : readings)
        parts << reading.item + QStringLiteral(": ") + trimmedValue(reading) + reading.unit;
    return (parts.join(QStringLiteral("  ")) + QLatin1Char('\n')).toUtf8();
}

QByteArray linkTextLine(const QDateTime &time, bool connected) {
    return (isoTimeWithOffset(time) + QStringLiteral("  ") +
            (connected ? QStringLiteral("Connected") : QStringLiteral("Unconnected")) + QLatin1Char('\n'))
        .toUtf8();
}

QString alarmEventText(const AlarmEvent &event) {
    // The text line below and the log's alarm rows both use this wording.
    return alarmEventWord(event) + QStringLiteral(": ") + alarmText(event.alarm);
}

QByteArray alarmTextLine(const AlarmEvent &event) {
    return (isoTimeWithOffset(event.time) + QStringLiteral("  ") + alarmEventText(event) + QLatin1Char('\n'))
        .toUtf8();
}
