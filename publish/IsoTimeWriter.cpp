/*
 * Writes epoch milliseconds as local ISO 8601 text by hand. append() shifts the time by a cached
 * UTC offset, splits it into days and time of day, and converts the days with civilFromDays().
 * findOffset() refreshes the offset only when a time leaves the cached [validFromMs, validToMs)
 * range, which spans the zone's surrounding transitions.
 */
#include "publish/IsoTimeWriter.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>
#include <limits>

namespace {

constexpr qint64 MsecsPerDay = 24 * 60 * 60 * 1000;

struct CivilDate {
    qint64 year;
    int month;
    int day;
};

// The proleptic Gregorian date of a day counted from 1970-01-01 (Howard Hinnant's algorithm).
CivilDate civilFromDays(qint64 days) {
    days += 719468;
    // Subtracting before the division makes it round down for negative day counts, so days before
    // an era's start fall in the previous era.
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    // Months are counted from March here, so 0 becomes 3 and 10 becomes 1; January and February
    // then add one to the year.
    const int month = int(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

void appendDigits(QByteArray &out, qint64 value, int width) {
    char digits[20];
    int count = 0;
    // The do loop writes at least one digit, so 0 gives "0"; zeros pad up to width, so 7 with
    // width 2 gives "07".
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 || count < width);
    while (count > 0)
        out.append(digits[--count]);
}

} // namespace

void IsoTimeWriter::findOffset(qint64 msecsSinceEpoch) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch);
    offsetSeconds = local.offsetFromUtc();
    validFromMs = std::numeric_limits<qint64>::min();
    validToMs = std::numeric_limits<qint64>::max();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.hasTransitions())
        return;
    // Asking just after the time makes a transition at exactly this instant the start of the
    // range.
    const QTimeZone::OffsetData before = zone.previousTransition(local.addMSecs(1));
    if (before.atUtc.isValid())
        validFromMs = before.atUtc.toMSecsSinceEpoch();
    const QTimeZone::OffsetData after = zone.nextTransition(local);
    if (after.atUtc.isValid())
        validToMs = after.atUtc.toMSecsSinceEpoch();
    // A zone database that disagrees with the local time's offset is asked every time.
    if (zone.offsetFromUtc(local) != offsetSeconds) {
        validFromMs = msecsSinceEpoch;
        validToMs = msecsSinceEpoch + 1;
    }
}

void IsoTimeWriter::append(QByteArray &out, qint64 msecsSinceEpoch) {
    // The empty range the fields start with makes the first call look the offset up.
    if (msecsSinceEpoch < validFromMs || msecsSinceEpoch >= validToMs)
        findOffset(msecsSinceEpoch);
    const qint64 localMs = msecsSinceEpoch + qint64(offsetSeconds) * 1000;
    qint64 days = localMs / MsecsPerDay;
    qint64 msOfDay = localMs % MsecsPerDay;
    // Division truncates toward zero: localMs -1 gives days 0 and msOfDay -1, which is corrected
    // to day -1 and 86399999, that is 1969-12-31T23:59:59.999.
    if (msOfDay < 0) {
        msOfDay += MsecsPerDay;
        --days;
    }
    const CivilDate date = civilFromDays(days);
    appendDigits(out, date.year, 4);
    out.append('-');
    appendDigits(out, date.month, 2);
    out.append('-');
    appendDigits(out, date.day, 2);
    out.append('T');
    appendDigits(out, msOfDay / 3600000, 2);
    out.append(':');
    appendDigits(out, msOfDay / 60000 % 60, 2);
    out.append(':');
    appendDigits(out, msOfDay / 1000 % 60, 2);
    out.append('.');
    appendDigits(out, msOfDay % 1000, 3);
    // Offset seconds are cut to whole minutes; -5400 gives -90, written as -01:30.
    const int offsetMinutes = offsetSeconds / 60;
    out.append(offsetMinutes < 0 ? '-' : '+');
    appendDigits(out, std::abs(offsetMinutes) / 60, 2);
    out.append(':');
    appendDigits(out, std::abs(offsetMinutes) % 60, 2);
}
