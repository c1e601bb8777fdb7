#pragma once

#include "app/CommandStates.h"
#include "app/FormState.h"
#include "link/MeterEngine.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class AlarmsCommand;
class CommonDialog;
class Failures;
class GridControl;
class OpenLogCommand;
class Platform;
class Preferences;
class PrintCommand;
class PrinterControl;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QStatusBar;
class QToolButton;
class ReadingLogCommand;
class RealtimePanel;
class RecordTable;
class RunReadings;
class SaveCommands;
class SaveDialog;
class TabStrip;
class TimerControl;
class TrendCommand;
class WindowLog;

// The program's one window. It owns every control, the form state and the meter engine, whose
// listener it is; the handlers of its commands and views live on their own owners here in app/,
// which the window builds over its controls. Nothing of it is reached from outside but through its
// controls' object names, as the user reaches it.
class Form1 final : public QMainWindow {
    Q_OBJECT
public:
    explicit Form1(Platform &platform, QWidget *parent = nullptr);
    ~Form1() override;

    // Shows the window where it was when the last run ended, or centred on the screen the first
    // time.
    void showInPlace();

private:
    FormState state;
    // The link to the meter: port, polling, download. The window shows what it tells.
    MeterEngine engine;

    // Commands: six buttons and the menu entries that mirror them.
    QToolButton *Button_read, *Button_save, *Button_clear, *Button_print, *Button_help, *Button_close;
    QMenu *menufile, *menuoprate, *menuhelp;
    QAction *menuread, *menusave, *menuclose, *menuclear, *menuprint, *menuabout;
    // File menu addition: past reading logs in a trend window of their own.
    QAction *menuopenlog;
    // Operate menu additions: the reading log (start and stop), the trend window and the alarms.
    QAction *menulog, *menutrend, *menualarms;

    // Views.
    TabStrip *TabStrip1;
    QFrame *Frame_realtime;
    std::array<QLabel *, 4> Lab_testpro;
    std::array<QLabel *, 4> Lab_value;
    GridControl *DataGrid;
    QProgressBar *Progress_read;

    // Status display.
    QLabel *Lab_rtsta, *LabComsta;
    QStatusBar *StatusBar1;
    std::array<QLabel *, 3> StatusBar1Panels;
    // The running log's file and rows; hidden while no log runs.
    QLabel *StatusBar1Log;
    // The alarms raised now; hidden while none is.
    QLabel *StatusBar1Alarm;
    // How many records the meter holds against how many were read; shown only when it holds more
    // than a download can read.
    QLabel *StatusBar1Records;
    // The records a download broken off could not read; hidden until one is.
    QLabel *StatusBar1Unread;
    // The status-bar clock.
    std::unique_ptr<TimerControl> Timer_date;
    // Controls without a face.
    std::unique_ptr<CommonDialog> CommonDialog1;
    std::unique_ptr<PrinterControl> Printer;

    // The reading log the user starts and stops; declared before the run's readings, which write
    // to it.
    std::unique_ptr<WindowLog> windowLog;
    // The readings of this run (history, statistics, alarms; its log rows go to the reading log)
    // and what the window remembers from one run to the next.
    std::unique_ptr<RunReadings> runReadings;
    std::unique_ptr<Preferences> preferences;

    // The owners of the commands' and views' handlers, built over the controls above.
    std::unique_ptr<RealtimePanel> realtimePanel;
    std::unique_ptr<RecordTable> recordTable;
    std::unique_ptr<Failures> failures;
    std::unique_ptr<SaveDialog> saveDialog;
    std::unique_ptr<SaveCommands> saveCommands;
    std::unique_ptr<PrintCommand> printCommand;
    std::unique_ptr<ReadingLogCommand> readingLogCommand;
    std::unique_ptr<TrendCommand> trendCommand;
    std::unique_ptr<AlarmsCommand> alarmsCommand;
    std::unique_ptr<OpenLogCommand> openLogCommand;

    void Form_Load();
    void Button_read_Click();
    void Button_save_Click();
    void Button_clear_Click();
    void Button_print_Click();
    void Button_close_Click();
    void Button_help_Click();
    void menuread_Click();
    void menusave_Click();
    void menuclose_Click();
    void menuclear_Click();
    void menuprint_Click();
    void menuabout_Click();
    void TabStrip1_Click();
    void Timer_date_Timer();

    // The readings the engine decoded, into the value panel (and on to the run's readings) and
    // the record table.
    void RealtimeDataHandle(const ReadingBlocks &readings);
    void RecordDataHandle(int16_t first, const std::vector<ReadingBlocks> &records);
    // Every realtime answer and every loss of the link, for the trend, the log and the alarms.
    void KeepReadings(const std::vector<Reading> &readings);
    void KeepLinkLost();

    // Every change of the commands' enabled states and of the tab strip's goes through here.
    void SetCommandStates(CommandMoment moment);

    // What the engine tells, shown in the window (app/LinkDisplay.cpp).
    void ShowPortStatus(const QString &caption, const QString &reason);
    void ShowConnected();
    void ShowLinkLost();
    void ShowMeterFound();
    void ShowRecordCount(int16_t total, int held);
    void ShowDownloadProgress(int16_t records);
    void ShowDownloadEnd(int16_t total);
    void ShowDownloadAborted(int16_t read, int16_t total);
    // Ports refused for permission during discovery: one notice, the search goes on.
    void ReportRefusedPorts(const QString &notice);

    void createCommands();
    void createViews();
    void createStatusDisplay();
    void createTimers();
    void createOwners();
    void connectEvents();
    void connectEngine();

    Platform &platform;
};
