#pragma once

#include <QObject>
#include <QString>

class CommonDialog;
class Failures;
class QAction;
class QLabel;
class SaveDialog;
class WindowLog;

// Operate, Start Log / Stop Log: the reading log the user starts and stops, the entry's caption
// that says which one it does, and the status-bar panel that shows the running log.
class ReadingLogCommand final : public QObject {
    Q_OBJECT
public:
    ReadingLogCommand(WindowLog &windowLog, QAction &menulog, QLabel &StatusBar1Log,
                      CommonDialog &CommonDialog1, SaveDialog &saveDialog, const Failures &failures);

    void menulog_Click();

private:
    void startLog();
    void stopLog();
    void showLogState();
    void reportLogStopped(const QString &path, qint64 rows, const QString &failure);

    WindowLog &windowLog;
    QAction &menulog;
    QLabel &StatusBar1Log;
    CommonDialog &CommonDialog1;
    SaveDialog &saveDialog;
    const Failures &failures;
};
