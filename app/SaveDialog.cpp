// The save dialog shared by both saves and the log: the default folder and name, the type
// offered first, and what a cancelled or failing dialog means.
#include "app/SaveDialog.h"

#include "app/Failures.h"
#include "output/CommonDialog.h"
#include "output/SaveLocation.h"

#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QWidget>

SaveDialog::SaveDialog(CommonDialog &CommonDialog1, QWidget &window, const Failures &failures)
    : CommonDialog1(CommonDialog1), window(window), failures(failures) {}

bool SaveDialog::show(const QString &filter, const QString &firstTypeExt, const QString &otherTypeExt,
                      bool snapshotForFirstType) {
    const QString folder = defaultSaveFolder();
    CommonDialog1.FileName =
        defaultFileName(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    CommonDialog1.Filter = filter;
    // The type of the last save of either view is the one the dialog offers first.
    CommonDialog1.DefaultExt = CommonDialog1.FilterIndex <= 1 ? firstTypeExt : otherTypeExt;
    CommonDialog1.InitDir = QDir::toNativeSeparators(folder);
    // A folder chosen in the dialog can still take the file, so the save goes on.
    const QString folderFailure = createFolder(folder);
    if (!folderFailure.isEmpty())
        failures.warnUser(QStringLiteral("The folder %1 cannot be created; choose another folder.\r\n%2")
                              .arg(QDir::toNativeSeparators(folder), folderFailure),
                          QStringLiteral("Saving Error!"));
    // Taken before the dialog opens so the picture shows the window without it.
    if (snapshotForFirstType && CommonDialog1.FilterIndex <= 1)
        QGuiApplication::clipboard()->setImage(window.grab().toImage());
    CommonDialog1.CancelError = true;
    const int error = CommonDialog1.ShowSave();
    if (error == cdlCancel)
        return false;
    if (error != 0) {
        // Going on would save under the name held from before, the bare default name in the working folder.
        failures.reportSaveError(CommonDialog1.FileName, CommonDialog1.errorDescription);
        return false;
    }
    return true;
}
