#pragma once

#include <QObject>

class Failures;
class Platform;
class Preferences;
class RunReadings;
class TrendWindow;
class QWidget;

// Operate, Trend: the run's one trend window, made at the first use with the span and the place
// remembered from the last run, and brought to the front at every use.
class TrendCommand final : public QObject {
    Q_OBJECT
public:
    TrendCommand(const RunReadings &runReadings, Platform &platform, Preferences &preferences,
                 const Failures &failures, QWidget &window);

    void menutrend_Click();

private:
    const RunReadings &runReadings;
    Platform &platform;
    Preferences &preferences;
    const Failures &failures;
    QWidget &window;
    // Made at the first use, a window of its own that the main window owns.
    TrendWindow *trendWindow = nullptr;
};
