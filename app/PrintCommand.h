#pragma once

class CommonDialog;
class Failures;
class GridControl;
class PrinterControl;
class RealtimePanel;
struct FormState;

// The Print command: the realtime readings or the record table, as lines of text.
class PrintCommand {
public:
    PrintCommand(const FormState &state, CommonDialog &CommonDialog1, PrinterControl &Printer,
                 const RealtimePanel &panel, const GridControl &DataGrid, const Failures &failures);

    void Button_print_Click();

private:
    const FormState &state;
    CommonDialog &CommonDialog1;
    PrinterControl &Printer;
    const RealtimePanel &panel;
    const GridControl &DataGrid;
    const Failures &failures;
};
