/*
 * Builds CSV rows for the reading log and the record export. Each row is six fields, each passed
 * through csvField, joined by commas, ended with CR LF and encoded as UTF-8. Reading rows go
 * through readingRow. Link, dropped-answer and alarm rows fill the same six columns and leave
 * base_value and base_unit empty.
 */
#include "output/LogFormat.h"

#include <QStringList>

namespace {

QByteArray csvLine(const QStringList &fields) {
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString &field : fields)
        quoted << csvField(field);
    return (quoted.join(u',') + QStringLiteral("\r\n")).toUtf8();
}

// The reading's fields after `first`: item, the value as given, unit, and the number in its base unit.
QByteArray readingRow(const QString &first, const Reading &reading, const QString &value) {
    const bool number = reading.number.has_value();
    // decodeBlock sets baseUnit before number, so whenever number is present baseUnit is too.
    // Without a number, both base columns stay empty.
    return csvLine({first, reading.item, value, reading.unit, number ? reading.number->decimal : QString(),
                    number ? *reading.baseUnit : QString()});
}

} // namespace

QByteArray csvHeader() {
    return QByteArrayLiteral("time,item,value,unit,base_value,base_unit\r\n");
}

QString csvField(const QString &text) {
    // Quotes, separators and line breaks need quoting by RFC 4180; leading or trailing blanks
    // are quoted too, since some readers trim them from bare fields.
    const bool needsQuotes = text.contains(u',') || text.contains(u'"') || text.contains(u'\r') ||
                             text.contains(u'\n') || text.startsWith(u' ') || text.endsWith(u' ');
    if (!needsQuotes)
        return text;
    QString escaped = text;
    // Quotes are doubled only after needsQuotes decided to quote, so a bare field never holds a
    // doubled quote.
    escaped.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

QByteArray csvReadingRows(const QDateTime &time, const std::vector<Reading> &readings) {
    // The time text is formatted once and shared by all readings of the answer.
    const QString timeText = isoTimeWithOffset(time);
    QByteArray rows;
    for (const Reading &reading : readings)
        rows += readingRow(timeText, reading, reading.value);
    return rows;
}

QByteArray csvLinkRow(const QDateTime &time, bool connected) {
    return csvLine({isoTimeWithOffset(time), QString(),
                    connected ? QStringLiteral("Connected") : QStringLiteral("Unconnected"), QString(),
                    QString(), QString()});
}

QByteArray csvDroppedRow(const QDateTime &time, qint64 answers) {
    // The count is written into the value column, so the row still parses with six columns and
    // adds nothing to base sums.
    return csvLine({isoTimeWithOffset(time), QString(), QStringLiteral("%1 answers dropped").arg(answers),
                    QString(), QString(), QString()});
}

QByteArray csvRecordHeader() {
    return QByteArrayLiteral("record,item,value,unit,base_value,base_unit\r\n");
}

QByteArray csvRecordRows(int number, const ReadingBlocks &record) {
    QByteArray rows;
    // presentReadings drops empty blocks, so a record with no readings writes no row.
    for (const Reading &reading : presentReadings(record))
        rows += readingRow(QString::number(number), reading, trimmedValue(reading));
    return rows;
}

QByteArray csvAlarmRow(const AlarmEvent &event) {
    return csvLine({isoTimeWithOffset(event.time), event.alarm.item, alarmValueText(event.alarm),
                    alarmEventWord(event), QString(), QString()});
}
