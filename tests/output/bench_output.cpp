// Times saving, exporting and printing a table of 200 records (400 grid rows): the goal is at most
// 100 ms each. Run by hand (not a test): bench_output [runs]
#include "app/Form1.h"
#include "app/GridControl.h"
#include "app/ViewContent.h"
#include "output/QtPrinterControl.h"
#include "output/TextLayouts.h"
#include "support/BenchFigures.h"
#include "support/FakePlatform.h"
#include "support/GridFill.h"
#include "support/ScriptedDialog.h"
#include "support/WindowControls.h"

#include <QApplication>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

// Records as the grid shows them: "NO.n" over the items, the readings below.
CellRows records(int count) {
    CellRows rows;
    for (int record = 0; record < count; ++record) {
        rows.push_back({QStringLiteral("NO.%1").arg(record + 1), "U1", "I1", "P1", "PF1"});
        rows.push_back({QString(), "230.1V", "1.20A", "276.1W", "0.98"});
    }
    return rows;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    FakePlatform platform;
    Form1 form(platform);
    setGrid(form, records(200));
    GridControl &grid = control<GridControl>(form, QStringLiteral("DataGrid"));
    // On screen before any timing: a view is chosen by a click on its tab.
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    auto save = [&](bool realtime, int filterIndex, const QString &name) {
        return [&, realtime, filterIndex, name, run = 0]() mutable {
            clickTab(form, realtime ? 1 : 2);
            platform.dialog->FilterIndex = filterIndex;
            platform.dialog->script = {DialogAnswer::confirm(home.filePath(name.arg(run++)), filterIndex)};
            clickButton(form, QStringLiteral("Button_save"));
        };
    };

    reportTimes("record table as text", runs, save(false, 1, QStringLiteral("records%1.txt")));
    reportTimes("record table as workbook", runs, save(false, 2, QStringLiteral("records%1.xls")));
    reportTimes("realtime readings as text", runs, save(true, 2, QStringLiteral("readings%1.txt")));
    reportTimes("realtime window as JPEG picture", runs, save(true, 1, QStringLiteral("window%1.jpg")));
    reportTimes("record printout into PDF", runs, [&, run = 0]() mutable {
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(home.filePath(QStringLiteral("records%1.pdf").arg(run++)));
        QtPrinterControl control(printer);
        const TabStopWriter document = recordTable(gridCells(grid), TextLayout::Printout);
        for (const TextLine &line : document.lines())
            control.PrintLine(line);
        control.EndDoc();
    });
    if (!platform.messages.empty())
        std::printf("unexpected message: %s\n", qPrintable(platform.messages.front().text));
    return platform.messages.empty() ? 0 : 1;
}
