// Ports this user may not open: the advice for them, the facts it rests on, and the one notice
// the engine gives when a whole round of discovery found no meter and was refused somewhere.
#include "EngineFixture.h"

#include "link/PortAccess.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Sixteen ports at one 600 ms tick each make 9600 ms; the notice is expected on the tick after
// this span, never within it.
constexpr int RoundMs = 16 * 600;

} // namespace

// Runs without a GUI and drives the engine through EngineFixture's virtual clock and scripted
// serial port, except deviceFacts, which works on a real file.
class PortAccessTest : public QObject {
    Q_OBJECT
private slots:
    void advice_data();
    void advice();
    void deviceFacts();
    void refusedPortShowsUnviableWithItsReason();
    void noticeAfterARound_data();
    void noticeAfterARound();
};

// The advice depends on three facts: the device's group, whether that group may open it, and
// whether the user is already listed in it. A root group or an unknown (empty) group gets the
// owner-only advice even when the group may open.
void PortAccessTest::advice_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("groupMayOpen");
    QTest::addColumn<bool>("userListed");
    QTest::addColumn<QString>("advice");

    // Both %1 placeholders take the same group name from a single arg call.
    const QString join = QStringLiteral("The device belongs to the group %1: add your user to it "
                                        "(sudo usermod -aG %1 $USER), then log out and in again.");
    const QString ownerOnly = QStringLiteral("Only its owner may open it; ask the administrator for access.");
    QTest::newRow("dialout") << "dialout" << true << false << join.arg("dialout");
    QTest::newRow("uucp") << "uucp" << true << false << join.arg("uucp");
    // The user is already listed but the session predates it, so only logging in again is advised.
    QTest::newRow("added, not logged in again")
        << "dialout" << true << true
        << "You were added to the group dialout after you logged in: log out and in again.";
    QTest::newRow("group may not open") << "dialout" << false << false << ownerOnly;
    QTest::newRow("root's group") << "root" << true << false << ownerOnly;
    QTest::newRow("group unknown") << "" << true << false << ownerOnly;
}

void PortAccessTest::advice() {
    QFETCH(QString, group);
    QFETCH(bool, groupMayOpen);
    QFETCH(bool, userListed);
    QFETCH(QString, advice);
    // The three facts are passed brace-initialised in the order group, groupMayOpen, userListed.
    QCOMPARE(permissionAdvice({group, groupMayOpen, userListed}), advice);
}

void PortAccessTest::deviceFacts() {
#ifndef Q_OS_UNIX
    QSKIP("device files carry no group here");
#else
    // An ordinary file named like a serial device, whose group is whatever the system gives new
    // files here.
    QTemporaryDir folder;
    const QString device = folder.filePath(QStringLiteral("ttyUSB0"));
    QFile file(device);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    struct stat status {};
    QCOMPARE(stat(device.toLocal8Bit().constData(), &status), 0);
    const QString fileGroup = QString::fromLocal8Bit(getgrgid(status.st_gid)->gr_name);

    // Mode 0660 gives the group read and write (rw-); mode 0640 below leaves it read only (r--),
    // and the group may then no longer open it.
    chmod(device.toLocal8Bit().constData(), 0660);
    DeviceAccess access = deviceAccess(device);
    QCOMPARE(access.group, fileGroup);
    QVERIFY(access.groupMayOpen);
    QVERIFY(!refusedForPermission(device));

    chmod(device.toLocal8Bit().constData(), 0640);
    QVERIFY(!deviceAccess(device).groupMayOpen);

    // The superuser opens anything; everyone else is refused a file without rights.
    chmod(device.toLocal8Bit().constData(), 0000);
    QCOMPARE(refusedForPermission(device), geteuid() != 0);

    // A missing device is not a refusal.
    QVERIFY(!refusedForPermission(folder.filePath(QStringLiteral("ttyUSB9"))));
    // The group of a path that does not exist comes back empty.
    QCOMPARE(deviceAccess(folder.filePath(QStringLiteral("ttyUSB9"))).group, QString());
#endif
}

void PortAccessTest::refusedPortShowsUnviableWithItsReason() {
    EngineFixture fixture(1);
    // Only port 4 is refused; opening it must emit Unviable, record the serial error text as the
    // reason and leave the port closed.
    fixture.serial.openOutcome[4] = CommAccessDenied;
    fixture.engine.ComOpen(4);
    QCOMPARE(fixture.takeEvents(), QStringList({"port COM4Unviable"}));
    QCOMPARE(fixture.portReason, fixture.serial.errorText());
    QVERIFY(!fixture.serial.PortOpen());
}

void PortAccessTest::noticeAfterARound_data() {
    QTest::addColumn<QList<int>>("refused");
    QTest::addColumn<QList<int>>("busy");
    QTest::addColumn<int>("meterPort"); // 0: no meter anywhere
    QTest::addColumn<QString>("notice");

    const QString noMeter = QStringLiteral("No meter answered on COM1 to COM16, and this user may not open "
                                           "some of them. ");
    // In the notice, refused ports are listed by port number, not by the order given: {16, 2}
    // reads COM2 then COM16. Busy ports never appear, and busy ports alone give no notice.
    QTest::newRow("one refused port")
        << QList<int>{3} << QList<int>{} << 0 << noMeter + "COM3: fake error 8006";
    QTest::newRow("two refused ports")
        << QList<int>{16, 2} << QList<int>{} << 0 << noMeter + "COM2: fake error 8006 COM16: fake error 8006";
    QTest::newRow("refused and busy ports")
        << QList<int>{5} << QList<int>{6} << 0 << noMeter + "COM5: fake error 8006";
    QTest::newRow("busy ports only") << QList<int>{} << QList<int>{3, 4} << 0 << QString();
    QTest::newRow("nothing refused") << QList<int>{} << QList<int>{} << 0 << QString();
    QTest::newRow("meter found after a refused port") << QList<int>{3} << QList<int>{} << 5 << QString();
    // The meter's answer to the last probe of the round comes before the tick that would tell.
    QTest::newRow("meter on port 16") << QList<int>{3} << QList<int>{} << 16 << QString();
}

void PortAccessTest::noticeAfterARound() {
    QFETCH(QList<int>, refused);
    QFETCH(QList<int>, busy);
    QFETCH(int, meterPort);
    QFETCH(QString, notice);
    // With meterPort 0 the fixture is built on port 1 and its open outcomes are cleared, so no
    // round finds a meter; refused and busy outcomes are then laid over that.
    EngineFixture fixture(meterPort == 0 ? 1 : meterPort);
    if (meterPort == 0)
        fixture.serial.openOutcome.clear();
    for (int port : refused)
        fixture.serial.openOutcome[port] = CommAccessDenied;
    for (int port : busy)
        fixture.serial.openOutcome[port] = CommPortAlreadyOpen;
    // Only events that begin with "refused " count as the notice.
    const auto told = [&fixture] {
        return fixture.events.filter(QRegularExpression(QStringLiteral("^refused ")));
    };

    // Nothing is told before the round is over.
    fixture.platform.clock.advance(RoundMs);
    QVERIFY(told().isEmpty());

    // This one tick past the round is when the notice must appear, if it is due at all.
    fixture.platform.clock.advance(600);
    if (notice.isEmpty()) {
        QVERIFY(told().isEmpty());
        return;
    }
    QCOMPARE(told(), QStringList{QStringLiteral("refused ") + notice});
    // The search goes on: the tick that told probed port 1 again.
    QCOMPARE(fixture.engine.phase(), LinkPhase::Discovering);
    QVERIFY(fixture.engine.Timer_findcom->Enabled());
    QCOMPARE(int(fixture.engine.port()), 2);

    // Once per run: later rounds are not told again.
    fixture.platform.clock.advance(3 * RoundMs);
    QCOMPARE(told().size(), 1);
}

QTEST_GUILESS_MAIN(PortAccessTest)
#include "tst_link_portaccess.moc"
