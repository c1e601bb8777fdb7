#pragma once

// Many times in a row as ISO 8601 text in local time with its offset, the way
// isoTimeWithOffset() writes one: 2026-12-10T14:03:07.250+01:00. A day of answers is tens of
// thousands of times; this looks the zone up only when a time leaves the offset's period.

#include <QByteArray>
#include <QtGlobal>

class IsoTimeWriter {
public:
    void append(QByteArray &out, qint64 msecsSinceEpoch);

private:
    void findOffset(qint64 msecsSinceEpoch);

    // [validFromMs, validToMs): the local offset stays offsetSeconds.
    qint64 validFromMs = 1;
    qint64 validToMs = 0;
    int offsetSeconds = 0;
};
