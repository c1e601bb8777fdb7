// Operate, Alarms: the limits chosen in the dialog are watched from then on and remembered, and
// the alarms raised are shown in the status bar.
#include "app/AlarmsCommand.h"

#include "app/AlarmsDialog.h"
#include "app/Platform.h"
#include "app/Preferences.h"
#include "readings/RunReadings.h"

#include <QLabel>
#include <QStringList>

AlarmsCommand::AlarmsCommand(RunReadings &runReadings, Preferences &preferences, Platform &platform,
                             QLabel &StatusBar1Alarm, QWidget &window)
    : runReadings(runReadings), preferences(preferences), platform(platform),
      StatusBar1Alarm(StatusBar1Alarm), window(window) {
    connect(&runReadings, &RunReadings::alarmsChanged, this, &AlarmsCommand::showAlarmState);
    runReadings.setAlarmLimits(preferences.alarmLimits(), platform.currentDateTime());
}

void AlarmsCommand::menualarms_Click() {
    QHash<QString, QString> units;
    for (const ReadingHistory::Item &item : runReadings.history().items())
        units.insert(item.name, item.unit);
    auto *dialog = new AlarmsDialog(runReadings.alarms().limits(), units, &window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        preferences.setAlarmLimits(dialog->chosen());
        runReadings.setAlarmLimits(dialog->chosen(), platform.currentDateTime());
    });
    dialog->open();
}

void AlarmsCommand::showAlarmState() {
    const std::vector<Alarm> raised = runReadings.alarms().raised();
    QStringList all;
    for (const Alarm &alarm : raised)
        all << alarmText(alarm);
    // The window has a fixed width: the panel names the first alarm and counts the others, and
    // its tooltip lists them all.
    QString shown = all.value(0);
    if (all.size() > 1)
        shown += QStringLiteral(" (+%1 more)").arg(all.size() - 1);
    StatusBar1Alarm.setText(shown);
    StatusBar1Alarm.setToolTip(all.join(u'\n'));
    StatusBar1Alarm.setVisible(!all.isEmpty());
}
