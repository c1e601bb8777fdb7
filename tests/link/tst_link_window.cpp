// What the window shows of the link, as its user meets it: the port and link captions, the
// commands while a download runs and after a time-out, the progress bar, the grid's rows and the
// status bar's word about records that could not be read. The window is reached only through its
// controls, found by name; the meter behind the fake port and the virtual clock play the rest.
#include "app/Form1.h"
#include "link/Protocol.h"
#include "support/FakePlatform.h"
#include "support/WindowControls.h"
#include "support/WindowMeter.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>

#include <algorithm>

namespace {

// A window on the fake platform with a scripted meter behind one port.
struct LinkWindow {
    explicit LinkWindow(int meterPort = 1) : meter(platform, form, meterPort) {}

    QString shown(const char *name) const { return caption(form, QLatin1String(name)); }
    QLabel &label(const char *name) { return control<QLabel>(form, QLatin1String(name)); }
    QProgressBar &progress() { return control<QProgressBar>(form, QStringLiteral("Progress_read")); }
    QTableWidget &grid() { return control<QTableWidget>(form, QStringLiteral("DataGrid")); }
    QString cell(int row, int col) {
        const QTableWidgetItem *item = grid().item(row, col);
        return item ? item->text() : QString();
    }
    void read() { clickButton(form, QStringLiteral("Button_read")); }
    QList<bool> enabled(const QStringList &names) const {
        QList<bool> states;
        for (const QString &name : names)
            states << isEnabled(form, name);
        return states;
    }

    FakePlatform platform;
    Form1 form{platform};
    WindowMeter meter;
};

// The commands Read freezes, and the ones it leaves to the user.
const QStringList Frozen{"Button_read", "Button_save", "Button_clear", "Button_print",
                         "Button_help", "menuread",    "menusave",     "menuclear",
                         "menuprint",   "menuhelp",    "TabStrip1"};
const QStringList LeftAlone{"Button_close", "menuclose", "menufile", "menuoprate"};

QList<bool> all(bool state, const QStringList &names) {
    return QList<bool>(names.size(), state);
}

// "NO.n" over the record's items, its readings below: record n's TIME, n minutes, as the grid
// shows it, minutes:seconds below an hour and hours:minutes from then on.
QString shownTime(int number) {
    return number < 60 ? QString::asprintf("%02d:00mins", number)
                       : QString::asprintf("%02d:%02dhmin", number / 60, number % 60);
}

} // namespace

class LinkWindowTest : public QObject {
    Q_OBJECT
private slots:
    void portCaptionsWhileProbing();
    void connectedOnceFound_data();
    void connectedOnceFound();
    void lateMeterConnectedInTheFirstRound();
    void downloadFillsTheGrid_data();
    void downloadFillsTheGrid();
    void noRecordsSaysSo();
    void timeOutCommandStates_data();
    void timeOutCommandStates();
    void readWaitingThroughATimeOutKeepsCommandsFrozen();
    void readDoesNothing_data();
    void readDoesNothing();
    void brokenOffDownloadNamesTheMissingRecords();
    void unreadableCountKeepsTheGrid_data();
    void unreadableCountKeepsTheGrid();
    void unpluggedAdapterCaptions();
    void refusedPortsNoticeOnce();
};

void LinkWindowTest::portCaptionsWhileProbing() {
    LinkWindow window(3);
    window.platform.serial->openOutcome[2] = CommPortAlreadyOpen;
    QCOMPARE(window.shown("LabComsta"), QStringLiteral("COM status"));
    window.platform.clock.advance(600);
    QCOMPARE(window.shown("LabComsta"), QStringLiteral("COM1Unviable"));
    QCOMPARE(window.label("LabComsta").toolTip(), window.platform.serial->errorText());
    window.platform.clock.advance(600);
    QCOMPARE(window.shown("LabComsta"), QStringLiteral("COM2Unviable"));
    QVERIFY(!window.label("LabComsta").toolTip().isEmpty());
    window.platform.clock.advance(600);
    QCOMPARE(window.shown("LabComsta"), QStringLiteral("COM3 Open"));
}

void LinkWindowTest::connectedOnceFound_data() {
    QTest::addColumn<bool>("recordView");
    QTest::newRow("Realtime view") << false;
    QTest::newRow("Record view") << true;
}

// Read is offered in the Record view once the meter is found; File, Read (which the meter's
// finding waits for) in either view, at the found tick.
void LinkWindowTest::connectedOnceFound() {
    QFETCH(bool, recordView);
    LinkWindow window(2);
    if (recordView)
        clickTab(window.form, 2);
    QCOMPARE(window.shown("Lab_rtsta"), QStringLiteral("Unconnected"));
    QVERIFY(!isEnabled(window.form, QStringLiteral("menuread")));
    QVERIFY(window.meter.findMeter());
    QCOMPARE(window.platform.clock.now(), 3 * 600);
    QCOMPARE(window.shown("Lab_rtsta"), QStringLiteral("Connected"));
    QCOMPARE(isEnabled(window.form, QStringLiteral("Button_read")), recordView);
}

// The meter on port 4 answers 150 ms after its probe, after the time-out armed at start-up fired.
void LinkWindowTest::lateMeterConnectedInTheFirstRound() {
    LinkWindow window(4);
    for (int port : {1, 2, 3, 5, 6, 7, 8})
        window.platform.serial->openOutcome[port] = CommNoError;
    window.meter.answerDelayMs = 150;
    window.platform.clock.advance(600 * 5);
    QCOMPARE(window.shown("Lab_rtsta"), QStringLiteral("Connected"));
}

void LinkWindowTest::downloadFillsTheGrid_data() {
    QTest::addColumn<int>("records");

    QTest::newRow("7 records") << 7;
    QTest::newRow("3 records") << 3;
    // Records past an hour read in hours and minutes.
    QTest::newRow("62 records") << 62;
}

// Read freezes the commands but Close, shows the bar as records come, and fills two grid rows a
// record; at the end the bar goes and the commands come back.
void LinkWindowTest::downloadFillsTheGrid() {
    QFETCH(int, records);
    // The bar starts at 0 and moves on by a block of three, to the last record.
    QList<int> progress{0};
    for (int read = 3; read < records; read += 3)
        progress << read;
    progress << records;
    LinkWindow window;
    window.meter.recordCount = records;
    QVERIFY(window.meter.findMeter());
    clickTab(window.form, 2);
    QList<int> values;
    QObject::connect(&window.progress(), &QProgressBar::valueChanged,
                     [&values](int value) { values << value; });

    window.read();
    QCOMPARE(window.enabled(Frozen), all(false, Frozen));
    QCOMPARE(window.enabled(LeftAlone), all(true, LeftAlone));
    while (window.meter.recordRequests().empty())
        window.platform.clock.advance(1);
    QVERIFY(!window.progress().isHidden());
    QCOMPARE(window.progress().maximum(), records);
    QVERIFY(window.meter.runToDownloadEnd());

    QCOMPARE(values, progress);
    QCOMPARE(window.progress().value(), records);
    QVERIFY(window.progress().isHidden());
    QCOMPARE(window.grid().rowCount(), 2 * records);
    for (int number = 1; number <= records; ++number) {
        QCOMPARE(window.cell(2 * (number - 1), 0), QStringLiteral("NO.%1").arg(number));
        QCOMPARE(window.cell(2 * (number - 1) + 1, 1), shownTime(number));
    }
    QCOMPARE(window.enabled(Frozen), all(true, Frozen));
    QCOMPARE(window.shown("Lab_rtsta"), QStringLiteral("Connected"));
    QVERIFY(window.platform.messages.empty());
    QVERIFY(window.label("StatusBar1Unread").isHidden());
}

void LinkWindowTest::noRecordsSaysSo() {
    LinkWindow window;
    QVERIFY(window.meter.findMeter());
    clickTab(window.form, 2);
    window.read();
    QVERIFY(window.meter.runToDownloadEnd());
    QCOMPARE(window.platform.messages.size(), size_t(1));
    QCOMPARE(window.platform.messages[0].text, QStringLiteral("The record number is 0 in the machine\uFF01"));
    QVERIFY(window.progress().isHidden());
    QCOMPARE(window.enabled(Frozen), all(true, Frozen));
}

void LinkWindowTest::timeOutCommandStates_data() {
    QTest::addColumn<bool>("meterFound");
    QTest::addColumn<int>("tab"); // 0: no click, the Realtime view of start-up
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("disabled");

    const QStringList others{"Button_save", "Button_print", "Button_help", "menusave",
                             "menuprint",   "menuhelp",     "TabStrip1"};
    QTest::newRow("found, Realtime view")
        << true << 1 << others << QStringList{"Button_read", "menuread", "Button_clear", "menuclear"};
    QTest::newRow("found, Record view")
        << true << 2 << others + QStringList{"Button_read", "menuread", "Button_clear", "menuclear"}
        << QStringList{};
    // Before the meter is found Read stays as it was; the window keeps start-up's states.
    QTest::newRow("not found, Record view") << false << 2 << others + QStringList{"Button_clear", "menuclear"}
                                            << QStringList{"Button_read", "menuread"};
    // Start-up leaves Operate, Clear out of line with its button; the time-out does not mend it.
    QTest::newRow("not found, start-up") << false << 0 << others + QStringList{"menuclear"}
                                         << QStringList{"Button_read", "menuread", "Button_clear"};
}

void LinkWindowTest::timeOutCommandStates() {
    QFETCH(bool, meterFound);
    QFETCH(int, tab);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    LinkWindow window;
    if (meterFound) {
        QVERIFY(window.meter.findMeter());
        window.meter.fault = ScriptedMeter::Fault::Silent;
    } else {
        window.platform.serial->openOutcome.clear();
    }
    if (tab != 0)
        clickTab(window.form, tab);
    window.platform.clock.advance(1500 + 2500 + 100);
    QCOMPARE(window.shown("Lab_rtsta"), QStringLiteral("Unconnected"));
    QCOMPARE(window.enabled(enabled), all(true, enabled));
    QCOMPARE(window.enabled(disabled), all(false, disabled));
    QVERIFY(window.progress().isHidden());
}

// Read given while the last poll goes unanswered: its download is still to come after the
// time-out, so the commands stay frozen until it ends.
void LinkWindowTest::readWaitingThroughATimeOutKeepsCommandsFrozen() {
    LinkWindow window;
    window.meter.recordCount = 4;
    QVERIFY(window.meter.findMeter());
    clickTab(window.form, 2);
    window.meter.fault = ScriptedMeter::Fault::Silent;
    const size_t heard = window.meter.heard.size();
    while (window.meter.heard.size() == heard)
        window.platform.clock.advance(1);
    window.read();
    window.platform.clock.advance(2500);
    QCOMPARE(window.shown("Lab_rtsta"), QStringLiteral("Unconnected"));
    QCOMPARE(window.enabled(Frozen), all(false, Frozen));

    window.meter.fault = ScriptedMeter::Fault::None;
    QVERIFY(window.meter.runToDownloadEnd());
    QCOMPARE(window.shown("Lab_rtsta"), QStringLiteral("Connected"));
    QCOMPARE(window.cell(6, 0), QStringLiteral("NO.4"));
    QCOMPARE(window.enabled(Frozen), all(true, Frozen));
}

void LinkWindowTest::readDoesNothing_data() {
    QTest::addColumn<bool>("meterFound");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("throughMenu");

    QTest::newRow("Realtime view") << true << 1 << false;
    QTest::newRow("Realtime view, File Read") << true << 1 << true;
    QTest::newRow("before discovery") << false << 2 << false;
    QTest::newRow("before discovery, File Read") << false << 2 << true;
}

// Read in the Realtime view or before the meter is found, even with its command forced on.
void LinkWindowTest::readDoesNothing() {
    QFETCH(bool, meterFound);
    QFETCH(int, tab);
    QFETCH(bool, throughMenu);
    LinkWindow window;
    window.meter.recordCount = 3;
    if (meterFound)
        QVERIFY(window.meter.findMeter());
    clickTab(window.form, tab);
    const QString command = QLatin1String(throughMenu ? "menuread" : "Button_read");
    setEnabled(window.form, command, true);

    if (throughMenu)
        chooseMenu(window.form, command);
    else
        window.read();
    QVERIFY(isEnabled(window.form, QStringLiteral("TabStrip1")));
    QVERIFY(isEnabled(window.form, QStringLiteral("Button_save")));
    window.platform.clock.advance(3000);
    QCOMPARE(window.meter.recordRequests().size(), size_t(0));
    for (const ScriptedMeter::Heard &request : window.meter.heard)
        QVERIFY(request.request[TypeOffset] != char(RequestType::RecordCount));
}

// Nine records; the second block brings one record, and the meter falls silent while the rest is
// asked for. The grid keeps the four records read, and the status bar says which were not.
void LinkWindowTest::brokenOffDownloadNamesTheMissingRecords() {
    LinkWindow window;
    window.meter.recordCount = 9;
    window.meter.wrongAnswer = [&window](const QByteArray &request) -> std::optional<QByteArray> {
        if (request[TypeOffset] != char(RequestType::Records) || request[6] == char(0))
            return std::nullopt;
        if (request[6] == char(3)) {
            const QByteArray whole = window.meter.answerTo(request);
            return ScriptedMeter::frame(RequestType::Records, whole.mid(PayloadOffset, RecordSize));
        }
        return QByteArray();
    };
    QVERIFY(window.meter.findMeter());
    clickTab(window.form, 2);
    window.read();
    QVERIFY(!isEnabled(window.form, QStringLiteral("TabStrip1")));
    QVERIFY(window.meter.runToDownloadEnd());
    QVERIFY(window.progress().isHidden());
    QVERIFY(!window.label("StatusBar1Unread").isHidden());
    QCOMPARE(window.shown("StatusBar1Unread"), QStringLiteral("Records 5 to 9 could not be read."));
    QVERIFY(window.platform.messages.empty());
    QCOMPARE(window.shown("Lab_rtsta"), QStringLiteral("Unconnected"));
    QCOMPARE(window.grid().rowCount(), 8);
    QCOMPARE(window.cell(6, 0), QStringLiteral("NO.4"));
    QCOMPARE(window.cell(7, 1), shownTime(4));
    QCOMPARE(window.enabled(Frozen), all(true, Frozen));

    // The next Read clears the notice, and brings every record.
    window.meter.wrongAnswer = nullptr;
    window.read();
    QVERIFY(window.label("StatusBar1Unread").isHidden());
    QVERIFY(window.meter.runToDownloadEnd());
    QCOMPARE(window.cell(16, 0), QStringLiteral("NO.9"));
    QVERIFY(window.label("StatusBar1Unread").isHidden());
}

void LinkWindowTest::unreadableCountKeepsTheGrid_data() {
    QTest::addColumn<int>("earlierRecords");
    QTest::newRow("first Read") << 0;
    QTest::newRow("after a download of 7") << 7;
}

// A count answer with three count bytes carries no count: the Read ends at the time-out with the
// grid as the last download left it, no message box, and the status bar saying what was missed.
void LinkWindowTest::unreadableCountKeepsTheGrid() {
    QFETCH(int, earlierRecords);
    LinkWindow window;
    QVERIFY(window.meter.findMeter());
    clickTab(window.form, 2);
    if (earlierRecords > 0)
        QVERIFY(window.meter.read(earlierRecords));
    QByteArray count = QByteArray::fromHex("B15A00070202000000");
    count.back() = char(frameChecksum(reinterpret_cast<const uint8_t *>(count.constData()), 8));
    window.meter.wrongAnswer = [&count](const QByteArray &request) -> std::optional<QByteArray> {
        if (request[TypeOffset] != char(RequestType::RecordCount))
            return std::nullopt;
        return count;
    };
    window.read();
    QVERIFY(window.meter.runToDownloadEnd());
    QVERIFY(window.platform.messages.empty());
    QCOMPARE(window.shown("StatusBar1Unread"), QStringLiteral("The record count could not be read."));
    QCOMPARE(window.grid().rowCount(), 2 * std::max(earlierRecords, 1));
    if (earlierRecords > 0)
        QCOMPARE(window.cell(2 * earlierRecords - 2, 0), QStringLiteral("NO.%1").arg(earlierRecords));
}

void LinkWindowTest::unpluggedAdapterCaptions() {
    LinkWindow window(2);
    QVERIFY(window.meter.findMeter());
    window.platform.serial->unplug();
    window.platform.serial->openOutcome[2] = CommInvalidPort;
    window.platform.clock.advance(1500 + 2500);
    QCOMPARE(window.shown("Lab_rtsta"), QStringLiteral("Unconnected"));
    QCOMPARE(window.shown("LabComsta"), QStringLiteral("COM2Unviable"));

    window.platform.serial->openOutcome[2] = CommNoError;
    window.platform.clock.advance(1500);
    QCOMPARE(window.shown("Lab_rtsta"), QStringLiteral("Connected"));
    QCOMPARE(window.shown("LabComsta"), QStringLiteral("COM2 Open"));
}

// The notice of refused ports is a box that leaves the window usable, shown once per run.
void LinkWindowTest::refusedPortsNoticeOnce() {
    LinkWindow window;
    window.platform.serial->openOutcome.clear();
    window.platform.serial->openOutcome[3] = CommAccessDenied;
    const QString notice =
        QStringLiteral("No meter answered on COM1 to COM16, and this user may not open some "
                       "of them. COM3: fake error 8006");
    const auto shown = [&window] {
        return window.form.findChildren<QMessageBox *>(QStringLiteral("RefusedPortsNotice"));
    };
    window.platform.clock.advance(16 * 600);
    QVERIFY(shown().isEmpty());

    QTest::ignoreMessage(QtWarningMsg, qPrintable(notice));
    window.platform.clock.advance(600);
    QCOMPARE(shown().size(), 1);
    QMessageBox *box = shown().constFirst();
    QCOMPARE(box->text(), notice);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::NonModal);

    // Later rounds are not told again, whether or not the first notice is still up.
    window.platform.clock.advance(2 * 16 * 600);
    QCOMPARE(shown().size(), 1);
    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.platform.clock.advance(16 * 600);
    QVERIFY(shown().isEmpty());
}

QTEST_MAIN(LinkWindowTest)
#include "tst_link_window.moc"
