/*
 * Builds the main window and wires it together. The constructor runs in a fixed order: views,
 * command buttons and menus, status display, clock timer, then the dialog and printer from the
 * platform, then the owner objects that take references to all of these, and only then the signal
 * connections, which need those owners to exist. Engine signals go to the Show handlers and to the
 * realtime and record handlers. Every enabling or disabling of commands goes through
 * SetCommandStates, which applies what commandStates returns for a moment. Positions and sizes are
 * designed in twips and converted with twips().
 */
#include "app/Form1.h"

#include "app/AlarmsCommand.h"
#include "app/Failures.h"
#include "app/Fonts.h"
#include "app/GridControl.h"
#include "app/OpenLogCommand.h"
#include "app/Platform.h"
#include "app/Preferences.h"
#include "app/PrintCommand.h"
#include "app/ReadingLogCommand.h"
#include "app/RealtimePanel.h"
#include "app/RecordTable.h"
#include "app/SaveCommands.h"
#include "app/SaveDialog.h"
#include "app/TabStrip.h"
#include "app/TrendCommand.h"
#include "app/Twips.h"
#include "link/SerialControl.h"
#include "link/TimerControl.h"
#include "output/CommonDialog.h"
#include "output/PrinterControl.h"
#include "output/WindowLog.h"
#include "readings/RunReadings.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QProgressBar>
#include <QSettings>
#include <QStatusBar>
#include <QToolButton>

namespace {

// The client area is designed in twips; the status bar's height is taken out of it, so the central
// widget gets 9750 - 495 = 9255 twips of height.
constexpr int ClientWidth = 11655;
constexpr int ClientHeight = 9750;
constexpr int StatusBarHeight = 495;
const QColor LabelGreen(0, 192, 0);
const QColor AlarmRed(200, 0, 0);

void placeTwips(QWidget *widget, int left, int top, int width, int height) {
    widget->setGeometry(twips(left), twips(top), twips(width), twips(height));
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &caption, const QFont &font) {
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    // Meter bytes are shown as they come, never taken for markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

} // namespace

// The engine comes first in the initialiser list; windowLog is made before runReadings, whose
// clock lambda asks the platform for the monotonic time on every call.
Form1::Form1(Platform &platform, QWidget *parent)
    : QMainWindow(parent), engine(platform, this), windowLog(std::make_unique<WindowLog>()),
      runReadings(std::make_unique<RunReadings>([&platform] { return platform.monotonicMs(); })),
      preferences(std::make_unique<Preferences>(platform.createSettings())), platform(platform) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Large Caliber Power Clamp"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/powerclamp.png")));

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("clientArea"));
    client->setFixedSize(twips(ClientWidth), twips(ClientHeight - StatusBarHeight));
    setCentralWidget(client);

    // Order matters: createOwners binds references to controls, CommonDialog1 and Printer, so
    // those must exist first, and connectEvents connects to the owners, so it must come after
    // them.
    createViews();
    createCommands();
    createStatusDisplay();
    createTimers();
    CommonDialog1 = platform.createCommonDialog(this);
    Printer = platform.createPrinter();
    createOwners();
    connectEvents();
    // The window takes its layout's size hint as a fixed size, so it cannot be resized and stays
    // at the client area plus menu and status bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Form_Load runs last, when every control, owner and connection is in place.
    Form_Load();
}

Form1::~Form1() = default;

void Form1::createCommands() {
    // Each entry holds a reference to the member pointer, so assigning design.button in the loop
    // fills the Button_ fields themselves.
    struct CommandButton {
        QToolButton *&button;
        const char *name;
        const char *caption;
        int top;
        const char *icon;
    };
    const CommandButton buttons[] = {
        {Button_read, "Button_read", "Read", 840, "read"},
        {Button_save, "Button_save", "Save", 2040, "save"},
        {Button_clear, "Button_clear", "Clear", 3120, "clear"},
        {Button_print, "Button_print", "Print", 4200, "print"},
        {Button_help, "Button_help", "Help", 5280, "help"},
        {Button_close, "Button_close", "Close", 6360, "close"},
    };
    for (const CommandButton &design : buttons) {
        design.button = new QToolButton(centralWidget());
        design.button->setObjectName(QLatin1String(design.name));
        design.button->setText(QLatin1String(design.caption));
        design.button->setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(design.icon))));
        // Help gets a smaller 24-pixel icon; every other button gets 32.
        design.button->setIconSize(design.button == Button_help ? QSize(24, 24) : QSize(32, 32));
        design.button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        // All six buttons share one column at left 9960 and one size, stacked by their top values.
        placeTwips(design.button, 9960, design.top, 1095, 855);
    }
    // Clear starts disabled; the other buttons start enabled here.
    Button_clear->setEnabled(false);

    auto addMenu = [this](const char *name, const QString &caption) {
        QMenu *menu = menuBar()->addMenu(caption);
        menu->setObjectName(QLatin1String(name));
        return menu;
    };
    auto addEntry = [](QMenu *menu, const char *name, const QString &caption) {
        QAction *entry = menu->addAction(caption);
        entry->setObjectName(QLatin1String(name));
        return entry;
    };
    // Each menu and entry takes its field name as its object name, so it can be found by name like
    // the other controls.
    menufile = addMenu("menufile", tr("File"));
    menuread = addEntry(menufile, "menuread", tr("Read"));
    menusave = addEntry(menufile, "menusave", tr("Save"));
    menuopenlog = addEntry(menufile, "menuopenlog", tr("Open log\u2026"));
    menuclose = addEntry(menufile, "menuclose", tr("Close"));
    menuoprate = addMenu("menuoprate", tr("Operate"));
    menuclear = addEntry(menuoprate, "menuclear", tr("Clear"));
    menuprint = addEntry(menuoprate, "menuprint", tr("Print"));
    menulog = addEntry(menuoprate, "menulog", tr("Start Log"));
    menutrend = addEntry(menuoprate, "menutrend", tr("Trend"));
    menualarms = addEntry(menuoprate, "menualarms", tr("Alarms\u2026"));
    menuhelp = addMenu("menuhelp", tr("Help"));
    menuabout = addEntry(menuhelp, "menuabout", tr("About"));
}

void Form1::createViews() {
    TabStrip1 = new TabStrip({tr("Realtime"), tr("Record")}, centralWidget());
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    TabStrip1->setFont(cjkFont(12, true));
    placeTwips(TabStrip1, 960, 840, 8535, 7935);

    Frame_realtime = new QFrame(centralWidget());
    Frame_realtime->setObjectName(QStringLiteral("Frame_realtime"));
    placeTwips(Frame_realtime, 1080, 1440, 8295, 7215);

    const QFont readingFont = cjkFont(48, true);
    QPalette green = Frame_realtime->palette();
    green.setColor(QPalette::WindowText, LabelGreen);
    // Four rows of a caption label and a value label; the rows start 1320 twips apart, and the
    // last caption is 15 twips wider than the others.
    const char *const itemCaptions[] = {"P1:", "Q1:", "S1:", "PF1:"};
    const int rowTops[] = {840, 2160, 3480, 4800};
    for (int row = 0; row < 4; ++row) {
        // Labels are named by row index, from Lab_testpro0 to Lab_testpro3 and from Lab_value0 to
        // Lab_value3, and each value starts as "0.00mA".
        Lab_testpro[size_t(row)] = makeLabel(Frame_realtime, QStringLiteral("Lab_testpro%1").arg(row),
                                             QLatin1String(itemCaptions[row]), readingFont);
        placeTwips(Lab_testpro[size_t(row)], 240, rowTops[row], row == 3 ? 2520 : 2505, 1020);
        Lab_value[size_t(row)] = makeLabel(Frame_realtime, QStringLiteral("Lab_value%1").arg(row),
                                           QStringLiteral("0.00mA"), readingFont);
        placeTwips(Lab_value[size_t(row)], 3000, rowTops[row], 5055, 1020);
        Lab_testpro[size_t(row)]->setPalette(green);
        Lab_value[size_t(row)]->setPalette(green);
    }

    DataGrid = new GridControl(centralWidget());
    DataGrid->setObjectName(QStringLiteral("DataGrid"));
    DataGrid->setFont(cjkFont(10.5, false));

    Progress_read = new QProgressBar(centralWidget());
    Progress_read->setObjectName(QStringLiteral("Progress_read"));
    Progress_read->setTextVisible(false);
    placeTwips(Progress_read, 3000, 4080, 3855, 220);
    // The progress bar starts hidden.
    Progress_read->hide();
}

void Form1::createStatusDisplay() {
    const QFont statusFont = cjkFont(12, false);
    // The designed 1455 twips cut "COM16Unviable" short in any font at this size; the labels
    // reach to the window's edge instead so the port status is always readable.
    const int statusWidth = ClientWidth - 9840;
    LabComsta =
        makeLabel(centralWidget(), QStringLiteral("LabComsta"), QStringLiteral("COM status"), statusFont);
    placeTwips(LabComsta, 9840, 7680, statusWidth, 375);
    Lab_rtsta =
        makeLabel(centralWidget(), QStringLiteral("Lab_rtsta"), QStringLiteral("Unconnected"), statusFont);
    placeTwips(Lab_rtsta, 9840, 8280, statusWidth, 375);

    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(twips(StatusBarHeight));
    const char *const panelTexts[] = {"date", "Large Caliber Power Clamp", "time"};
    for (int panel = 0; panel < 3; ++panel) {
        auto *label = new QLabel(QLatin1String(panelTexts[panel]), StatusBar1);
        label->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(panel + 1));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        // The middle panel has stretch 1 and takes the width left over; the date and time panels
        // keep their natural width.
        StatusBar1->addWidget(label, panel == 1 ? 1 : 0);
        StatusBar1Panels[size_t(panel)] = label;
    }
    // Panels at the right that show only while they have something to say.
    const auto addOccasionalPanel = [this](const char *name) {
        auto *label = new QLabel(StatusBar1);
        label->setObjectName(QLatin1String(name));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        StatusBar1->addPermanentWidget(label);
        label->hide();
        return label;
    };
    StatusBar1Records = addOccasionalPanel("StatusBar1Records");
    StatusBar1Unread = addOccasionalPanel("StatusBar1Unread");
    StatusBar1Alarm = addOccasionalPanel("StatusBar1Alarm");
    // Only the alarm panel gets a red text palette; the other occasional panels keep the default
    // one.
    QPalette red = StatusBar1Alarm->palette();
    red.setColor(QPalette::WindowText, AlarmRed);
    StatusBar1Alarm->setPalette(red);
    StatusBar1Log = addOccasionalPanel("StatusBar1Log");
}

void Form1::createTimers() {
    // The timer comes from the platform and is owned by the unique_ptr, while being a child of the
    // window as well.
    Timer_date = platform.createTimer();
    // Found by its name like every other control of the window.
    Timer_date->setParent(this);
    Timer_date->setObjectName(QStringLiteral("Timer_date"));
    // It ticks once every 1000 ms, driving Timer_date_Timer.
    Timer_date->setInterval(1000);
    Timer_date->setEnabled(true);
}

void Form1::createOwners() {
    // Owners are built in dependency order: failures before the dialog and commands that report
    // through it, and saveDialog before SaveCommands and ReadingLogCommand, which take it by
    // reference.
    realtimePanel = std::make_unique<RealtimePanel>(Lab_testpro, Lab_value);
    recordTable = std::make_unique<RecordTable>(*DataGrid, *StatusBar1Records);
    failures = std::make_unique<Failures>(platform, *this);
    saveDialog = std::make_unique<SaveDialog>(*CommonDialog1, *this, *failures);
    saveCommands = std::make_unique<SaveCommands>(state, *saveDialog, *CommonDialog1, *realtimePanel,
                                                  *DataGrid, *failures);
    printCommand =
        std::make_unique<PrintCommand>(state, *CommonDialog1, *Printer, *realtimePanel, *DataGrid, *failures);
    readingLogCommand = std::make_unique<ReadingLogCommand>(*windowLog, *menulog, *StatusBar1Log,
                                                            *CommonDialog1, *saveDialog, *failures);
    trendCommand = std::make_unique<TrendCommand>(*runReadings, platform, *preferences, *failures, *this);
    alarmsCommand =
        std::make_unique<AlarmsCommand>(*runReadings, *preferences, platform, *StatusBar1Alarm, *this);
    openLogCommand = std::make_unique<OpenLogCommand>(*failures, *this);
    // The log sink is a raw pointer; windowLog is declared before runReadings, so it is destroyed
    // after it and outlives every write.
    runReadings->setLogSink(windowLog.get());
    // Window placement is remembered under the key "window".
    preferences->rememberPlace(this, QStringLiteral("window"));
}

void Form1::RealtimeDataHandle(const ReadingBlocks &readings) {
    realtimePanel->RealtimeDataHandle(readings);
    // The same block goes first to the value labels, then, as the list presentReadings gives, to
    // the run's readings.
    KeepReadings(presentReadings(readings));
}

void Form1::RecordDataHandle(int16_t first, const std::vector<ReadingBlocks> &records) {
    // The record table gets the index of the first record and the decoded blocks unchanged.
    recordTable->RecordDataHandle(first, records);
}

void Form1::Button_save_Click() {
    saveCommands->Button_save_Click();
}

void Form1::Button_print_Click() {
    printCommand->Button_print_Click();
}

void Form1::connectEvents() {
    // Each button and its mirroring menu entry reach the same kind of handler on the window; the
    // newer menu entries connect straight to their owner objects instead.
    connect(Button_read, &QToolButton::clicked, this, &Form1::Button_read_Click);
    connect(Button_save, &QToolButton::clicked, this, &Form1::Button_save_Click);
    connect(Button_clear, &QToolButton::clicked, this, &Form1::Button_clear_Click);
    connect(Button_print, &QToolButton::clicked, this, &Form1::Button_print_Click);
    connect(Button_help, &QToolButton::clicked, this, &Form1::Button_help_Click);
    connect(Button_close, &QToolButton::clicked, this, &Form1::Button_close_Click);
    connect(menuread, &QAction::triggered, this, &Form1::menuread_Click);
    connect(menusave, &QAction::triggered, this, &Form1::menusave_Click);
    connect(menuclose, &QAction::triggered, this, &Form1::menuclose_Click);
    connect(menuclear, &QAction::triggered, this, &Form1::menuclear_Click);
    connect(menuprint, &QAction::triggered, this, &Form1::menuprint_Click);
    connect(menuabout, &QAction::triggered, this, &Form1::menuabout_Click);
    // The receiver is the owner object, so the connection ends if that owner is destroyed.
    connect(menulog, &QAction::triggered, readingLogCommand.get(), &ReadingLogCommand::menulog_Click);
    connect(menutrend, &QAction::triggered, trendCommand.get(), &TrendCommand::menutrend_Click);
    connect(menuopenlog, &QAction::triggered, openLogCommand.get(), &OpenLogCommand::menuopenlog_Click);
    connect(menualarms, &QAction::triggered, alarmsCommand.get(), &AlarmsCommand::menualarms_Click);
    connect(TabStrip1, &TabStrip::Click, this, &Form1::TabStrip1_Click);
    connect(Timer_date.get(), &TimerControl::Timer, this, &Form1::Timer_date_Timer);
    // Engine signals are connected last, after every handler they reach exists.
    connectEngine();
}

void Form1::connectEngine() {
    connect(&engine, &MeterEngine::portStatus, this, &Form1::ShowPortStatus);
    connect(&engine, &MeterEngine::linkConnected, this, &Form1::ShowConnected);
    connect(&engine, &MeterEngine::linkLost, this, &Form1::ShowLinkLost);
    connect(&engine, &MeterEngine::discoveryEnded, this, &Form1::ShowMeterFound);
    connect(&engine, &MeterEngine::realtimeReadings, this, &Form1::RealtimeDataHandle);
    connect(&engine, &MeterEngine::recordCount, this, &Form1::ShowRecordCount);
    connect(&engine, &MeterEngine::recordBlock, this, &Form1::RecordDataHandle);
    connect(&engine, &MeterEngine::downloadProgress, this, &Form1::ShowDownloadProgress);
    connect(&engine, &MeterEngine::downloadEnded, this, &Form1::ShowDownloadEnd);
    connect(&engine, &MeterEngine::downloadAborted, this, &Form1::ShowDownloadAborted);
    connect(&engine, &MeterEngine::portsRefused, this, &Form1::ReportRefusedPorts);
}

void Form1::SetCommandStates(CommandMoment moment) {
    // The moment, the view shown now and whether the engine has found the meter decide the states.
    const CommandStates states = commandStates(moment, state.RealtimeView, engine.meterFound());
    const auto enable = [](const std::optional<bool> &enabled, std::initializer_list<QWidget *> controls,
                           std::initializer_list<QAction *> entries) {
        // An empty optional leaves those controls as they are. For example, DownloadBegun sets
        // everything to false, which disables Read, Clear, Save, Print, Help and the tab strip
        // together.
        if (!enabled)
            return;
        for (QWidget *control : controls)
            control->setEnabled(*enabled);
        for (QAction *entry : entries)
            entry->setEnabled(*enabled);
    };
    enable(states.readButton, {Button_read}, {});
    enable(states.readMenu, {}, {menuread});
    enable(states.clear, {Button_clear}, {menuclear});
    // Disabling the Help menu's own action greys out the whole Help menu, About included.
    enable(states.savePrintHelp, {Button_save, Button_print, Button_help},
           {menusave, menuprint, menuhelp->menuAction()});
    // Close is never passed here, so it stays usable in every moment.
    enable(states.tabStrip, {TabStrip1}, {});
}
