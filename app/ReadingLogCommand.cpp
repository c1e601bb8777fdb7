// The reading log: Operate, Start Log / Stop Log, and what the status bar says of it.
#include "app/ReadingLogCommand.h"

#include "app/Failures.h"
#include "app/SaveDialog.h"
#include "output/CommonDialog.h"
#include "output/WindowLog.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

ReadingLogCommand::ReadingLogCommand(WindowLog &windowLog, QAction &menulog, QLabel &StatusBar1Log,
                                     CommonDialog &CommonDialog1, SaveDialog &saveDialog,
                                     const Failures &failures)
    : windowLog(windowLog), menulog(menulog), StatusBar1Log(StatusBar1Log), CommonDialog1(CommonDialog1),
      saveDialog(saveDialog), failures(failures) {
    connect(&windowLog, &WindowLog::written, this, &ReadingLogCommand::showLogState);
    connect(&windowLog, &WindowLog::stopped, this, &ReadingLogCommand::reportLogStopped);
}

void ReadingLogCommand::menulog_Click() {
    if (windowLog.file())
        stopLog();
    else
        startLog();
}

void ReadingLogCommand::startLog() {
    // The log's type is not one of the saves': the next save offers the type it offered before.
    const int saveType = CommonDialog1.FilterIndex;
    // An existing file is appended to, so there is nothing to confirm.
    CommonDialog1.OverwritePrompt = false;
    const bool chosen = saveDialog.show(QStringLiteral("csv格式 (*.csv)|*.csv|"), QStringLiteral(".csv"),
                                        QStringLiteral(".csv"), false);
    CommonDialog1.OverwritePrompt = true;
    CommonDialog1.FilterIndex = saveType;
    if (!chosen)
        return;
    const QString path = CommonDialog1.FileName;
    const QString failure = windowLog.start(path);
    if (!failure.isEmpty()) {
        failures.reportSaveError(path, failure);
        return;
    }
    menulog.setText(tr("Stop Log"));
    showLogState();
}

void ReadingLogCommand::stopLog() {
    windowLog.stop();
    menulog.setText(tr("Start Log"));
    StatusBar1Log.hide();
}

void ReadingLogCommand::showLogState() {
    const ReadingLog *log = windowLog.file();
    StatusBar1Log.setText(
        QStringLiteral("Log: %1, %2 rows").arg(QFileInfo(log->path()).fileName()).arg(log->rows()));
    StatusBar1Log.setToolTip(QDir::toNativeSeparators(log->path()));
    StatusBar1Log.show();
}

void ReadingLogCommand::reportLogStopped(const QString &path, qint64 rows, const QString &failure) {
    stopLog();
    // Told once the receive handler has returned, so a message box never holds up the link.
    QTimer::singleShot(0, this, [this, path, rows, failure] {
        failures.warnUser(QStringLiteral("The log stopped after %1 rows: %2 cannot be written.\r\n%3")
                              .arg(rows)
                              .arg(QDir::toNativeSeparators(path), failure),
                          QStringLiteral("Log Error!"));
    });
}
