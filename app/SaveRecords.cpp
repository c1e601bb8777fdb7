// Saving the record table: as a column-aligned text file or as a workbook.
#include "app/SaveCommands.h"

#include "app/Failures.h"
#include "app/SaveDialog.h"
#include "app/ViewContent.h"
#include "output/CommonDialog.h"
#include "output/SaveFile.h"
#include "output/Workbook.h"

void SaveCommands::SaveRecords() {
    // No snapshot is asked for here, because neither type saves a picture.
    if (!saveDialog.show(QStringLiteral("txt格式 (*.txt)|*.txt|excel格式 (*.xls)|*.xls|"),
                         QStringLiteral(".txt"), QStringLiteral(".xls"), false))
        return;
    const QString path = CommonDialog1.FileName;
    // An index above 1 is the workbook type; 1 or less is the text type.
    if (CommonDialog1.FilterIndex > 1) {
        ExportToExcel(path);
        return;
    }
    const QString failure =
        saveBytes(path, recordTable(gridCells(DataGrid), TextLayout::TextFile).text().toLocal8Bit());
    if (!failure.isEmpty())
        failures.reportSaveError(path, failure);
}

void SaveCommands::ExportToExcel(const QString &path) {
    // The workbook takes the grid's cells directly, without the text layout.
    const QString failure = saveWorkbook(path, gridCells(DataGrid));
    if (!failure.isEmpty())
        failures.reportSaveError(path, failure);
}
