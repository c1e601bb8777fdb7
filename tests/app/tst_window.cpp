// The window as it comes up, the tab rules, About, Clear and Close.
#include "app/ClockFormat.h"
#include "app/Form1.h"
#include "app/GridControl.h"
#include "app/TabStrip.h"
#include "link/SerialControl.h"
#include "link/TimerControl.h"
#include "support/FakePlatform.h"
#include "support/ScriptedDialog.h"
#include "support/ScriptedMeter.h"
#include "support/WindowControls.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// The meter on port 1 answers the first probe, and discovery ends there.
void findMeter(FakePlatform &platform, const ScriptedMeter &meter) {
    // Port 1 opens without error. 600 ms is one Timer_findcom interval, so the first probe goes
    // out, and answerDelayMs more lets the scripted meter's reply come in.
    platform.serial->openOutcome[1] = CommNoError;
    platform.clock.advance(600 + meter.answerDelayMs);
}

// Which view Save acts on: a Realtime save offers the picture and the text, a Record save the
// text table and the workbook. The dialog is cancelled.
bool saveActsOnRealtime(Form1 &form, FakePlatform &platform) {
    // Save asks the fake platform for a file dialog, and the last request recorded holds the
    // filter the window offered.
    chooseMenu(form, "menusave");
    const QString filter = platform.dialog->shown.back().Filter;
    // Filters are pipe-separated description|pattern pairs ending in a pipe. The Realtime pair
    // offers the picture first, then the text.
    if (filter == QStringLiteral("jpg格式 (*.jpg)|*.jpg|txt格式 (*.txt)|*.txt|"))
        return true;
    // Any other filter aborts the run, so an unexpected dialog cannot pass as a Record save.
    if (filter != QStringLiteral("txt格式 (*.txt)|*.txt|excel格式 (*.xls)|*.xls|"))
        qFatal("Save offered %s", qPrintable(filter));
    return false;
}

QLabel &label(const Form1 &form, const QString &name) {
    return control<QLabel>(form, name);
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void commandStatesAtStart_data();
    void commandStatesAtStart();
    void controlsAtStart();
    void layoutInTwips_data();
    void layoutInTwips();
    void formStateAtStart();
    void tabClicks_data();
    void tabClicks();
    void realtimeTabHidesProgressRecordTabLeavesIt();
    void clickingSelectedTabAgainChangesNothing();
    void statusBarShowsDateAndTime();
    void clockShowsSecondsWithoutTimeZone_data();
    void clockShowsSecondsWithoutTimeZone();
    void tabChangesOnlyByLeftClick();
    void aboutMessage();
    void operateClearWorksWhileClearButtonIsDisabled();
    void closeEndsTheProgramAndSilencesTheLink();
};

// One row per command, each checked on a fresh window. Read and the Clear button begin disabled,
// while the Clear menu entry begins enabled.
void WindowTest::commandStatesAtStart_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("enabled");
    const std::pair<const char *, bool> rows[] = {
        {"Button_read", false}, {"menuread", false},    {"Button_clear", false}, {"menuclear", true},
        {"Button_save", true},  {"Button_print", true}, {"Button_help", true},   {"Button_close", true},
        {"menusave", true},     {"menuclose", true},    {"menuprint", true},     {"menuabout", true},
        {"menuhelp", true},     {"menufile", true},     {"menuoprate", true},    {"TabStrip1", true},
    };
    for (const auto &[control, enabled] : rows)
        QTest::newRow(control) << QString::fromLatin1(control) << enabled;
}

void WindowTest::commandStatesAtStart() {
    QFETCH(QString, control);
    QFETCH(bool, enabled);
    FakePlatform platform;
    Form1 form(platform);
    QCOMPARE(isEnabled(form, control), enabled);
}

void WindowTest::controlsAtStart() {
    FakePlatform platform;
    Form1 form(platform);
    QCOMPARE(form.windowTitle(), QStringLiteral("Large Caliber Power Clamp"));
    QVERIFY(!form.windowIcon().isNull());
    QCOMPARE(form.windowIcon().availableSizes().value(0), QSize(32, 32));
    const TabStrip &tabs = control<TabStrip>(form, "TabStrip1");
    // SelectedIndex counts tabs from 1 and the tab bar counts from 0, so 1 here is Realtime, at
    // tab bar index 0.
    QCOMPARE(tabs.SelectedIndex(), 1);
    QCOMPARE(tabs.tabBar()->tabText(0), QStringLiteral("Realtime"));
    QCOMPARE(tabs.tabBar()->tabText(1), QStringLiteral("Record"));
    // At start the realtime frame is visible, while the record grid and the download progress bar
    // are hidden.
    QVERIFY(!control<QFrame>(form, "Frame_realtime").isHidden());
    QVERIFY(control<GridControl>(form, "DataGrid").isHidden());
    QVERIFY(control<QProgressBar>(form, "Progress_read").isHidden());
    QCOMPARE(label(form, "Lab_rtsta").text(), QStringLiteral("Unconnected"));
    QCOMPARE(label(form, "LabComsta").text(), QStringLiteral("COM status"));
    const QStringList items{"P1:", "Q1:", "S1:", "PF1:"};
    // Four rows of item and value labels, with suffixes 0 to 3.
    for (int row = 0; row < 4; ++row) {
        const QLabel &item = label(form, QStringLiteral("Lab_testpro%1").arg(row));
        const QLabel &value = label(form, QStringLiteral("Lab_value%1").arg(row));
        QCOMPARE(item.text(), items[row]);
        QCOMPARE(value.text(), QStringLiteral("0.00mA"));
        QCOMPARE(value.palette().color(QPalette::WindowText), QColor(0, 192, 0));
        QCOMPARE(value.font().pointSize(), 48);
        QVERIFY(value.font().bold());
        // Meter bytes such as "<b>" must show as they are, not as markup.
        QCOMPARE(value.textFormat(), Qt::PlainText);
        QCOMPARE(item.textFormat(), Qt::PlainText);
    }
    QCOMPARE(label(form, "StatusBar1Panel2").text(), QStringLiteral("Large Caliber Power Clamp"));
    // A button's object name is "Button_" plus its lower-case caption, e.g. "Button_read" for
    // "Read".
    const QStringList buttons{"Read", "Save", "Clear", "Print", "Help", "Close"};
    for (const QString &caption : buttons) {
        auto *button = form.findChild<QToolButton *>(QStringLiteral("Button_") + caption.toLower());
        QCOMPARE(button->text(), caption);
        QVERIFY(!button->icon().isNull());
    }
    const QStringList menus{"File", "Operate", "Help"};
    const QList<QAction *> menuActions = form.menuBar()->actions();
    QCOMPARE(menuActions.size(), menus.size());
    for (int i = 0; i < menus.size(); ++i)
        QCOMPARE(menuActions[i]->text(), menus[i]);

    struct TimerAtStart {
        const char *name;
        int interval;
        bool enabled;
    };
    // Intervals are in milliseconds. The date, port-search and time-out timers run from start-up,
    // while realtime polling and record reading start disabled.
    const TimerAtStart timers[] = {{"Timer_date", 1000, true},
                                   {"Timer_findcom", 600, true},
                                   {"Timer_real", 1500, false},
                                   {"Timer_read", 30, false},
                                   {"Timer_timeout", 2500, true}};
    for (const TimerAtStart &expected : timers) {
        const TimerControl &timer = control<TimerControl>(form, expected.name);
        QCOMPARE(timer.Interval(), expected.interval);
        QCOMPARE(timer.Enabled(), expected.enabled);
    }
    QVERIFY(!control<SerialControl>(form, "MSComm1").PortOpen()); // start-up opens no port
}

void WindowTest::layoutInTwips_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("twipsRect");
    // Rectangles are x, y, width and height in twips.
    const std::pair<const char *, QRect> rows[] = {
        {"Button_read", {9960, 840, 1095, 855}},  {"Button_close", {9960, 6360, 1095, 855}},
        {"TabStrip1", {960, 840, 8535, 7935}},    {"Frame_realtime", {1080, 1440, 8295, 7215}},
        {"Lab_testpro0", {240, 840, 2505, 1020}}, {"Lab_testpro3", {240, 4800, 2520, 1020}},
        {"Lab_value2", {3000, 3480, 5055, 1020}}, {"Progress_read", {3000, 4080, 3855, 220}},
        {"Lab_rtsta", {9840, 8280, 1815, 375}},   {"LabComsta", {9840, 7680, 1815, 375}},
        {"DataGrid", {1000, 1440, 8000, 7075}},
    };
    for (const auto &[control, rect] : rows)
        QTest::newRow(control) << QString::fromLatin1(control) << rect;
}

void WindowTest::layoutInTwips() {
    QFETCH(QString, control);
    QFETCH(QRect, twipsRect);
    FakePlatform platform;
    Form1 form(platform);
    // geometry() is relative to the control's parent. Example: Progress_read's height of 220 twips
    // is 14.67 px, so 14 px (210) or 15 px (225) passes, each under 15 twips off. A failure prints
    // the actual pixels.
    const QRect pixels = form.findChild<QWidget *>(control)->geometry();
    // Within a pixel of the design, which is given in twips (15 to a pixel).
    QVERIFY2(qAbs(pixels.x() * 15 - twipsRect.x()) < 15 && qAbs(pixels.y() * 15 - twipsRect.y()) < 15 &&
                 qAbs(pixels.width() * 15 - twipsRect.width()) < 15 &&
                 qAbs(pixels.height() * 15 - twipsRect.height()) < 15,
             qPrintable(QStringLiteral("%1,%2 %3x%4 px")
                            .arg(pixels.x())
                            .arg(pixels.y())
                            .arg(pixels.width())
                            .arg(pixels.height())));
}

void WindowTest::formStateAtStart() {
    FakePlatform platform;
    Form1 form(platform);
    // At start Save acts on the Realtime view, matching the selected tab.
    QVERIFY(saveActsOnRealtime(form, platform));
    // The client area, status bar included, is 777 x 650 below the menu bar.
    QCOMPARE(form.centralWidget()->width(), 777);
    // The status bar sits outside the central widget, so its height is added to reach 650.
    QCOMPARE(form.centralWidget()->height() + control<QStatusBar>(form, "StatusBar1").height(), 650);
}

void WindowTest::tabClicks_data() {
    QTest::addColumn<bool>("meterFound");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("readEnabled");
    QTest::addColumn<bool>("clearEnabled");
    // tab uses SelectedIndex numbering: 2 is Record, 1 is Realtime. Before the meter answers, a
    // Record click leaves Read disabled from start-up. Clear follows the tab alone.
    QTest::newRow("Record before the meter answered") << false << 2 << false << true;
    QTest::newRow("Record once the meter answered") << true << 2 << true << true;
    QTest::newRow("Realtime once the meter answered") << true << 1 << false << false;
    QTest::newRow("Realtime before the meter answered") << false << 1 << false << false;
}

void WindowTest::tabClicks() {
    QFETCH(bool, meterFound);
    QFETCH(int, tab);
    QFETCH(bool, readEnabled);
    QFETCH(bool, clearEnabled);
    FakePlatform platform;
    Form1 form(platform);
    ScriptedMeter meter(platform, 1);
    if (meterFound)
        findMeter(platform, meter);
    const QStringList alwaysOn{"Button_save", "menusave",    "Button_print",
                               "menuprint",   "Button_help", "menuhelp"};
    // These are turned off first, so the check below shows that a click on either tab turns them
    // on again.
    for (const QString &name : alwaysOn)
        setEnabled(form, name, false);
    clickTab(form, tab);

    QCOMPARE(control<QFrame>(form, "Frame_realtime").isHidden(), tab != 1);
    QCOMPARE(control<GridControl>(form, "DataGrid").isHidden(), tab == 1);
    // Any tab click starts realtime polling, even before the meter has answered.
    QVERIFY(control<TimerControl>(form, "Timer_real").Enabled());
    QCOMPARE(isEnabled(form, "Button_read"), readEnabled);
    QCOMPARE(isEnabled(form, "menuread"), readEnabled);
    QCOMPARE(isEnabled(form, "Button_clear"), clearEnabled);
    QCOMPARE(isEnabled(form, "menuclear"), clearEnabled);
    for (const QString &name : alwaysOn)
        QVERIFY2(isEnabled(form, name), qPrintable(name));
    // Save's filter follows the tab: the Realtime one only for tab 1.
    QCOMPARE(saveActsOnRealtime(form, platform), tab == 1);
}

void WindowTest::realtimeTabHidesProgressRecordTabLeavesIt() {
    FakePlatform platform;
    Form1 form(platform);
    QProgressBar &progress = control<QProgressBar>(form, "Progress_read");
    clickTab(form, 2);
    // Shown by hand, to see what each later click does to it.
    progress.show();
    clickTab(form, 2);
    QVERIFY(!progress.isHidden());
    clickTab(form, 1);
    QVERIFY(progress.isHidden());
    clickTab(form, 2);
    // Returning to Record does not bring the bar back once Realtime has hidden it.
    QVERIFY(progress.isHidden());
}

void WindowTest::clickingSelectedTabAgainChangesNothing() {
    FakePlatform platform;
    Form1 form(platform);
    ScriptedMeter meter(platform, 1);
    findMeter(platform, meter);
    clickTab(form, 2);
    const auto &polling = control<VirtualTimer>(form, "Timer_real");
    // The clock time of the next realtime poll, read right after the click.
    const int64_t pollDue = polling.dueAt();
    // The poll is more than 1000 ms away, so advancing 1000 below cannot fire it and move the due
    // time.
    QVERIFY(pollDue > platform.clock.now() + 1000);
    platform.clock.advance(1000);
    // Clicking the same tab again must leave the selection, Save's target, Read's state and the
    // poll countdown as before.
    clickTab(form, 2);
    QCOMPARE(control<TabStrip>(form, "TabStrip1").SelectedIndex(), 2);
    QVERIFY(!saveActsOnRealtime(form, platform));
    QVERIFY(isEnabled(form, "Button_read"));
    // Enabling polling again keeps its countdown: the next poll is when it was due before.
    QCOMPARE(polling.dueAt(), pollDue);
}

void WindowTest::statusBarShowsDateAndTime() {
    FakePlatform platform;
    Form1 form(platform);
    const QLocale locale = QLocale::system();
    // The time panel uses the locale's long time format with the zone removed by clockTimeFormat,
    // which the next test covers.
    const QString clock = clockTimeFormat(locale.timeFormat(QLocale::LongFormat));
    const auto shows = [&](const QDateTime &time) {
        QCOMPARE(label(form, "StatusBar1Panel1").text(), locale.toString(time.date(), QLocale::ShortFormat));
        QCOMPARE(label(form, "StatusBar1Panel3").text(), locale.toString(time.time(), clock));
    };
    // Shown from the first moment, before the first tick.
    shows(platform.wallClockStart);
    // One Timer_date tick of 1000 ms moves both panels on by a second.
    platform.clock.advance(1000);
    shows(platform.wallClockStart.addSecs(1));
    // The wall clock set back over midnight: the panels follow it at the next tick.
    platform.wallClockStep = -10 * 3600 * 1000;
    // This tick adds 1000 ms plus the step of −36,000,000 ms, so the wall clock reads start + 2 s
    // − 10 h.
    platform.clock.advance(1000);
    shows(platform.wallClockStart.addSecs(2 - 10 * 3600));
}

void WindowTest::clockShowsSecondsWithoutTimeZone_data() {
    QTest::addColumn<QString>("longFormat");
    QTest::addColumn<QString>("clockFormat");
    // Each row maps a long format to the expected clock format. Zone fields (runs of t) go with
    // the space beside them, while quoted text stays even if it holds t.
    QTest::newRow("12-hour with zone") << "h:mm:ss AP t"
                                       << "h:mm:ss AP";
    QTest::newRow("24-hour with zone") << "HH:mm:ss t"
                                       << "HH:mm:ss";
    QTest::newRow("zone first") << "tttt HH:mm:ss"
                                << "HH:mm:ss";
    QTest::newRow("quoted t is text") << "HH:mm:ss 'tt' t"
                                      << "HH:mm:ss 'tt'";
    QTest::newRow("no zone") << "HH.mm.ss"
                             << "HH.mm.ss";
}

void WindowTest::clockShowsSecondsWithoutTimeZone() {
    QFETCH(QString, longFormat);
    QFETCH(QString, clockFormat);
    QCOMPARE(clockTimeFormat(longFormat), clockFormat);
    // With real locale data, too.
    const QLocale unitedStates(QLocale::English, QLocale::UnitedStates);
    QCOMPARE(
        unitedStates.toString(QTime(13, 5, 9), clockTimeFormat(unitedStates.timeFormat(QLocale::LongFormat))),
        QStringLiteral("1:05:09 PM"));
}

void WindowTest::tabChangesOnlyByLeftClick() {
    FakePlatform platform;
    Form1 form(platform);
    clickTab(form, 1);
    QTabBar *bar = control<TabStrip>(form, "TabStrip1").tabBar();
    // tabRect takes the tab bar's 0-based index, so 1 is the Record tab.
    const QPoint recordTab = bar->tabRect(1).center();
    QTest::mouseClick(bar, Qt::RightButton, {}, recordTab);
    // One wheel notch (angle delta −120) over the Record tab.
    QWheelEvent wheel(recordTab, bar->mapToGlobal(recordTab), {}, {0, -120}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &wheel);
    QTest::keyClick(bar, Qt::Key_Right);
    // The right click, the wheel and the arrow key have all been sent; the selection must still be
    // Realtime, with Save and the frame agreeing.
    QCOMPARE(control<TabStrip>(form, "TabStrip1").SelectedIndex(), 1);
    QVERIFY(saveActsOnRealtime(form, platform));
    QVERIFY(!control<QFrame>(form, "Frame_realtime").isHidden());
}

void WindowTest::aboutMessage() {
    FakePlatform platform;
    Form1 form(platform);
    // The About entry and the Help button must show the same message. The list is cleared each
    // pass, so exactly one request is counted per path.
    for (const bool fromMenu : {true, false}) {
        platform.messages.clear();
        fromMenu ? chooseMenu(form, "menuabout") : clickButton(form, "Button_help");
        QCOMPARE(platform.messages.size(), size_t(1));
        const MessageBoxRequest &shown = platform.messages.front();
        QCOMPARE(shown.text,
                 QStringLiteral("Large Caliber Power Clamp Software(EN).\r Please contact us for more "
                                "information!\r"));
        // Lines break with carriage returns alone: exactly two, and no line feed.
        QCOMPARE(shown.text.count(QLatin1Char('\r')), 2);
        QVERIFY(!shown.text.contains(QLatin1Char('\n')));
        QCOMPARE(shown.title, QStringLiteral("Thank you for using our product."));
        QCOMPARE(shown.icon, QMessageBox::Information);
    }
}

void WindowTest::operateClearWorksWhileClearButtonIsDisabled() {
    FakePlatform platform;
    Form1 form(platform);
    GridControl &grid = control<GridControl>(form, "DataGrid");
    // Six rows with a value at row 4, column 2 stand in for a grid holding records.
    grid.setRows(6);
    grid.setTextMatrix(4, 2, QStringLiteral("230.1V"));
    // The Clear button is off at start, while the Operate menu's Clear entry is on; choosing the
    // entry still clears.
    QVERIFY(!isEnabled(form, "Button_clear"));
    QVERIFY(isEnabled(form, "menuclear"));
    chooseMenu(form, "menuclear");
    // Clearing leaves two rows, with "NO." heading the first column.
    QCOMPARE(grid.Rows(), 2);
    QCOMPARE(grid.TextMatrix(0, 0), QStringLiteral("NO."));
    // Clearing an empty grid leaves it as laid out at start.
    chooseMenu(form, "menuclear");
    QCOMPARE(grid.Rows(), 2);
    QCOMPARE(grid.Cols(), 5);
}

void WindowTest::closeEndsTheProgramAndSilencesTheLink() {
    FakePlatform platform;
    Form1 form(platform);
    // Port 1 will open, so the first port-search tick opens it.
    platform.serial->openOutcome[1] = CommNoError;
    platform.clock.advance(600); // the first probe opens port 1 and sends a link check
    const SerialControl &port = control<SerialControl>(form, "MSComm1");
    QVERIFY(port.PortOpen());
    const QString statusBefore = label(form, "Lab_rtsta").text();
    // Close ends the program through the platform, counted in ends, and closes the port.
    chooseMenu(form, "menuclose");
    QCOMPARE(platform.ends, 1);
    QVERIFY(!port.PortOpen());
    // No time-out handling and no receive handling runs afterwards.
    platform.serial->openOutcome[1] = CommNoError;
    // 10 s spans four 2500 ms time-out periods and many 600 ms search periods. The status must not
    // change, and the log may hold only the one open from before.
    platform.clock.advance(10000);
    QCOMPARE(label(form, "Lab_rtsta").text(), statusBefore);
    QVERIFY(platform.serial->log.filter(QStringLiteral("open")).size() <= 1);
}

QTEST_MAIN(WindowTest)
#include "tst_window.moc"
