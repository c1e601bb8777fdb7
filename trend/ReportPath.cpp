/*
 * Asks where to save the report, starting at Survey.html in the default save folder.
 */
#include "trend/ReportPath.h"

#include "output/SaveLocation.h"

#include <QDir>
#include <QFileDialog>

QString askReportPath(QWidget *parent) {
    const QString suggested = QDir(defaultSaveFolder()).filePath(QStringLiteral("Survey.html"));
    QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Export Report"), suggested,
                                                QStringLiteral("HTML (*.html)"));
    // A cancelled dialog's empty path stays empty; the check ignores case.
    if (!path.isEmpty() && !path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
        path += QStringLiteral(".html");
    return path;
}
