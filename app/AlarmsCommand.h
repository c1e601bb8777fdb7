#pragma once

#include <QObject>

class Platform;
class Preferences;
class QLabel;
class QWidget;
class RunReadings;

// Operate, Alarms: the limits chosen in the dialog are watched from then on and remembered for the
// next run; the status-bar panel shows the alarms raised now. The limits remembered from the last
// run are watched from the start.
class AlarmsCommand final : public QObject {
    Q_OBJECT
public:
    AlarmsCommand(RunReadings &runReadings, Preferences &preferences, Platform &platform,
                  QLabel &StatusBar1Alarm, QWidget &window);

    void menualarms_Click();

private:
    void showAlarmState();

    RunReadings &runReadings;
    Preferences &preferences;
    Platform &platform;
    QLabel &StatusBar1Alarm;
    QWidget &window;
};
