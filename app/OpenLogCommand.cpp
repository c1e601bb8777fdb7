// File, Open log...: past reading logs in a trend window of their own, one window per opening.
#include "app/OpenLogCommand.h"

#include "app/Failures.h"
#include "output/SaveLocation.h"
#include "readings/LoggedReadings.h"
#include "trend/LogTrendWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

// Only references are kept, so the failures and the window must outlive the command.
OpenLogCommand::OpenLogCommand(const Failures &failures, QWidget &window)
    : failures(failures), window(window) {}

void OpenLogCommand::menuopenlog_Click() {
    const QStringList paths = QFileDialog::getOpenFileNames(&window, tr("Open Log"), defaultSaveFolder(),
                                                            tr("Reading logs (*.csv);;All files (*)"));
    // A cancelled dialog gives an empty list, and nothing is opened.
    if (!paths.isEmpty())
        openLogs(paths);
}

LogTrendWindow *OpenLogCommand::openLogs(const QStringList &names) {
    QStringList missing;
    // Names that match no file are gathered in missing rather than read.
    const QStringList files = logFilesNamed(names, missing);
    // The wait cursor covers only the reading and is restored as soon as it returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    LoggedReadings log = readReadingLogs(files);
    QApplication::restoreOverrideCursor();
    // Missing names are added to the refused files, so they show up in the warning or in the new
    // window.
    for (const QString &name : missing)
        log.refusedFiles << QStringLiteral("%1: no such file").arg(QFileInfo(name).fileName());
    if (log.isEmpty()) {
        // When no answers were read, every refusal reason is listed on its own line below the
        // message, and no window is made.
        QMessageBox::warning(&window, tr("Open Log"),
                             tr("No answers in the logs.") + (log.refusedFiles.isEmpty()
                                                                  ? QString()
                                                                  : u'\n' + log.refusedFiles.join(u'\n')));
        return nullptr;
    }
    // One name titles the window with its file name; several names give a count of logs.
    const QString title = names.size() == 1 ? QFileInfo(names.constFirst()).fileName()
                                            : tr("%1 logs").arg(files.size() - log.refusedFiles.size());
    // The log is moved into the window, and the main window is its parent, so it is destroyed with
    // the main window.
    auto *logWindow = new LogTrendWindow(std::move(log), title, &window);
    // An export failure in the trend window is reported the same way as the main window's save
    // failures.
    connect(logWindow, &LogTrendWindow::exportFailed, this,
            [this](const QString &path, const QString &reason) { failures.reportSaveError(path, reason); });
    logWindow->show();
    return logWindow;
}
