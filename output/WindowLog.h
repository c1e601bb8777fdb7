#pragma once

#include "output/ReadingLog.h"
#include "readings/LogSink.h"

#include <QObject>

#include <memory>

// The window's reading log: the one file the user chose, each entry appended as it comes. A
// write that fails stops the log and says so; the rows written before it stay in the file.
class WindowLog final : public QObject, public LogSink {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts logging into `path` (see ReadingLog::open); returns why it could not, or an empty
    // text.
    QString start(const QString &path);
    void stop();
    // The file while the log runs, or nullptr.
    const ReadingLog *file() const { return readingLog.get(); }

    void add(LogEntry entry) override;

signals:
    // The file took rows.
    void written();
    // A write failed: the log has stopped, with `rows` rows in the file.
    void stopped(const QString &path, qint64 rows, const QString &failure);

private:
    std::unique_ptr<ReadingLog> readingLog;
};
