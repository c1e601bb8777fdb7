// Switching between the Realtime and Record views, and the status-bar clock.
#include "app/Form1.h"

#include "app/ClockFormat.h"
#include "app/GridControl.h"
#include "app/Platform.h"
#include "app/TabStrip.h"
#include "link/TimerControl.h"

#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>

void Form1::TabStrip1_Click() {
    // Tab index 1 is the realtime view; any other index shows the record grid.
    const bool realtime = TabStrip1->SelectedIndex() == 1;
    state.RealtimeView = realtime;
    Frame_realtime->setVisible(realtime);
    DataGrid->setVisible(!realtime);
    // The engine learns of the view before the commands are set for the newly shown view.
    engine.setRealtimeView(realtime);
    SetCommandStates(CommandMoment::ViewShown);
    // The download progress bar belongs to the record view, so it is hidden when switching to
    // realtime.
    if (realtime)
        Progress_read->hide();
}

void Form1::Timer_date_Timer() {
    const QDateTime now = platform.currentDateTime();
    const QLocale locale = QLocale::system();
    // The date uses the system locale's short format in panel 0; the time uses clockTimeFormat
    // applied to the locale's long time format, in panel 2.
    StatusBar1Panels[0]->setText(locale.toString(now.date(), QLocale::ShortFormat));
    StatusBar1Panels[2]->setText(
        locale.toString(now.time(), clockTimeFormat(locale.timeFormat(QLocale::LongFormat))));
}
