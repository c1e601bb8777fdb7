#pragma once

#include "app/FormState.h"
#include "link/MeterEngine.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CommonDialog;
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
class RunReadings;
class TimerControl;
class TrendWindow;
class LogTrendWindow;
class WindowLog;

// The program's one window. It owns every control, the form state and the meter engine, whose
// listener it is; its handlers are implemented beside the subsystem they belong to (app/,
// measure/, output/, trend/).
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

    // Controls without a face.
    std::unique_ptr<CommonDialog> CommonDialog1;
    std::unique_ptr<PrinterControl> Printer;
    std::unique_ptr<TimerControl> Timer_date;

    // app/
    void Form_Load();
    void Button_close_Click();
    void Button_help_Click();
    void Button_clear_Click();
    void menuread_Click();
    void menusave_Click();
    void menuclose_Click();
    void menuclear_Click();
    void menuprint_Click();
    void menuabout_Click();
    void TabStrip1_Click();
    void Timer_date_Timer();

    // Read: the engine fetches the records (app/LinkDisplay.cpp).
    void Button_read_Click();

    // measure/: the readings the engine decoded, into the value panel and the grid.
    void RealtimeDataHandle(const ReadingBlocks &readings);
    void GridInit();
    void RecordDataHandle(int16_t first, const std::vector<ReadingBlocks> &records);
    // The records the meter announced before a download, however many a download can read.
    void KeepRecordsHeld(int held);

    // output/
    void Button_save_Click();
    void SaveRealtime();
    void SaveRecords();
    void ExportToExcel(const QString &path);
    void Button_print_Click();
    void menulog_Click();

    // trend/
    void menutrend_Click();
    void menuopenlog_Click();
    // Reads the logs (files or folders) and shows them in a trend window of their own.
    LogTrendWindow *openLogs(const QStringList &names);

    // app/: every realtime answer and every loss of the link, for the trend, the log and the
    // alarms; Operate, Alarms.
    void KeepReadings(const std::vector<Reading> &readings);
    void KeepLinkLost();
    void menualarms_Click();

    // The reading log the user starts and stops, the readings of this run (history, statistics,
    // alarms; its log rows go to that log), the trend window, and what the window remembers from
    // one run to the next.
    std::unique_ptr<WindowLog> windowLog;
    std::unique_ptr<RunReadings> runReadings;
    TrendWindow *trendWindow = nullptr;
    std::unique_ptr<Preferences> preferences;

private:
    // Every change of the commands' enabled states and of the tab strip's goes through here.
    enum class CommandMoment {
        Start,         // Read waits for the meter
        ViewShown,     // a tab was clicked
        MeterFound,    // discovery ended
        DownloadBegun, // Read froze the window
        DownloadEnded, // the last block or a count of 0
        TimedOut,      // the meter did not answer in time
    };
    void SetCommandStates(CommandMoment moment);
    void SetReadCommand(bool enabled);
    void SetOtherCommands(bool clearEnabled, bool savePrintHelpEnabled);
    // Read and Clear as the shown view allows them; Save, Print and Help on.
    void SetViewCommands();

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

    // Helpers of measure/ handlers.
    void emptyGridRows(int fromRow, int toRow);
    void ShowRecordsRead(int recordsRead);
    int recordsHeld = 0;

    // Helpers of output/ handlers.
    bool showSaveDialog(const QString &filter, const QString &firstTypeExt, const QString &otherTypeExt,
                        bool snapshotForFirstType);
    void reportSaveError(const QString &path, const QString &reason);
    void reportPrintingError(const QString &reason);
    void startLog();
    void stopLog();
    void showLogState();
    void reportLogStopped(const QString &path, qint64 rows, const QString &failure);
    void warnUser(const QString &text, const QString &title);

    // Helpers of the run's readings.
    void connectRunReadings();
    void showAlarmState();

    void createCommands();
    void createViews();
    void createStatusDisplay();
    void createTimers();
    void connectEvents();
    void connectEngine();

    Platform &platform;
};
