// The whole program against the simulated meter on real line timing: a 9600-baud UART that
// hands each byte over as it lands, and a USB serial adapter that hands the bytes over in one
// packet per 16 ms window. Each test runs on both lines.
#include "app/Form1.h"
#include "app/GridControl.h"
#include "link/Protocol.h"
#include "support/WindowControls.h"

#include "SimulatedMeter.h"

#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int MeterPort = 3;

// Both lines, as a data column of every test.
void addLines(const std::function<void(const char *line, const QStringList &options)> &addRows) {
    addRows("UART", {QStringLiteral("--pace")});
    addRows("USB", {QStringLiteral("--usb-latency"), QStringLiteral("16")});
}

QStringList answerWith(const char *selector, const QByteArray &bytes) {
    return {QStringLiteral("--answer-with=%1=%2")
                .arg(QLatin1String(selector), QString::fromLatin1(bytes.toHex()))};
}

bool isDownloadRequest(const QByteArray &request) {
    return requestType(request) == RequestType::RecordCount || requestType(request) == RequestType::Records;
}

// The window is the user's again: nothing frozen, polling on, no download left over.
void verifyWindowFree(const QObject &form, SimulatedMeter &meter) {
    for (const char *command :
         {"TabStrip1", "Button_read", "menuread", "Button_save", "menusave", "Button_clear", "menuclear",
          "Button_print", "menuprint", "Button_help", "menuhelp"})
        QVERIFY2(isEnabled(form, QLatin1String(command)), command);
    QVERIFY(control<QProgressBar>(form, "Progress_read").isHidden());
    const qsizetype heard = meter.requests().size();
    QVERIFY(meter.hearsPoll());
    QVERIFY(std::none_of(meter.requests().cbegin() + heard, meter.requests().cend(), isDownloadRequest));
}

// The grid rows of stored record n as the simulator's record rules make them (the meter's
// documentation, not its code): TIME of n minutes, then U, I and PF of phase (n-1) mod 3 + 1,
// the PF block empty when n is a multiple of 5.
QStringList expectedNameRow(int n) {
    const int phase = (n - 1) % 3 + 1;
    return {QStringLiteral("NO.%1").arg(n), QStringLiteral("TIME"), QStringLiteral("U%1").arg(phase),
            phase == 1 ? QStringLiteral("I") : QStringLiteral("I%1").arg(phase),
            n % 5 == 0 ? QString() : QStringLiteral("PF%1").arg(phase)};
}

QStringList expectedValueRow(int n) {
    const int index = n - 1;
    const QString time =
        n < 60 ? QString::asprintf("%02d:00mins", n) : QString::asprintf("%02d:%02dhmin", n / 60, n % 60);
    return {QString(), time, QString::asprintf("%d.%dV", 220 + index % 200 / 10, index % 10),
            QString::asprintf("1.%03dA", index % 1000),
            n % 5 == 0 ? QString() : QString::asprintf("0.%03d ", 800 + index % 200)};
}

const GridControl &grid(const QObject &form) {
    return control<GridControl>(form, "DataGrid");
}

QStringList gridRow(const QObject &form, int row) {
    QStringList cells;
    for (int col = 0; col < 5; ++col)
        cells << grid(form).TextMatrix(row, col);
    return cells;
}

// The record blocks a download of `total` records asks for: three records at a time, in order.
std::vector<std::pair<int, int>> blocksOf(int total) {
    std::vector<std::pair<int, int>> blocks;
    for (int first = 0; first < total; first += 3)
        blocks.emplace_back(first, std::min(3, total - first));
    return blocks;
}

std::vector<std::pair<int, int>> blocksAsked(const QList<QByteArray> &requests) {
    std::vector<std::pair<int, int>> blocks;
    for (const QByteArray &request : requests)
        if (requestType(request) == RequestType::Records)
            blocks.emplace_back(uint8_t(request[5]) * 256 + uint8_t(request[6]),
                                uint8_t(request[7]) * 256 + uint8_t(request[8]));
    return blocks;
}

} // namespace

class LineEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void connectsAndShowsReadings_data();
    void connectsAndShowsReadings();
    void downloads200Records_data();
    void downloads200Records();
    void wrongFrameToDownloadRequest_data();
    void wrongFrameToDownloadRequest();
    void unaskedCountInRealtimeView_data();
    void unaskedCountInRealtimeView();
    void readBeforeDiscoveryEnds_data();
    void readBeforeDiscoveryEnds();

private:
    QString meterLink() const { return links.filePath(QStringLiteral("meter")); }
    QTemporaryDir links;
    PortDevices ports;
};

void LineEndToEndTest::initTestCase() {
    QVERIFY(links.isValid());
    ports = portsForTest(MeterPort, meterLink(), links.filePath(QStringLiteral("none")));
}

void LineEndToEndTest::connectsAndShowsReadings_data() {
    QTest::addColumn<QStringList>("line");
    addLines([](const char *line, const QStringList &options) { QTest::newRow(line) << options; });
}

void LineEndToEndTest::connectsAndShowsReadings() {
    QFETCH(QStringList, line);
    SimulatedMeter meter(meterLink(), line);
    QVERIFY(meter.started);
    RealLinkPlatform platform(ports);
    Form1 form(platform);

    // Discovery's end turns the Read menu entry on; polls then open the meter's port only.
    QTRY_VERIFY_WITH_TIMEOUT(isEnabled(form, "menuread"), 5000);
    QCOMPARE(caption(form, "Lab_rtsta"), QStringLiteral("Connected"));
    QTRY_VERIFY_WITH_TIMEOUT(caption(form, "Lab_value0") != QStringLiteral("0.00mA"), 4000);
    QCOMPARE(caption(form, "LabComsta"), QStringLiteral("COM3 Open"));
    QCOMPARE(caption(form, "Lab_testpro0").trimmed(), QStringLiteral("P1:"));
    // Polling goes on: the next answer shows the next set of items.
    QTRY_COMPARE_WITH_TIMEOUT(caption(form, "Lab_testpro0").trimmed(), QStringLiteral("P2:"), 3000);
    QCOMPARE(caption(form, "Lab_rtsta"), QStringLiteral("Connected"));
}

void LineEndToEndTest::downloads200Records_data() {
    QTest::addColumn<QStringList>("line");
    QTest::addColumn<bool>("longCount");
    addLines([](const char *line, const QStringList &options) {
        QTest::addRow("%s, 7-byte count", line) << options << false;
        QTest::addRow("%s, 8-byte count", line) << options << true;
    });
}

void LineEndToEndTest::downloads200Records() {
    QFETCH(QStringList, line);
    QFETCH(bool, longCount);
    QStringList options = line + QStringList{QStringLiteral("--records=200")};
    if (longCount)
        options << QStringLiteral("--long-count");
    SimulatedMeter meter(meterLink(), options);
    QVERIFY(meter.started);
    RealLinkPlatform platform(ports);
    Form1 form(platform);
    clickTab(form, 2);
    QTRY_VERIFY_WITH_TIMEOUT(isEnabled(form, "Button_read"), 5000);

    clickButton(form, "Button_read");
    QTRY_VERIFY_WITH_TIMEOUT(!control<QProgressBar>(form, "Progress_read").isHidden(), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(isEnabled(form, "TabStrip1"), 20000);
    QCOMPARE(caption(form, "Lab_rtsta"), QStringLiteral("Connected"));
    // The count was taken as 200: every record up to the 200th was asked for, and no more.
    QCOMPARE(blocksAsked(meter.requests()), blocksOf(200));
    QCOMPARE(grid(form).Rows(), 400);
    for (int n = 1; n <= 200; ++n) {
        QCOMPARE(gridRow(form, 2 * (n - 1)), expectedNameRow(n));
        QCOMPARE(gridRow(form, 2 * (n - 1) + 1), expectedValueRow(n));
    }
    verifyWindowFree(form, meter);
    QVERIFY(platform.messages.isEmpty());
}

void LineEndToEndTest::wrongFrameToDownloadRequest_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("rowsKept");

    const QByteArray linkCheck = QByteArray::fromHex("B15A00060555AAA6");
    const QByteArray realtime =
        QByteArray::fromHex("B15A0024 06") + QByteArray(32, ' ') + QByteArray::fromHex("78");
    addLines([&](const char *line, const QStringList &options) {
        QTest::addRow("%s, link check to the count request", line)
            << options + QStringList{QStringLiteral("--records=7")} + answerWith("2:1", linkCheck) << 0;
        QTest::addRow("%s, realtime to the last one-record block", line)
            << options + QStringList{QStringLiteral("--records=7")} + answerWith("1:3", realtime) << 6;
    });
}

// A download request answered by a valid frame of another type: the time-out breaks the
// download off and the window is free again; the next Read brings every record.
void LineEndToEndTest::wrongFrameToDownloadRequest() {
    QFETCH(QStringList, options);
    QFETCH(int, rowsKept);
    SimulatedMeter meter(meterLink(), options);
    QVERIFY(meter.started);
    RealLinkPlatform platform(ports);
    Form1 form(platform);
    clickTab(form, 2);
    QTRY_VERIFY_WITH_TIMEOUT(isEnabled(form, "Button_read"), 5000);

    clickButton(form, "Button_read");
    QVERIFY(!isEnabled(form, "TabStrip1"));
    QTRY_COMPARE_WITH_TIMEOUT(caption(form, "Lab_rtsta"), QStringLiteral("Unconnected"), 5000);
    verifyWindowFree(form, meter);
    if (rowsKept > 0)
        QCOMPARE(grid(form).TextMatrix(2 * (rowsKept - 1), 0), QStringLiteral("NO.%1").arg(rowsKept));
    QTRY_COMPARE_WITH_TIMEOUT(caption(form, "Lab_rtsta"), QStringLiteral("Connected"), 3000);

    clickButton(form, "Button_read");
    QTRY_VERIFY_WITH_TIMEOUT(isEnabled(form, "TabStrip1"), 5000);
    QCOMPARE(grid(form).Rows(), 14);
    QCOMPARE(gridRow(form, 12), expectedNameRow(7));
    QCOMPARE(gridRow(form, 13), expectedValueRow(7));
    verifyWindowFree(form, meter);
    QVERIFY(platform.messages.isEmpty());
}

void LineEndToEndTest::unaskedCountInRealtimeView_data() {
    QTest::addColumn<QStringList>("options");
    // Count frames filled to a realtime answer's 38 bytes, given for the second realtime request.
    const QByteArray noRecords = QByteArray::fromHex("B15A000502005D") + QByteArray(31, '\0');
    const QByteArray fiveRecords = QByteArray::fromHex("B15A00060205005B") + QByteArray(30, '\0');
    addLines([&](const char *line, const QStringList &options) {
        QTest::addRow("%s, count of 0", line) << options + answerWith("6:2", noRecords);
        QTest::addRow("%s, count of 5", line) << options + answerWith("6:2", fiveRecords);
    });
}

void LineEndToEndTest::unaskedCountInRealtimeView() {
    QFETCH(QStringList, options);
    SimulatedMeter meter(meterLink(), options);
    QVERIFY(meter.started);
    RealLinkPlatform platform(ports);
    Form1 form(platform);
    QTRY_VERIFY_WITH_TIMEOUT(caption(form, "Lab_value0") != QStringLiteral("0.00mA"), 6000);
    QCOMPARE(caption(form, "Lab_testpro0").trimmed(), QStringLiteral("P1:"));

    // The second answer is the count frame; the third shows the third set of items.
    QTRY_COMPARE_WITH_TIMEOUT(caption(form, "Lab_testpro0").trimmed(), QStringLiteral("P3:"), 5000);
    // Taken for nothing: no message, no download, no records.
    QVERIFY(platform.messages.isEmpty());
    QCOMPARE(grid(form).Rows(), 2);
    QVERIFY(control<QProgressBar>(form, "Progress_read").isHidden());
    QVERIFY(isEnabled(form, "TabStrip1"));
    QVERIFY(meter.hearsPoll());
    QVERIFY(std::none_of(meter.requests().cbegin(), meter.requests().cend(), isDownloadRequest));
}

void LineEndToEndTest::readBeforeDiscoveryEnds_data() {
    QTest::addColumn<QStringList>("line");
    addLines([](const char *line, const QStringList &options) { QTest::newRow(line) << options; });
}

// Read in the Record view between the meter's link-check answer and the tick that ends
// discovery: the count request goes to the meter's port, not the next one, and the tick that
// ends discovery while the download runs leaves it alone.
void LineEndToEndTest::readBeforeDiscoveryEnds() {
    QFETCH(QStringList, line);
    SimulatedMeter meter(meterLink(), line + QStringList{QStringLiteral("--records=30")});
    QVERIFY(meter.started);
    RealLinkPlatform platform(ports);
    Form1 form(platform);
    // On screen first, so the tab can be clicked at once.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The meter answered discovery's link check; the tick that ends discovery turns Read on in
    // the menu and has not come yet.
    QTRY_COMPARE_WITH_TIMEOUT(caption(form, "Lab_rtsta"), QStringLiteral("Connected"), 5000);
    QVERIFY2(!isEnabled(form, "menuread"), "discovery ended before Read could be clicked");
    clickTab(form, 2);
    QVERIFY(isEnabled(form, "Button_read"));

    clickButton(form, "Button_read");
    const auto isCountRequest = [](const QByteArray &request) {
        return requestType(request) == RequestType::RecordCount;
    };
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(meter.requests().cbegin(), meter.requests().cend(), isCountRequest),
                             2000);
    QVERIFY(!isEnabled(form, "TabStrip1"));
    QTRY_VERIFY_WITH_TIMEOUT(isEnabled(form, "TabStrip1"), 5000);
    QCOMPARE(grid(form).Rows(), 60);
    QCOMPARE(gridRow(form, 58), expectedNameRow(30));
    QCOMPARE(gridRow(form, 59), expectedValueRow(30));
    QCOMPARE(caption(form, "Lab_rtsta"), QStringLiteral("Connected"));
    // From the count request to the last block the download had the link: no poll between.
    const QList<QByteArray> heard = meter.requests();
    QCOMPARE(blocksAsked(heard), blocksOf(30));
    const auto lastBlock = std::find_if(heard.crbegin(), heard.crend(), [](const QByteArray &request) {
        return requestType(request) == RequestType::Records;
    });
    QVERIFY(std::all_of(std::find_if(heard.cbegin(), heard.cend(), isCountRequest), lastBlock.base(),
                        isDownloadRequest));
    verifyWindowFree(form, meter);
    // Discovery ended meanwhile: polls open the meter's port alone.
    QCOMPARE(caption(form, "LabComsta"), QStringLiteral("COM3 Open"));
}

QTEST_MAIN(LineEndToEndTest)
#include "tst_e2e_line.moc"
