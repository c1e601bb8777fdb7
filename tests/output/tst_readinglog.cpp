// The reading log through the window: Operate, Start Log / Stop Log, the rows each realtime
// answer, each lost link and each alarm add, appending to a file that exists, and writes that fail.
#include "app/Form1.h"
#include "app/Preferences.h"
#include "support/FailingDisk.h"
#include "support/FakePlatform.h"
#include "support/ScriptedDialog.h"
#include "support/WindowControls.h"
#include "support/WindowMeter.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray Header("time,item,value,unit,base_value,base_unit\r\n");
// U1 230.1 V, I1 1.20 A, P1 0.276 KW (a trailing blank), PF1 0.98 (no unit).
const QByteArray PowerPayload("04 03 20 32 33 30 2E 31  31 01 20 20 31 2E 32 30"
                              "0B 08 30 2E 32 37 36 20  17 13 20 30 2E 39 38 20");
const QByteArray PowerRows("U1,\" 230.1\",V,230.1,V\r\n"
                           "I1,\"  1.20\",A,1.20,A\r\n"
                           "P1,\"0.276 \",KW,276,W\r\n"
                           "PF1,0.98,\" \",0.98,\r\n");

// The platform's wall clock starts at 09:00 on 10 December 2026, an hour east of UTC.
constexpr const char *Start = "2026-12-10T09:00:00.000+01:00";

// The time-out of a request the meter leaves unanswered.
constexpr int64_t TimeOutMs = 2500;

// The status-bar panel that tells of the running log.
QLabel &logPanel(const QObject &window) {
    return control<QLabel>(window, QStringLiteral("StatusBar1Log"));
}

void startOrStopLog(const QObject &window) {
    chooseMenu(window, QStringLiteral("menulog"));
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each row with the time in front, as the log writes it.
QByteArray timed(const QByteArray &time, const QByteArray &rows) {
    QByteArray result;
    for (const QByteArray &row : rows.split('\n'))
        if (!row.isEmpty())
            result += time + ',' + row + '\n';
    return result;
}

QByteArray timed(const QByteArray &rows) {
    return timed(Start, rows);
}

} // namespace

class TestReadingLog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void nothingChangesWithoutALog();
    void startLogsEachAnswerAndStopEnds();
    void appendKeepsWhatTheFileHolds_data();
    void appendKeepsWhatTheFileHolds();
    void emptiedFileGetsTheHeaderAgain();
    void lostAndRegainedLink();
    void alarmsAddRows();
    void failingWriteStopsTheLogOnly_data();
    void failingWriteStopsTheLogOnly();
    void fileThatCannotBeStarted_data();
    void fileThatCannotBeStarted();

private:
    QTemporaryDir home;
    std::unique_ptr<QTemporaryDir> files;
    QString logPath() const { return files->filePath(QStringLiteral("log.csv")); }
};

void TestReadingLog::initTestCase() {
    QVERIFY(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
}

void TestReadingLog::init() {
    files = std::make_unique<QTemporaryDir>();
}

void TestReadingLog::nothingChangesWithoutALog() {
    FakePlatform platform;
    Form1 form(platform);
    WindowMeter meter(platform, form);
    QCOMPARE(caption(form, "menulog"), QStringLiteral("Start Log"));
    QCOMPARE(caption(form, "menutrend"), QStringLiteral("Trend"));
    QVERIFY(logPanel(form).isHidden());
    QVERIFY(meter.findMeter());
    QVERIFY(meter.answerNextPoll(PowerPayload));
    meter.fault = ScriptedMeter::Fault::Silent;
    QVERIFY(meter.runUntil([&] { return caption(form, "Lab_rtsta") == "Unconnected"; }, 5000));
    QVERIFY(logPanel(form).isHidden());
    QCOMPARE(platform.messages.size(), size_t(0));
    QCOMPARE(platform.dialog->shown.size(), size_t(0));
}

void TestReadingLog::startLogsEachAnswerAndStopEnds() {
    FakePlatform platform;
    Form1 form(platform);
    WindowMeter meter(platform, form);
    platform.dialog->FilterIndex = 2; // the last save was a text
    platform.dialog->script = {DialogAnswer::confirm(logPath(), 1)};

    startOrStopLog(form);

    const DialogShown &shown = platform.dialog->shown.at(0);
    QCOMPARE(shown.Filter, QStringLiteral("csv格式 (*.csv)|*.csv|"));
    QCOMPARE(shown.DefaultExt, QStringLiteral(".csv"));
    QCOMPARE(shown.InitDir, home.filePath(QStringLiteral("Quorilex")));
    QVERIFY(shown.FileName.startsWith(QLatin1String("Quorilex")));
    QVERIFY(!shown.OverwritePrompt);           // the file is appended to, not replaced
    QCOMPARE(platform.dialog->FilterIndex, 2); // the next save still offers text first
    QVERIFY(platform.dialog->OverwritePrompt);
    QCOMPARE(caption(form, "menulog"), QStringLiteral("Stop Log"));
    QCOMPARE(readAll(logPath()), Header);

    // Finding the meter adds no row; each realtime answer adds its readings.
    QVERIFY(meter.findMeter());
    QVERIFY(meter.answerNextPoll(PowerPayload, 0));
    QVERIFY(meter.answerNextPoll(PowerPayload, 1500));

    const QByteArray written = readAll(logPath());
    QCOMPARE(written, Header + timed(PowerRows) + timed("2026-12-10T09:00:01.500+01:00", PowerRows));
    QVERIFY(!logPanel(form).isHidden());
    QCOMPARE(logPanel(form).text(), QStringLiteral("Log: log.csv, 8 rows"));
    QCOMPARE(logPanel(form).toolTip(), logPath());

    startOrStopLog(form);
    QVERIFY(meter.answerNextPoll(PowerPayload));

    QCOMPARE(caption(form, "menulog"), QStringLiteral("Start Log"));
    QVERIFY(logPanel(form).isHidden());
    QCOMPARE(readAll(logPath()), written);
    QCOMPARE(platform.dialog->shown.size(), size_t(1));
}

void TestReadingLog::appendKeepsWhatTheFileHolds_data() {
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<QByteArray>("expectedStart");
    QTest::newRow("an earlier log") << QByteArray(Header + "T,U1,\" 230 1\",V,,\r\n")
                                    << QByteArray(Header + "T,U1,\" 230 1\",V,,\r\n");
    // One line end ends the cut row; the answers after the first get none of their own.
    QTest::newRow("a row cut short by a crash")
        << QByteArray(Header + "T,U1,\" 23") << QByteArray(Header + "T,U1,\" 23\r\n");
    QTest::newRow("an empty file gets the header") << QByteArray() << Header;
}

void TestReadingLog::appendKeepsWhatTheFileHolds() {
    QFETCH(QByteArray, existing);
    QFETCH(QByteArray, expectedStart);
    {
        QFile file(logPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(existing);
    }
    FakePlatform platform;
    Form1 form(platform);
    WindowMeter meter(platform, form);
    QVERIFY(meter.findMeter());
    platform.dialog->script = {DialogAnswer::confirm(logPath(), 1)};

    startOrStopLog(form);
    for (int answer = 0; answer < 3; ++answer)
        QVERIFY(meter.answerNextPoll(PowerPayload, 0));

    QCOMPARE(readAll(logPath()), expectedStart + timed(PowerRows) + timed(PowerRows) + timed(PowerRows));
    QCOMPARE(logPanel(form).text(), QStringLiteral("Log: log.csv, 12 rows"));
}

// Emptied under the log (logrotate's copytruncate): the next rows follow a header again.
void TestReadingLog::emptiedFileGetsTheHeaderAgain() {
    FakePlatform platform;
    Form1 form(platform);
    WindowMeter meter(platform, form);
    QVERIFY(meter.findMeter());
    platform.dialog->script = {DialogAnswer::confirm(logPath(), 1)};
    startOrStopLog(form);
    QVERIFY(meter.answerNextPoll(PowerPayload, 0));
    QVERIFY(QFile::resize(logPath(), 0));
    QVERIFY(meter.answerNextPoll(PowerPayload, 0));

    QCOMPARE(readAll(logPath()), Header + timed(PowerRows));
    QCOMPARE(caption(form, "menulog"), QStringLiteral("Stop Log"));
}

void TestReadingLog::lostAndRegainedLink() {
    FakePlatform platform;
    Form1 form(platform);
    WindowMeter meter(platform, form);
    // The meter's port has no device yet.
    platform.serial->openOutcome[1] = CommInvalidPort;
    platform.dialog->script = {DialogAnswer::confirm(logPath(), 1)};
    startOrStopLog(form);

    // Nothing answers within the time-out: the link was never up, so no row.
    platform.clock.advance(TimeOutMs + 100);
    QCOMPARE(readAll(logPath()), Header);
    // The meter is plugged in and answers discovery's link check: from here on the link can be lost.
    platform.serial->openOutcome[1] = CommNoError;
    QVERIFY(meter.findMeter());
    QVERIFY(meter.answerNextPoll(PowerPayload, 0));
    // Silent from the next request on: its time-out comes at 2.5 s on the wall clock.
    meter.fault = ScriptedMeter::Fault::Silent;
    QVERIFY(meter.advanceToNextRequest());
    platform.wallClockStep = 2500 - (platform.clock.now() + TimeOutMs);
    platform.clock.advance(TimeOutMs);
    QCOMPARE(caption(form, "Lab_rtsta"), QStringLiteral("Unconnected"));
    // The next request's time-out, at 5 s: still lost, no second row.
    QVERIFY(meter.advanceToNextRequest());
    platform.wallClockStep = 5000 - (platform.clock.now() + TimeOutMs);
    platform.clock.advance(TimeOutMs);
    meter.fault = ScriptedMeter::Fault::None;
    QVERIFY(meter.answerNextPoll(PowerPayload, 6000));
    QVERIFY(meter.answerNextPoll(PowerPayload, 7500));

    QCOMPARE(readAll(logPath()), Header + timed(PowerRows) +
                                     "2026-12-10T09:00:02.500+01:00,,Unconnected,,,\r\n" +
                                     "2026-12-10T09:00:06.000+01:00,,Connected,,,\r\n" +
                                     timed("2026-12-10T09:00:06.000+01:00", PowerRows) +
                                     timed("2026-12-10T09:00:07.500+01:00", PowerRows));
}

void TestReadingLog::alarmsAddRows() {
    FakePlatform platform;
    // The limit was set in an earlier run: the window watches it from the start.
    AlarmLimit limit;
    limit.item = QStringLiteral("U1");
    limit.upper = 230;
    limit.holdMs = 0;
    Preferences(platform.settings.create()).setAlarmLimits({limit});
    Form1 form(platform);
    WindowMeter meter(platform, form);
    QVERIFY(meter.findMeter());
    platform.dialog->script = {DialogAnswer::confirm(logPath(), 1)};
    startOrStopLog(form);

    QVERIFY(meter.answerNextPoll(PowerPayload, 0)); // U1 230.1 V
    QVERIFY(meter.answerNextPoll("04 03 20 32 32 37 2E 30  20 20 20 20 20 20 20 20"
                                 "20 20 20 20 20 20 20 20  20 20 20 20 20 20 20 20",
                                 1500)); // U1 227.0 V, inside by over 1 %

    const QByteArray later("2026-12-10T09:00:01.500+01:00");
    QCOMPARE(readAll(logPath()), Header + timed(PowerRows) + timed("U1,230.1 V,alarm high,,\r\n") +
                                     timed(later, "U1,\" 227.0\",V,227.0,V\r\n") +
                                     timed(later, "U1,227.0 V,alarm cleared,,\r\n"));
    QCOMPARE(logPanel(form).text(), QStringLiteral("Log: log.csv, 7 rows"));
}

void TestReadingLog::failingWriteStopsTheLogOnly_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("file removed") << "removed";
    QTest::newRow("disk refuses the write") << "size limit";
}

void TestReadingLog::failingWriteStopsTheLogOnly() {
    QFETCH(QString, fault);
    FakePlatform platform;
    Form1 form(platform);
    WindowMeter meter(platform, form);
    QVERIFY(meter.findMeter());
    platform.dialog->script = {DialogAnswer::confirm(logPath(), 1)};
    startOrStopLog(form);
    QVERIFY(meter.answerNextPoll(PowerPayload));
    const QByteArray before = readAll(logPath());
    std::unique_ptr<FileSizeLimit> limit;
    if (fault == QLatin1String("removed"))
        QVERIFY(QFile::remove(logPath()));
    else
        limit = std::make_unique<FileSizeLimit>(readAll(logPath()).size() + 10);

    QVERIFY(meter.answerNextPoll("2D 07 20 20 31 2E 35 20  20 20 20 20 20 20 20 20"
                                 "20 20 20 20 20 20 20 20  20 20 20 20 20 20 20 20"));
    limit.reset();

    QCOMPARE(caption(form, "Lab_value0"), QStringLiteral("  1.5 W")); // the panel goes on
    QCOMPARE(caption(form, "menulog"), QStringLiteral("Start Log"));
    QVERIFY(logPanel(form).isHidden());
    QCOMPARE(platform.messages.size(), size_t(0)); // not inside the receive handler
    QVERIFY(meter.advanceToNextRequest(2000));     // polling goes on
    QTRY_COMPARE(platform.messages.size(), size_t(1));
    const MessageBoxRequest &message = platform.messages[0];
    QCOMPARE(message.title, QStringLiteral("Log Error!"));
    const QString expected =
        QStringLiteral("The log stopped after 4 rows: %1 cannot be written.\r\n%2")
            .arg(logPath(), fault == QLatin1String("removed") ? QStringLiteral("No such file or directory")
                                                              : QStringLiteral("File too large"));
    QCOMPARE(message.text, expected);
    // Later answers write nothing and say nothing more.
    QVERIFY(meter.answerNextPoll(PowerPayload));
    QTest::qWait(10);
    QCOMPARE(platform.messages.size(), size_t(1));
    // Not a byte of the failed answer's rows stays: a cut row would read as another value.
    if (fault == QLatin1String("removed"))
        QVERIFY(!QFile::exists(logPath()));
    else
        QCOMPARE(readAll(logPath()), before);
}

void TestReadingLog::fileThatCannotBeStarted_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<int>("sizeLimit"); // bytes a file may grow to; 0: no limit
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder missing") << "missing/log.csv" << false << QByteArray() << 0
                                    << "No such file or directory";
    QTest::newRow("header refused: the new file goes")
        << "log.csv" << false << QByteArray() << 10 << "File too large";
    QTest::newRow("header refused: the empty file stays empty")
        << "log.csv" << true << QByteArray() << 10 << "File too large";
    const QString notALog = QStringLiteral("It is not a reading log: a log is only added to a file whose "
                                           "first line is the log's header. The file was left as it was.");
    QTest::newRow("another CSV") << "log.csv" << true << QByteArray("name,amps\r\nfeeder,12.5\r\n") << 0
                                 << notALog;
    QTest::newRow("a text") << "notes.txt" << true << QByteArray("Feeder 3 checked.\n") << 0 << notALog;
    QTest::newRow("a log's header in another order")
        << "log.csv" << true << QByteArray("item,time,value,unit,base_value,base_unit\r\n") << 0 << notALog;
    QTest::newRow("a file shorter than the header")
        << "log.csv" << true << QByteArray("time") << 0 << notALog;
}

void TestReadingLog::fileThatCannotBeStarted() {
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QFETCH(QByteArray, existing);
    QFETCH(int, sizeLimit);
    QFETCH(QString, reason);
    const QString path = files->filePath(name);
    if (exists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(existing);
    }
    FakePlatform platform;
    Form1 form(platform);
    platform.dialog->script = {DialogAnswer::confirm(path, 1)};

    {
        std::unique_ptr<FileSizeLimit> limit;
        if (sizeLimit > 0)
            limit = std::make_unique<FileSizeLimit>(sizeLimit);
        startOrStopLog(form);
    }

    QCOMPARE(platform.messages.size(), size_t(1));
    QCOMPARE(platform.messages[0].title, QStringLiteral("Saving Error!"));
    QCOMPARE(platform.messages[0].text, QStringLiteral("Cannot save %1\r\n%2").arg(path, reason));
    QCOMPARE(caption(form, "menulog"), QStringLiteral("Start Log"));
    QVERIFY(logPanel(form).isHidden());
    QCOMPARE(QFile::exists(path), exists);
    if (exists)
        QCOMPARE(readAll(path), existing);
}

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    TestReadingLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_readinglog.moc"
