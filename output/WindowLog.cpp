/*
 * Appends log entries to the one ReadingLog that start opened. On the first failed append, the
 * file is closed and its path, kept rows and failure are emitted.
 */
#include "output/WindowLog.h"

#include "output/LogFormat.h"

QString WindowLog::start(const QString &path) {
    QString failure;
    readingLog = ReadingLog::open(path, csvHeader(), failure);
    return failure;
}

void WindowLog::stop() {
    readingLog.reset();
}

void WindowLog::add(LogEntry entry) {
    if (!readingLog || entry.rowCount == 0)
        return;
    const QString failure = readingLog->append(entry.rows, entry.rowCount);
    if (failure.isEmpty()) {
        emit written();
        return;
    }
    const QString path = readingLog->path();
    const qint64 rowsKept = readingLog->rows();
    readingLog.reset();
    emit stopped(path, rowsKept, failure);
}
