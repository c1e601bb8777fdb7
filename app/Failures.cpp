// How a failing save or printout tells the user: a beep and a warning box.
#include "app/Failures.h"

#include "app/Platform.h"

#include <QDir>

Failures::Failures(Platform &platform, QWidget &window) : platform(platform), window(window) {}

void Failures::warnUser(const QString &text, const QString &title) const {
    platform.Beep();
    platform.MsgBox(&window, {text, title, QMessageBox::Warning});
}

void Failures::reportSaveError(const QString &path, const QString &reason) const {
    // An empty name would leave a gap where the reader looks for what was tried.
    const QString shownPath =
        path.isEmpty() ? QStringLiteral("(no file name)") : QDir::toNativeSeparators(path);
    warnUser(QStringLiteral("Cannot save %1\r\n").arg(shownPath) + reason, QStringLiteral("Saving Error!"));
}

void Failures::reportPrintingError(const QString &reason) const {
    warnUser(QStringLiteral("文件打印出错.\r\n") + reason, QStringLiteral("Printing Error!"));
}
