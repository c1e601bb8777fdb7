// Operate, Trend: the one trend window, opened or brought to the front where it was last.
#include "app/TrendCommand.h"

#include "app/Failures.h"
#include "app/Platform.h"
#include "app/Preferences.h"
#include "readings/RunReadings.h"
#include "trend/TrendWindow.h"

#include <QComboBox>

TrendCommand::TrendCommand(const RunReadings &runReadings, Platform &platform, Preferences &preferences,
                           const Failures &failures, QWidget &window)
    : runReadings(runReadings), platform(platform), preferences(preferences), failures(failures),
      window(window) {}

void TrendCommand::menutrend_Click() {
    // The window is built only on the first use; later uses bring back the same window.
    if (!trendWindow) {
        trendWindow = new TrendWindow(runReadings, platform, &window);
        connect(
            trendWindow, &TrendWindow::exportFailed, this,
            [this](const QString &path, const QString &reason) { failures.reportSaveError(path, reason); });
        // A remembered span is applied only when it indexes an existing entry; with four entries,
        // a stored 5 or -1 leaves the combo's own choice.
        if (const int span = preferences.trendSpan(); span >= 0 && span < trendWindow->TrendSpan->count())
            trendWindow->TrendSpan->setCurrentIndex(span);
        // This is connected after the restored index is set, so restoring it does not write the
        // preference again.
        connect(trendWindow->TrendSpan, &QComboBox::currentIndexChanged, &preferences,
                &Preferences::setTrendSpan);
        // The last place is restored before the window is shown, and the place is then remembered
        // from here on.
        preferences.restorePlace(trendWindow, QStringLiteral("trend"));
        preferences.rememberPlace(trendWindow, QStringLiteral("trend"));
    }
    // Every use shows, redraws, raises and activates the window, so it comes to the front drawn
    // from the current readings.
    trendWindow->show();
    trendWindow->redraw();
    trendWindow->raise();
    trendWindow->activateWindow();
}
