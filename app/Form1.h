#pragma once

#include "app/CommandStates.h"
#include "app/FormState.h"
#include "link/MeterEngine.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CommonDialog;
class Failures;
class LogTrendWindow;
class GridControl;
class Platform;
class PrinterControl;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QStatusBar;
class QTabBar;
class TabStrip;
class QToolButton;
class Preferences;
class PrintCommand;
class RealtimePanel;
class RecordTable;
class RunReadings;
class SaveCommands;
class SaveDialog;
class TimerControl;
class TrendWindow;
class WindowLog;

// The program's one window. It owns every control, the form state and the meter engine, whose
// listener it is; the handlers of the value panel, the record table and the save and print commands
// live on their own owners here in app/, which the window builds over its controls.
class Form1 final : public QMainWindow {
    Q_OBJECT
public:
    explicit Form1(Platform &platform, QWidget *parent = nullptr);
    ~Form1() override;

    FormState state;
    // The link to the meter: port, polling, download. The window shows what it tells.
    MeterEngine engine;

    // Commands: six buttons and the menu entries that mirror them.
    QToolButton *Button_read, *Button_save, *Button_clear, *Button_print, *Button_help, *Button_close;
    QMenu *menuhelp;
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

    // The commands as the user gives them: the buttons' and menu entries' handlers (Save and
    // Print on their owners).
    void Button_read_Click();
    void Button_save_Click();
    void Button_clear_Click();
    void Button_print_Click();
    void menusave_Click();
    void menuprint_Click();
    void TabStrip1_Click();
    void menulog_Click();
    void menutrend_Click();
    void menuopenlog_Click();
    // Reads the logs (files or folders) and shows them in a trend window of their own.
    LogTrendWindow *openLogs(const QStringList &names);
    void menualarms_Click();

private:
    // The reading log the user starts and stops; declared before the run's readings, which write
    // to it.
    std::unique_ptr<WindowLog> windowLog;

public:
    // The readings of this run (history, statistics, alarms; its log rows go to the reading
    // log), the trend window, and what the window remembers from one run to the next.
    std::unique_ptr<RunReadings> runReadings;
    TrendWindow *trendWindow = nullptr;
    std::unique_ptr<Preferences> preferences;

private:
    QMenu *menufile, *menuoprate;
    // Controls without a face.
    std::unique_ptr<CommonDialog> CommonDialog1;
    std::unique_ptr<PrinterControl> Printer;

    void Form_Load();
    void Button_close_Click();
    void Button_help_Click();
    void menuread_Click();
    void menuclose_Click();
    void menuclear_Click();
    void menuabout_Click();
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

    // The owners of the Parts' handlers, built over the controls above.
    std::unique_ptr<RealtimePanel> realtimePanel;
    std::unique_ptr<RecordTable> recordTable;
    std::unique_ptr<Failures> failures;
    std::unique_ptr<SaveDialog> saveDialog;
    std::unique_ptr<SaveCommands> saveCommands;
    std::unique_ptr<PrintCommand> printCommand;

    // The reading log.
    void startLog();
    void stopLog();
    void showLogState();
    void reportLogStopped(const QString &path, qint64 rows, const QString &failure);

    // Helpers of the run's readings.
    void connectRunReadings();
    void showAlarmState();

    void createCommands();
    void createViews();
    void createStatusDisplay();
    void createTimers();
    void createOwners();
    void connectEvents();
    void connectEngine();

    Platform &platform;
};
