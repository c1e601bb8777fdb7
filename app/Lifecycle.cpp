// Start-up, shut-down, About and Clear, and the menu entries that forward to the buttons.
#include "app/Form1.h"

#include "app/GridControl.h"
#include "app/Platform.h"
#include "app/Preferences.h"
#include "app/RecordTable.h"
#include "link/SerialControl.h"
#include "link/TimerControl.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

// The realtime view is the one shown at start: the flag, the hidden grid and the shown frame all
// say so. The commands are set for the start moment before anything else runs. The clock handler
// is called once directly, so the status bar has the date and time before the timer's first tick.
void Form1::Form_Load() {
    state.RealtimeView = true;
    SetCommandStates(CommandMoment::Start);
    Timer_date_Timer();
    engine.start();
    recordTable->GridInit();
    DataGrid->hide();
    Frame_realtime->show();
}

void Form1::showInPlace() {
    // The window is fitted to its contents first, so size() is that fitted size when no remembered
    // place is found and the window is centred on its screen's free area instead.
    adjustSize();
    if (!preferences->restorePlace(this, QStringLiteral("window")))
        setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen()->availableGeometry()));
    show();
}

void Form1::Button_close_Click() {
    // Nothing may run after Close: the port is closed, every timer stops, the window goes.
    engine.stop();
    // The window is hidden before platform.End, so it is gone while the platform shuts down.
    Timer_date->setEnabled(false);
    hide();
    platform.End();
}

void Form1::Button_help_Click() {
    platform.MsgBox(this, {QStringLiteral("Large Caliber Power Clamp Software(EN).\r"
                                          " Please contact us for more information!\r"),
                           QStringLiteral("Thank you for using our product."), QMessageBox::Information});
}

void Form1::Button_clear_Click() {
    recordTable->clear();
}

// Each menu entry only calls its button's handler, so a menu entry and its button always do the
// same thing.
void Form1::menuread_Click() {
    Button_read_Click();
}
void Form1::menusave_Click() {
    Button_save_Click();
}
void Form1::menuclose_Click() {
    Button_close_Click();
}
void Form1::menuclear_Click() {
    Button_clear_Click();
}
void Form1::menuprint_Click() {
    Button_print_Click();
}
void Form1::menuabout_Click() {
    Button_help_Click();
}
