#pragma once

// Where a run's log rows go: the window's log file, the unattended log's files. The run hands
// over each answer's rows, and each mark of the link, as one entry.

#include <QByteArray>
#include <QDateTime>

struct LogEntry {
    QDateTime time;
    QByteArray rows; // whole CSV rows
    int rowCount = 0;
    bool answer = true; // an answer's readings and the alarms it raised or cleared; else a mark
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void add(LogEntry entry) = 0;
};
