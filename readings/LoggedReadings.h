#pragma once

// Reading logs written by this program (the window's or the headless logger's), read back as
// numbers for the trend of a past survey and its report. Compact: per item a time array and a
// value array, no text per row, so a week of answers at 1.5 s fits in a few tens of megabytes.
// Rows that cannot be taken are left out and counted, as the run's history would never have
// held them; the files are only read.

#include <QString>
#include <QStringList>

#include <vector>

struct LoggedItem {
    QString name;
    QString unit;                // the base unit; empty for a number without one
    std::vector<qint64> timesMs; // since the epoch, never going back
    std::vector<double> values;  // in the base unit; NaN for an overload
};

// The offset from UTC the log's rows carry from `fromMs` on.
struct LoggedOffset {
    qint64 fromMs = 0;
    int offsetSeconds = 0;
};

// The offset the rows had at `timeMs`: the first one before the first row.
int offsetSecondsAt(const std::vector<LoggedOffset> &offsets, qint64 timeMs);

// An alarm row: "alarm high", "alarm low" or "alarm cleared" for an item.
struct LoggedAlarmEvent {
    qint64 timeMs = 0;
    QString item;
    enum class Kind { High, Low, Cleared } kind = Kind::Cleared;
    QString value; // the reading as the row gives it: "206.5 V" or the overload's text
};

struct LoggedReadings {
    std::vector<LoggedItem> items;
    std::vector<qint64> answerTimesMs; // one per answer, in order
    // Where the run broke: the link was lost, or answers were dropped by the logger.
    std::vector<qint64> linkLostMs;
    std::vector<LoggedAlarmEvent> alarmEvents;
    std::vector<LoggedOffset> offsets; // at least one once a row was read

    qint64 rowsTaken = 0;
    // A cut last row, a row that cannot be read, a row whose time goes back before a row taken.
    qint64 rowsLeftOut = 0;
    // "name: reason" for each file that is not a reading log or cannot be read.
    QStringList refusedFiles;

    bool isEmpty() const { return answerTimesMs.empty(); }
    qint64 firstMs() const { return answerTimesMs.empty() ? 0 : answerTimesMs.front(); }
    qint64 lastMs() const { return answerTimesMs.empty() ? 0 : answerTimesMs.back(); }
};

// The files the names stand for: a file itself; every .csv file of a folder; a name with the log
// pattern's fields (%Y %m %d %H) or wildcards (* ?) stands for every file of its folder it matches.
// In name order; a name that stands for nothing is listed in `missing`.
QStringList logFilesNamed(const QStringList &names, QStringList &missing);

// Reads the files, the earliest first, as one log.
LoggedReadings readReadingLogs(const QStringList &paths);
