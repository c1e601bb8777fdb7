// Operate, Alarms through the window: the dialog's table, limits refused with the reason, the
// status bar while an alarm is raised, its spell on the trend, and what the window remembers from
// one run to the next (the limits, its place, the trend's span and size).
#include "app/AlarmsDialog.h"
#include "app/Form1.h"
#include "support/FakePlatform.h"
#include "support/WindowControls.h"
#include "support/WindowMeter.h"
#include "trend/TrendChartView.h"
#include "trend/TrendWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

namespace {

// U1 at the given volts, nothing else shown.
QByteArray volts(const char *sixCharacters) {
    // The six characters go in as space-separated hex byte pairs, one pair per character, between
    // a fixed two-byte lead and a fixed blank tail. The caller must pass exactly six characters,
    // padded with leading spaces as in " 230.1".
    return QByteArray("04 03 ") + QByteArray(sixCharacters).toHex(' ') +
           " 20 20 20 20 20 20 20 20  20 20 20 20 20 20 20 20  20 20 20 20 20 20 20 20";
}

// The dialog Operate, Alarms opened; a dialog closed before is only deleted later, and hidden.
AlarmsDialog *openAlarms(Form1 &form) {
    chooseMenu(form, "menualarms");
    // Dialogs closed earlier can stay children of the form until their deferred deletion runs, so
    // only a visible one counts. If none is visible the caller gets nullptr.
    for (AlarmsDialog *dialog : form.findChildren<AlarmsDialog *>(QStringLiteral("AlarmsDialog")))
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

// Linear scan of the item column. Returns -1 when no row carries the item, as for "TIME".
int rowOf(const QTableWidget &table, const QString &item) {
    for (int row = 0; row < table.rowCount(); ++row)
        if (table.item(row, AlarmsDialog::ItemColumn)->text() == item)
            return row;
    return -1;
}

void setCell(AlarmsDialog &dialog, const QString &item, int column, const QString &text) {
    // The item must have a row, since the row found is used directly to reach the cell.
    dialog.AlarmTable->item(rowOf(*dialog.AlarmTable, item), column)->setText(text);
}

// The limits the window watches, as the alarms dialog opens on them; it is closed unchanged.
std::vector<AlarmLimit> watchedLimits(Form1 &form) {
    // The dialog opens on the limits already watched, so reading them through it gives the
    // window's current set.
    AlarmsDialog *dialog = openAlarms(form);
    QString problem;
    // On refusal limits() returns an empty optional and writes the reason into problem.
    const std::optional<std::vector<AlarmLimit>> limits = dialog->limits(problem);
    // Rejecting closes without applying anything, so this read changes no limit.
    dialog->reject();
    if (!limits)
        qFatal("the alarms dialog opened on limits it refuses: %s", qPrintable(problem));
    return *limits;
}

QLabel &alarmPanel(Form1 &form) {
    return control<QLabel>(form, "StatusBar1Alarm");
}

} // namespace

// Each slot builds its own FakePlatform and Form1. Only rememberedAcrossRuns shares one platform
// between two windows.
class TestAlarmsWindow : public QObject {
    Q_OBJECT
private slots:
    void dialogSetsTheLimits();
    void wrongRowsAreRefused_data();
    void wrongRowsAreRefused();
    void raisedAlarmShowsUntilItClears();
    void rememberedAcrossRuns();
};

void TestAlarmsWindow::dialogSetsTheLimits() {
    FakePlatform platform;
    Form1 form(platform);
    QCOMPARE(control<QAction>(form, "menualarms").text(), QStringLiteral("Alarms\u2026"));
    WindowMeter meter(platform, form);
    QVERIFY(meter.findMeter());
    // A reading comes in before the dialog opens, and the unit column below then shows V for U1.
    QVERIFY(meter.answerNextPoll(volts(" 230.1"))); // U1 seen in volts
    AlarmsDialog *dialog = openAlarms(form);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isModal());
    const QTableWidget &table = *dialog->AlarmTable;
    // One row per item of the meter that shows numbers: "I2" and "I3" stand at two codes, the time is none.
    QCOMPARE(table.rowCount(), 55);
    QCOMPARE(rowOf(table, QStringLiteral("TIME")), -1);
    QCOMPARE(table.item(rowOf(table, QStringLiteral("U1")), AlarmsDialog::UnitColumn)->text(),
             QStringLiteral("V"));
    // The default hold is 3, in seconds: it comes back below as 3000 ms.
    QCOMPARE(table.item(rowOf(table, QStringLiteral("U1")), AlarmsDialog::HoldColumn)->text(),
             QStringLiteral("3"));
    QCOMPARE(table.item(rowOf(table, QStringLiteral("U1")), AlarmsDialog::HysteresisColumn)->text(),
             QStringLiteral("1"));

    // Only rows with at least one limit come back, here U1 and I1, so the list below has two
    // entries.
    setCell(*dialog, QStringLiteral("U1"), AlarmsDialog::LowerColumn, QStringLiteral("207"));
    setCell(*dialog, QStringLiteral("U1"), AlarmsDialog::UpperColumn, QStringLiteral("253.5"));
    setCell(*dialog, QStringLiteral("I1"), AlarmsDialog::UpperColumn, QStringLiteral("16"));
    // A hold of "0.5" seconds becomes 500 ms, so fractional seconds are kept.
    setCell(*dialog, QStringLiteral("I1"), AlarmsDialog::HoldColumn, QStringLiteral("0.5"));
    setCell(*dialog, QStringLiteral("I1"), AlarmsDialog::HysteresisColumn, QStringLiteral("5"));
    dialog->accept();

    const std::vector<AlarmLimit> limits = watchedLimits(form);
    QCOMPARE(limits.size(), size_t(2));
    QCOMPARE(limits[0].item, QStringLiteral("U1")); // in the order of the item codes
    QCOMPARE(limits[0].lower, std::optional<double>(207));
    QCOMPARE(limits[0].upper, std::optional<double>(253.5));
    QCOMPARE(limits[0].holdMs, qint64(3000));
    QCOMPARE(limits[0].hysteresisPercent, 1.0);
    QCOMPARE(limits[1].item, QStringLiteral("I1"));
    // I1 was given no lower limit, so lower stays an empty optional rather than zero.
    QVERIFY(!limits[1].lower);
    QCOMPARE(limits[1].upper, std::optional<double>(16));
    QCOMPARE(limits[1].holdMs, qint64(500));
    QCOMPARE(limits[1].hysteresisPercent, 5.0);

    // The dialog opens again on the limits set.
    dialog = openAlarms(form);
    QCOMPARE(
        dialog->AlarmTable->item(rowOf(*dialog->AlarmTable, QStringLiteral("U1")), AlarmsDialog::UpperColumn)
            ->text(),
        QStringLiteral("253.5"));
    dialog->reject();
    QCOMPARE(watchedLimits(form).size(), size_t(2));
}

// Each row sets one U1 cell after the test has set U1's lower limit to 207, and gives the exact
// reason the dialog must show.
void TestAlarmsWindow::wrongRowsAreRefused_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");
    QTest::newRow("not a number") << int(AlarmsDialog::UpperColumn) << "2x0"
                                  << "U1: a limit, the hold time and the hysteresis must be numbers.";
    // An upper limit of 200 falls below the lower 207, so the pair is refused and the message
    // quotes both numbers.
    QTest::newRow("lower not below upper") << int(AlarmsDialog::UpperColumn) << "200"
                                           << "U1: the lower limit 207 is not below the upper limit 200.";
    QTest::newRow("negative hold") << int(AlarmsDialog::HoldColumn) << "-1"
                                   << "U1: the hold time cannot be negative.";
    // The hysteresis bound is open at 100: 100 itself is refused.
    QTest::newRow("hysteresis of the whole limit")
        << int(AlarmsDialog::HysteresisColumn) << "100"
        << "U1: the hysteresis must be at least 0 and below 100 %.";
}

void TestAlarmsWindow::wrongRowsAreRefused() {
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, problem);
    FakePlatform platform;
    Form1 form(platform);
    AlarmsDialog *dialog = openAlarms(form);
    setCell(*dialog, QStringLiteral("U1"), AlarmsDialog::LowerColumn, QStringLiteral("207"));
    setCell(*dialog, QStringLiteral("U1"), column, text);
    // accept() on a refused table does not close the dialog. It stays visible with the reason in
    // AlarmProblem.
    dialog->accept();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->AlarmProblem->text(), problem);
    dialog->reject();
    // The dialog was then rejected, so neither the bad cell nor the lower limit was stored.
    QVERIFY(watchedLimits(form).empty());
}

void TestAlarmsWindow::raisedAlarmShowsUntilItClears() {
    FakePlatform platform;
    Form1 form(platform);
    WindowMeter meter(platform, form);
    QVERIFY(meter.findMeter());
    AlarmsDialog *dialog = openAlarms(form);
    // Only the upper limit is set, so hold and hysteresis keep their defaults of 3 s and 1 %.
    setCell(*dialog, QStringLiteral("U1"), AlarmsDialog::UpperColumn, QStringLiteral("230"));
    dialog->accept();

    // The meter's polls come every 1.5 s.
    QVERIFY(meter.answerNextPoll(volts(" 230.1")));
    // The alarm's start is the time of the first reading above 230, taken before the next poll
    // moves the clock.
    const QString since = platform.currentDateTime().toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    // This reading comes 1.5 s after the first. 230.4 is still above the limit, but for less than
    // the 3 s hold.
    QVERIFY(meter.answerNextPoll(volts(" 230.4")));
    QVERIFY(alarmPanel(form).isHidden()); // not yet held three seconds
    // The third reading comes 3 s after the first and completes the hold, so the panel appears
    // with the first reading's time.
    QVERIFY(meter.answerNextPoll(volts(" 230.2")));
    QVERIFY(!alarmPanel(form).isHidden());
    QCOMPARE(alarmPanel(form).text(), QStringLiteral("U1 above 230 V since %1, now 230.2 V").arg(since));
    // To clear, the reading must drop 1 % of 230 (2.3) below the limit, to 227.7. 228.0 is not low
    // enough, so only the "now" value changes.
    QVERIFY(meter.answerNextPoll(volts(" 228.0"))); // inside, but not by 1 % of the limit
    QCOMPARE(alarmPanel(form).text(), QStringLiteral("U1 above 230 V since %1, now 228.0 V").arg(since));

    chooseMenu(form, "menutrend");
    auto *chart = form.findChild<TrendChartView *>(QStringLiteral("TrendChart0"));
    QVERIFY(chart);
    QCOMPARE(chart->spells().size(), size_t(1));

    // A second alarm, raised at once, is counted; the tooltip names both.
    dialog = openAlarms(form);
    // With hold 0, an I1 reading above 1 A raises the alarm on the same poll.
    setCell(*dialog, QStringLiteral("I1"), AlarmsDialog::UpperColumn, QStringLiteral("1"));
    setCell(*dialog, QStringLiteral("I1"), AlarmsDialog::HoldColumn, QStringLiteral("0"));
    dialog->accept();
    QVERIFY(
        meter.answerNextPoll("04 03 20 32 32 39 2E 30  31 01 20 20 31 2E 32 30"
                             "20 20 20 20 20 20 20 20  20 20 20 20 20 20 20 20")); // U1 229.0 V, I1 1.20 A
    const QString i1Since = platform.currentDateTime().toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    // The panel shows the earlier alarm and counts the others. U1 at 229.0 is still above 227.7,
    // so it stays raised.
    QCOMPARE(alarmPanel(form).text(),
             QStringLiteral("U1 above 230 V since %1, now 229.0 V (+1 more)").arg(since));
    QCOMPARE(alarmPanel(form).toolTip(),
             QStringLiteral("U1 above 230 V since %1, now 229.0 V\nI1 above 1 A since %2, now 1.20 A")
                 .arg(since, i1Since));

    dialog = openAlarms(form);
    // Emptying the upper cell removes I1's only limit, so I1 is no longer watched.
    setCell(*dialog, QStringLiteral("I1"), AlarmsDialog::UpperColumn, QString());
    dialog->accept();
    // 227.7 is 230 less 1 %, low enough to clear U1. With I1 gone, nothing is raised.
    QVERIFY(meter.answerNextPoll(volts(" 227.7")));
    QVERIFY(alarmPanel(form).isHidden());
    QCOMPARE(chart->spells().size(), size_t(1)); // the spell stays on the trend, now closed
}

void TestAlarmsWindow::rememberedAcrossRuns() {
    FakePlatform platform;
    QRect placed;
    {
        // The first and second windows share this platform, which keeps their settings. The brace
        // destroys the first window before the second is built.
        Form1 first(platform);
        AlarmsDialog *dialog = openAlarms(first);
        // P1 gets only a lower limit, a negative one, and a 10 s hold that returns as 10000 ms.
        setCell(*dialog, QStringLiteral("P1"), AlarmsDialog::LowerColumn, QStringLiteral("-100"));
        setCell(*dialog, QStringLiteral("P1"), AlarmsDialog::HoldColumn, QStringLiteral("10"));
        dialog->accept();
        first.show();
        first.move(123, 77);
        chooseMenu(first, "menutrend");
        auto &trend = control<TrendWindow>(first, "TrendWindow");
        // Whole session replaces the default five-minute span, so the second run can show the span
        // was kept.
        trend.TrendSpan->setCurrentIndex(TrendWindow::WholeSession);
        trend.resize(640, 480);
        placed = first.geometry();
        first.hide();
        // The trend window is still shown when the program ends.
    }
    Form1 second(platform);
    const std::vector<AlarmLimit> limits = watchedLimits(second);
    QCOMPARE(limits.size(), size_t(1));
    QCOMPARE(limits[0].item, QStringLiteral("P1"));
    QCOMPARE(limits[0].lower, std::optional<double>(-100));
    QVERIFY(!limits[0].upper);
    QCOMPARE(limits[0].holdMs, qint64(10000));
    // showInPlace puts the window back where the first run left it, and the geometry must match
    // exactly.
    second.showInPlace();
    QCOMPARE(second.geometry(), placed);
    chooseMenu(second, "menutrend");
    QCOMPARE(control<TrendWindow>(second, "TrendWindow").TrendSpan->currentIndex(),
             int(TrendWindow::WholeSession));
    QCOMPARE(control<TrendWindow>(second, "TrendWindow").size(), QSize(640, 480));

    // A fresh start remembers nothing.
    FakePlatform fresh;
    // A new platform carries no settings, so this window starts as on a first run.
    Form1 third(fresh);
    QVERIFY(watchedLimits(third).empty());
    // Centred on the screen, as the window opens the first time.
    third.showInPlace();
    // The offset between the window's centre and the centre of the screen's available area. Up to
    // 2 px in Manhattan length is accepted.
    const QPoint offCentre = third.geometry().center() - third.screen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
    chooseMenu(third, "menutrend");
    // With nothing stored, the trend opens on its default span of the last five minutes.
    QCOMPARE(control<TrendWindow>(third, "TrendWindow").TrendSpan->currentIndex(),
             int(TrendWindow::LastFiveMinutes));
}

int main(int argc, char **argv) {
    // The tests build widgets, so a QApplication is needed. qExec runs each private slot, and each
    // _data slot feeds rows to its test.
    QApplication app(argc, argv);
    TestAlarmsWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_alarmswindow.moc"
