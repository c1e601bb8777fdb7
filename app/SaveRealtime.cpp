// The Save command and the realtime save.
#include "app/SaveCommands.h"

#include "app/Failures.h"
#include "app/FormState.h"
#include "app/RealtimePanel.h"
#include "app/SaveDialog.h"
#include "output/CommonDialog.h"
#include "output/SaveFile.h"
#include "output/SavePicture.h"
#include "output/TextLayouts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

SaveCommands::SaveCommands(const FormState &state, SaveDialog &saveDialog, CommonDialog &CommonDialog1,
                           const RealtimePanel &panel, const GridControl &DataGrid, const Failures &failures)
    : state(state), saveDialog(saveDialog), CommonDialog1(CommonDialog1), panel(panel), DataGrid(DataGrid),
      failures(failures) {}

void SaveCommands::Button_save_Click() {
    // The shown view picks the save: the realtime readings or the record table.
    if (state.RealtimeView)
        SaveRealtime();
    else
        SaveRecords();
}

void SaveCommands::SaveRealtime() {
    // The true flag has the dialog copy a snapshot of the window to the clipboard when the picture
    // type is offered first.
    if (!saveDialog.show(QStringLiteral("jpg格式 (*.jpg)|*.jpg|txt格式 (*.txt)|*.txt|"),
                         QStringLiteral(".jpg"), QStringLiteral(".txt"), true))
        return;
    const QString path = CommonDialog1.FileName;
    QString failure;
    // A filter index of 1 or less is the picture type, written from the clipboard's image;
    // otherwise the panel's captions go to a text file.
    if (CommonDialog1.FilterIndex <= 1) {
        failure = saveJpeg(path, QGuiApplication::clipboard()->image());
    } else {
        const TabStopWriter readings = realtimeReadings(panel.shownLines(), TextLayout::TextFile);
        // The text is encoded in the local 8-bit encoding.
        failure = saveBytes(path, readings.text().toLocal8Bit());
    }
    if (!failure.isEmpty())
        failures.reportSaveError(path, failure);
}
