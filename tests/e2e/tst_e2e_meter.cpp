// The whole program against the meter simulator on a pseudo-terminal: the real serial port,
// real timers, the real event loop.
#include "app/Form1.h"
#include "app/GridControl.h"
#include "support/WindowControls.h"

#include "SimulatedMeter.h"

#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

constexpr int MeterPort = 3;

// What the value panel shows in its first row.
QString firstRow(const QObject &window) {
    return caption(window, "Lab_value0") + caption(window, "Lab_testpro0");
}

} // namespace

class MeterEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void discoveryFindsTheMeterAndShowsReadings();
    void readDownloadsTheStoredRecords();
    void silenceGivesUnconnectedAndTheMeterComesBack();
    void unpluggedMeterIsFoundAgainOnItsPort();

private:
    QString meterLink() const { return links.filePath(QStringLiteral("meter")); }
    QTemporaryDir links;
    PortDevices ports;
};

void MeterEndToEndTest::initTestCase() {
    QVERIFY(links.isValid());
    ports = portsForTest(MeterPort, meterLink(), links.filePath(QStringLiteral("none")));
}

void MeterEndToEndTest::discoveryFindsTheMeterAndShowsReadings() {
    SimulatedMeter meter(meterLink());
    QVERIFY(meter.started);
    RealLinkPlatform platform(ports);
    Form1 form(platform);

    QTRY_COMPARE_WITH_TIMEOUT(caption(form, "Lab_rtsta"), QStringLiteral("Connected"), 5000);
    // Discovery's end turns the Read menu entry on; polls then open the meter's port only.
    QTRY_VERIFY_WITH_TIMEOUT(isEnabled(form, "menuread"), 3000);
    QVERIFY(meter.hearsPoll());
    QCOMPARE(caption(form, "LabComsta"), QStringLiteral("COM3 Open"));

    // The first realtime answer replaces the start captions with the meter's readings.
    QTRY_VERIFY_WITH_TIMEOUT(caption(form, "Lab_value0") != QStringLiteral("0.00mA"), 4000);
    for (int row = 0; row < 4; ++row) {
        const QString item = caption(form, QStringLiteral("Lab_testpro%1").arg(row));
        QCOMPARE(item.size(), 6);
        QVERIFY2(item.contains(QLatin1Char(':')), qPrintable(item));
        QVERIFY2(!item.startsWith(QLatin1Char('?')), qPrintable(item));
    }
    // Polling keeps the panel fresh: a later answer shows other readings.
    const QString first = firstRow(form);
    QTRY_VERIFY_WITH_TIMEOUT(firstRow(form) != first, 4000);
    QCOMPARE(caption(form, "Lab_rtsta"), QStringLiteral("Connected"));
}

void MeterEndToEndTest::readDownloadsTheStoredRecords() {
    SimulatedMeter meter(meterLink(), {QStringLiteral("--records"), QStringLiteral("7")});
    QVERIFY(meter.started);
    RealLinkPlatform platform(ports);
    Form1 form(platform);
    clickTab(form, 2);
    QTRY_VERIFY_WITH_TIMEOUT(isEnabled(form, "Button_read"), 5000);

    clickButton(form, "Button_read");
    QVERIFY(!isEnabled(form, "TabStrip1"));
    const GridControl &grid = control<GridControl>(form, "DataGrid");
    QTRY_COMPARE_WITH_TIMEOUT(grid.Rows(), 14, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(isEnabled(form, "TabStrip1"), 3000);
    QVERIFY(control<QProgressBar>(form, "Progress_read").isHidden());
    QVERIFY(meter.hearsPoll());
    QVERIFY(platform.messages.isEmpty());
    for (int number = 1; number <= 7; ++number) {
        const int nameRow = 2 * (number - 1);
        QCOMPARE(grid.TextMatrix(nameRow, 0), QStringLiteral("NO.%1").arg(number));
        // The simulator's record N holds a TIME reading of N minutes in its first block.
        QCOMPARE(grid.TextMatrix(nameRow, 1), QStringLiteral("TIME"));
        QCOMPARE(grid.TextMatrix(nameRow + 1, 1),
                 QStringLiteral("%1:00mins").arg(number, 2, 10, QLatin1Char('0')));
        QCOMPARE(grid.TextMatrix(nameRow + 1, 0), QString());
    }
}

void MeterEndToEndTest::silenceGivesUnconnectedAndTheMeterComesBack() {
    SimulatedMeter meter(meterLink());
    QVERIFY(meter.started);
    RealLinkPlatform platform(ports);
    Form1 form(platform);
    QTRY_VERIFY_WITH_TIMEOUT(isEnabled(form, "menuread"), 5000); // discovery ended, polling runs

    meter.signal(SIGUSR1); // stop answering
    QTRY_COMPARE_WITH_TIMEOUT(caption(form, "Lab_rtsta"), QStringLiteral("Unconnected"), 6000);
    // The meter stays found: polling goes on, on its port alone, with no new search.
    QVERIFY(meter.hearsPoll());
    QCOMPARE(caption(form, "LabComsta"), QStringLiteral("COM3 Open"));

    meter.signal(SIGUSR2); // answer again
    QTRY_COMPARE_WITH_TIMEOUT(caption(form, "Lab_rtsta"), QStringLiteral("Connected"), 4000);
    const QString shown = firstRow(form);
    QTRY_VERIFY_WITH_TIMEOUT(firstRow(form) != shown, 4000);
}

void MeterEndToEndTest::unpluggedMeterIsFoundAgainOnItsPort() {
    auto meter = std::make_unique<SimulatedMeter>(meterLink());
    QVERIFY(meter->started);
    RealLinkPlatform platform(ports);
    Form1 form(platform);
    QTRY_VERIFY_WITH_TIMEOUT(isEnabled(form, "menuread"), 5000); // discovery ended, polling runs

    meter.reset(); // the device and its link disappear
    QTRY_COMPARE_WITH_TIMEOUT(caption(form, "Lab_rtsta"), QStringLiteral("Unconnected"), 6000);
    QTRY_COMPARE_WITH_TIMEOUT(caption(form, "LabComsta"), QStringLiteral("COM3Unviable"), 3000);
    QVERIFY(!control<QLabel>(form, "LabComsta").toolTip().isEmpty());

    meter = std::make_unique<SimulatedMeter>(meterLink());
    QVERIFY(meter->started);
    QTRY_COMPARE_WITH_TIMEOUT(caption(form, "LabComsta"), QStringLiteral("COM3 Open"), 4000);
    QTRY_COMPARE_WITH_TIMEOUT(caption(form, "Lab_rtsta"), QStringLiteral("Connected"), 4000);
}

QTEST_MAIN(MeterEndToEndTest)
#include "tst_e2e_meter.moc"
