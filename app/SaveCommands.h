#pragma once

#include <QString>

class CommonDialog;
class Failures;
class GridControl;
class RealtimePanel;
class SaveDialog;
struct FormState;

// The Save command: the realtime readings as a picture or text, the record table as text or a
// workbook, whichever view is shown.
class SaveCommands {
public:
    SaveCommands(const FormState &state, SaveDialog &saveDialog, CommonDialog &CommonDialog1,
                 const RealtimePanel &panel, const GridControl &DataGrid, const Failures &failures);

    void Button_save_Click();
    void SaveRealtime();
    void SaveRecords();
    void ExportToExcel(const QString &path);

private:
    const FormState &state;
    SaveDialog &saveDialog;
    CommonDialog &CommonDialog1;
    const RealtimePanel &panel;
    const GridControl &DataGrid;
    const Failures &failures;
};
