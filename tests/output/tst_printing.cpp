// The Print command through the scripted dialog and the recording print object, and the Qt print
// object read back from a PDF: the lines, the columns, the pages, and the failures that say so.
#include "app/Form1.h"
#include "output/QtPrinterControl.h"
#include "output/TextLayouts.h"
#include "support/FakePlatform.h"
#include "support/GridFill.h"
#include "support/RecordingPrinter.h"
#include "support/ScriptedDialog.h"
#include "support/WindowControls.h"

#include <QApplication>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString blanks(int count) {
    return QString(count, QLatin1Char(' '));
}

// What the Print command of the Realtime view prints before any reading.
const QStringList realtimePrintoutBeforeAnyReading = {"CurrentY 500",
                                                      "line " + blanks(5),
                                                      "line      P1:     0.00mA",
                                                      "line      Q1:     0.00mA",
                                                      "line      S1:     0.00mA",
                                                      "line      PF1:     0.00mA",
                                                      "line " + blanks(11),
                                                      "EndDoc"};

// Prints the lines on the Qt print object into a PDF; returns the print object's failure.
QString printToPdf(const TabStopWriter &document, float currentY, const QString &pdf) {
    // The file name is set before QtPrinterControl takes the printer, so the control prints into
    // that PDF; the tests expect EndDoc to return an empty string when the print succeeds.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    QtPrinterControl control(printer);
    // Only a positive currentY is passed on, so the record-table prints that pass 0 keep the
    // control's own starting position.
    if (currentY > 0)
        control.setCurrentY(currentY);
    for (const TextLine &line : document.lines())
        control.PrintLine(line);
    return control.EndDoc();
}

// The PDF's text as pdftotext lays it out (-layout: pages separated by form feeds; -bbox: words
// with their boxes in points).
QString pdfText(const QString &pdf, const QString &mode) {
    // pdftotext writes to "-", that is to standard output; if the tool cannot be run, the output
    // is empty and the checks that follow find no text and fail.
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {mode, pdf, QStringLiteral("-")});
    pdftotext.waitForFinished();
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// The -1 defaults mark a word that wordBox did not find, since a failed match returns a default
// box.
struct WordBox {
    double left = -1, top = -1, right = -1;
};

// The box of the first word `word` in pdftotext's -bbox output, in points.
WordBox wordBox(const QString &boxes, const QString &word) {
    // Takes xMin, yMin and xMax from the first word element whose text is exactly the escaped
    // word; [^>]* skips yMax and anything else in the tag.
    const QRegularExpression box(
        QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"[^>]*>%1</word>")
            .arg(QRegularExpression::escape(word)));
    const QRegularExpressionMatch match = box.match(boxes);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3).toDouble()};
}

} // namespace

class TestPrinting : public QObject {
    Q_OBJECT
private slots:
    void printout_data();
    void printout();
    void cancelPrintsNothing();
    void failures_data();
    void failures();
    void pdfLinesAndColumns();
    void pdfLongTableContinuesOnNewPages();
    void pdfPrinterThatCannotStart();
};

// Each row picks the tab, fills its grid and lists the recording printer's whole log. In the value
// row, "NO.1" plus 15 blanks is 19 characters, so U1 starts at column 20; 20 + 2 + 18 puts I1 at
// 40 and P1 at 60. The fifth cell (Q1, 5var) is absent from the expected lines.
void TestPrinting::printout_data() {
    QTest::addColumn<bool>("realtime");
    QTest::addColumn<CellRows>("rows");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("realtime before any reading") << true << CellRows() << realtimePrintoutBeforeAnyReading;
    QTest::newRow("record table before any download")
        << false << CellRows{{"NO."}, {}}
        << QStringList{"line NO." + blanks(56), "line " + blanks(61), "EndDoc"};
    QTest::newRow("record: value rows at the same columns, column 4 left out")
        << false << CellRows{{"NO.1", "U1", "I1", "P1", "Q1"}, {"", "230.1V", "1.20A", "276W", "5var"}}
        << QStringList{"line NO.1" + blanks(15) + "U1" + blanks(18) + "I1" + blanks(18) + "P1",
                       "line " + blanks(19) + "230.1V" + blanks(14) + "1.20A" + blanks(15) + "276W  ",
                       "EndDoc"};
    // "NO.1" and 15 blanks fill 19 characters, and the 21 w's then run through column 40, where I1
    // would start. I1 therefore begins the next line after 39 blanks, at column 40, with P1 20
    // columns later.
    QTest::newRow("record: a cell reaching the next column pushes it to a new line")
        << false << CellRows{{"NO.1", QString(21, 'w'), "I1", "P1"}}
        << QStringList{"line NO.1" + blanks(15) + QString(21, 'w'),
                       "line " + blanks(39) + "I1" + blanks(18) + "P1  ", "EndDoc"};
}

void TestPrinting::printout() {
    QFETCH(bool, realtime);
    QFETCH(CellRows, rows);
    QFETCH(QStringList, expected);
    FakePlatform platform;
    Form1 form(platform);
    // Tab 1 is used for the realtime rows and tab 2 for the record table, as the realtime column
    // selects.
    clickTab(form, realtime ? 1 : 2);
    setGrid(form, rows);
    // The dialog is scripted with exactly one confirm, and the test checks that exactly one dialog
    // was shown.
    platform.dialog->script = {DialogAnswer::confirm()};

    chooseMenu(form, QStringLiteral("menuprint"));

    QCOMPARE(platform.printer->log, expected);
    QCOMPARE(platform.dialog->shown.size(), size_t(1));
    QCOMPARE(platform.dialog->shown[0].kind, QStringLiteral("printer"));
    // The exact flag value and CancelError are both compared, so any change to how the printer
    // dialog is set up fails here.
    QCOMPARE(platform.dialog->shown[0].Flags, 264);
    QVERIFY(platform.dialog->shown[0].CancelError);
    QCOMPARE(platform.messages.size(), size_t(0));
}

// Uses the Print button rather than the menu; a cancelled dialog must leave no printout, no
// message and no beep.
void TestPrinting::cancelPrintsNothing() {
    FakePlatform platform;
    Form1 form(platform);
    platform.dialog->script = {DialogAnswer::cancel()};

    clickButton(form, QStringLiteral("Button_print"));

    QCOMPARE(platform.printer->log, QStringList());
    QCOMPARE(platform.messages.size(), size_t(0));
    QCOMPARE(platform.beeps, 0);
}

// When the dialog fails, nothing reaches the printer. When the printer refuses, the whole realtime
// printout is still logged before the refusal is reported.
void TestPrinting::failures_data() {
    QTest::addColumn<bool>("dialogFails");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("printed");

    QTest::newRow("the dialog fails") << true << "No printer is installed." << QStringList();
    QTest::newRow("the printer refuses the document")
        << false << "The printer did not accept the document." << realtimePrintoutBeforeAnyReading;
}

void TestPrinting::failures() {
    QFETCH(bool, dialogFails);
    QFETCH(QString, reason);
    QFETCH(QStringList, printed);
    FakePlatform platform;
    Form1 form(platform);
    clickTab(form, 1);
    platform.dialog->script = {dialogFails ? DialogAnswer::fail(reason) : DialogAnswer::confirm()};
    // The refusal is set only when the dialog confirms, so in that row the printer gets the full
    // document and fails only at its end.
    if (!dialogFails)
        platform.printer->refusal = reason;

    clickButton(form, QStringLiteral("Button_print"));

    QCOMPARE(platform.printer->log, printed);
    QCOMPARE(platform.beeps, 1);
    QCOMPARE(platform.messages.size(), size_t(1));
    // The message is a fixed first line, then CRLF, then the reason from the dialog or the
    // printer.
    QCOMPARE(platform.messages[0].text, QStringLiteral("文件打印出错.\r\n") + reason);
    QCOMPARE(platform.messages[0].title, QStringLiteral("Printing Error!"));
    QCOMPARE(platform.messages[0].icon, QMessageBox::Warning);
}

void TestPrinting::pdfLinesAndColumns() {
    QTemporaryDir folder;
    const QString realtimePdf = folder.filePath(QStringLiteral("realtime.pdf"));
    const QStringList readings =
        readingLines({"P1:", "Q1:", "S1:", "PF1:"}, QStringList(4, QStringLiteral("0.00mA")));
    // The realtime readings start at 500, while the record table starts at 0. The record table's
    // first word is the reference point for the offset checked at the end.
    QCOMPARE(printToPdf(realtimeReadings(readings, TextLayout::Printout), 500, realtimePdf), QString());
    const QString realtime = pdfText(realtimePdf, QStringLiteral("-layout"));
    for (const QString item : {"P1:", "Q1:", "S1:", "PF1:"})
        QVERIFY2(realtime.contains(QRegularExpression(item + QStringLiteral(" +0\\.00mA\n"))),
                 qPrintable(realtime));

    const QString recordsPdf = folder.filePath(QStringLiteral("records.pdf"));
    const CellRows rows = {{"NO.1", "U1", "I1", "P1", "Q1"}, {"", "230.1V", "1.20A", "276W", "5var"}};
    QCOMPARE(printToPdf(recordTable(rows, TextLayout::Printout), 0, recordsPdf), QString());
    const QString recordBoxes = pdfText(recordsPdf, QStringLiteral("-bbox"));
    const WordBox first = wordBox(recordBoxes, QStringLiteral("NO.1"));
    // "NO.1" is four characters wide, so its box width divided by 4 gives one character in points.
    // For example, a word whose left edge lies 19 character widths right of NO.1 gets qRound(19) +
    // 1 = 20.
    const double characterWidth = (first.right - first.left) / 4;
    QVERIFY(characterWidth > 1);
    // Character column of each word, counted from 1 at the left of the first cell.
    auto column = [&](const QString &word) {
        return qRound((wordBox(recordBoxes, word).left - first.left) / characterWidth) + 1;
    };
    QCOMPARE(column(QStringLiteral("U1")), 20);
    QCOMPARE(column(QStringLiteral("I1")), 40);
    QCOMPARE(column(QStringLiteral("P1")), 60);
    QCOMPARE(column(QStringLiteral("230.1V")), 20);
    QCOMPARE(column(QStringLiteral("1.20A")), 40);
    QCOMPARE(column(QStringLiteral("276W")), 60);
    // The fifth column's header never appears, matching the recording printer's output above.
    QVERIFY(!recordBoxes.contains(QStringLiteral(">Q1<")));

    // The realtime printout starts 500 twips (25 pt) lower, then leaves its blank first line.
    const QString realtimeBoxes = pdfText(realtimePdf, QStringLiteral("-bbox"));
    const double lineHeight = wordBox(realtimeBoxes, "Q1:").top - wordBox(realtimeBoxes, "P1:").top;
    // The first blank line's top is P1's top minus one line height. For example, with P1 at 109
    // pt, a line height of 12 and NO.1 at 72, the offset is 109 - 12 - 72 = 25.
    const double offset = wordBox(realtimeBoxes, "P1:").top - lineHeight - first.top;
    QVERIFY2(lineHeight > 5 && qAbs(offset - 25) < 0.5,
             qPrintable(QStringLiteral("%1 %2").arg(lineHeight).arg(offset)));
}

void TestPrinting::pdfLongTableContinuesOnNewPages() {
    CellRows rows;
    // 150 records of two rows each give 300 printed lines, which is enough to need more than one
    // page.
    for (int record = 1; record <= 150; ++record) {
        rows.push_back({QStringLiteral("NO.%1").arg(record), "U1", "I1", "P1"});
        rows.push_back({"", QStringLiteral("%1.0V").arg(record), "1.20A", "276W"});
    }
    QTemporaryDir folder;

    const QString pdf = folder.filePath(QStringLiteral("long.pdf"));

    QCOMPARE(printToPdf(recordTable(rows, TextLayout::Printout), 0, pdf), QString());

    const QString text = pdfText(pdf, QStringLiteral("-layout"));

    // At least three form feeds are required; pdftotext puts these between pages.
    QVERIFY2(text.count(QLatin1Char('\f')) >= 3, qPrintable(text.left(200)));
    for (int record = 1; record <= 150; ++record) {
        // The " +" after the number keeps record 1 from matching NO.10 or NO.100, and the leading
        // blank in the second pattern keeps 1.0V from matching inside 11.0V.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("NO\\.%1 +U1").arg(record))),
                 qPrintable(QString::number(record)));
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral(" %1\\.0V +1\\.20A").arg(record))),
                 qPrintable(QString::number(record)));
    }
}

void TestPrinting::pdfPrinterThatCannotStart() {
    QTemporaryDir folder;
    // The "missing" subfolder does not exist, so the PDF cannot be opened. The failure text must
    // name that path, and no file may be left behind.
    const QString pdf = folder.filePath(QStringLiteral("missing/out.pdf"));
    TabStopWriter document;
    document.print(QStringLiteral("text"));
    document.endLine();

    QCOMPARE(printToPdf(document, 0, pdf), QStringLiteral("%1 did not accept the document.").arg(pdf));
    QVERIFY(!QFileInfo::exists(pdf));
}

// QTEST_MAIN creates the application object and runs the private slots in order, each _data slot
// feeding its test.
QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
