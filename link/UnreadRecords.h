#pragma once

#include <QString>

#include <cstdint>

// The records a download broken off could not read, numbered from 1 as the grid numbers them:
// "Records 5 to 9 could not be read." Records `read` to `total` - 1 (from 0) are missing; a
// total of 0 means the count itself did not come.
inline QString unreadRecords(int16_t read, int16_t total) {
    if (total == 0)
        return QStringLiteral("The record count could not be read.");
    return read + 1 == total ? QStringLiteral("Record %1 could not be read.").arg(total)
                             : QStringLiteral("Records %1 to %2 could not be read.").arg(read + 1).arg(total);
}
