// The Print command: the realtime readings or the record table, as lines of text.
#include "app/PrintCommand.h"

#include "app/Failures.h"
#include "app/FormState.h"
#include "app/RealtimePanel.h"
#include "app/ViewContent.h"
#include "output/CommonDialog.h"
#include "output/PrinterControl.h"

// Only references are kept, so every object passed in must outlive the command.
PrintCommand::PrintCommand(const FormState &state, CommonDialog &CommonDialog1, PrinterControl &Printer,
                           const RealtimePanel &panel, const GridControl &DataGrid, const Failures &failures)
    : state(state), CommonDialog1(CommonDialog1), Printer(Printer), panel(panel), DataGrid(DataGrid),
      failures(failures) {}

void PrintCommand::Button_print_Click() {
    CommonDialog1.Flags = cdlPDReturnDC + cdlPDNoPageNums;
    // With CancelError set, Cancel comes back as cdlCancel and returns quietly; any other non-zero
    // code is reported as a printing error.
    CommonDialog1.CancelError = true;
    const int error = CommonDialog1.ShowPrinter();
    if (error == cdlCancel)
        return;
    if (error != 0) {
        failures.reportPrintingError(CommonDialog1.errorDescription);
        return;
    }
    TabStopWriter document;
    // The shown view decides the content: the panel's captions as shown, or the record grid's
    // cells, both in the printout layout.
    if (state.RealtimeView) {
        document = realtimeReadings(panel.shownLines(), TextLayout::Printout);
        // Only the realtime printout moves the print position, to 500, before its first line.
        Printer.setCurrentY(500);
    } else {
        document = recordTable(gridCells(DataGrid), TextLayout::Printout);
    }
    for (const TextLine &line : document.lines())
        Printer.PrintLine(line);
    // EndDoc returns an empty text on success, so a failure is reported only after every line has
    // been sent.
    const QString failure = Printer.EndDoc();
    if (!failure.isEmpty())
        failures.reportPrintingError(failure);
}
