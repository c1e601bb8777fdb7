// What powerclamp-cli writes: the JSON and text lines of answers and of the link, the downloaded
// records in each format (the text and the workbook as the window saves them, byte for byte),
// and the log's file names.
#include "app/Form1.h"
#include "cli/AnswerLines.h"
#include "cli/DownloadOutput.h"
#include "cli/LogPattern.h"
#include "link/Protocol.h"
#include "measure/ItemNames.h"
#include "measure/UnitFacts.h"
#include "output/FileWrites.h"
#include "readings/AlarmMonitor.h"
#include "support/FailingDisk.h"
#include "support/FakePlatform.h"
#include "support/MeterTexts.h"
#include "support/ScriptedDialog.h"
#include "support/WindowControls.h"
#include "support/WindowMeter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Checks the bytes powerclamp-cli writes against fixed expectations. These cover answer and link
// lines in JSON and text, alarm lines, downloaded records as CSV, record text and workbook, and
// log file names expanded from a pattern. The download tests decode the same stored bytes the
// simulated window reads from its meter, so the command-line output can be compared with what the
// window saves through its own menu. Each data-driven slot pairs a _data function that builds the
// rows with a body that fetches and compares them. All slots write into one QTemporaryDir, each
// under its own file names.
Q_DECLARE_METATYPE(std::vector<Reading>)

namespace {

// A fixed answer time one hour east of UTC, with milliseconds, so every expected stamp ends in
// .250+01:00 and no test depends on the clock or the local zone.
const QDateTime answerTime(QDate(2026, 12, 10), QTime(14, 3, 7, 250), Qt::OffsetFromUTC, 3600);

// Stored records as the meter sends them: four 8-byte blocks each (item, unit, six value bytes).
const QByteArray FourRecords = QByteArray::fromHex(
    // U1 " 230.1" V, I1 "  1.20" A, P1 " 0.250" KW, PF1 " 0.98 " (one space as unit)
    "04 03 20 32 33 30 2E 31  31 01 20 20 31 2E 32 30  0B 08 20 30 2E 32 35 30  17 13 20 30 2E 39 38 20"
    // the dot rule: U2 "123.45" shows "123 45"; an empty block; an overload; a time 01:00 hmin
    "05 03 31 32 33 2E 34 35  20 20 20 20 20 20 20 20  04 12 20 20 20 20 20 20  2E 10 00 00 0E 10 00 00"
    // all four blocks empty
    "20 20 20 20 20 20 20 20  20 20 20 20 20 20 20 20  20 20 20 20 20 20 20 20  20 20 20 20 20 20 20 20"
    // codes outside the tables, a value with a comma, and a long value row
    "3C 03 20 20 20 31 2E 30  0E 19 31 2C 32 33 34 35  13 0C 31 32 33 34 35 36  01 00 2D 30 2E 30 30 35");

// Records 0..count-1 of FourRecords, decoded the way the engine decodes them.
std::vector<ReadingBlocks> storedRecords(int count) {
    // The decoding tables are built once per call and handed to decodeBlocks for every record.
    const ItemNameTable names = itemNameTable();
    const UnitNameTable units = unitNameTable();
    // A local, non-const copy is needed because data() on it gives a writable pointer for the
    // uint8_t* cast; left() keeps only the first count records.
    QByteArray bytes = FourRecords.left(RecordSize * count);
    std::vector<ReadingBlocks> records;
    for (int index = 0; index < count; ++index)
        records.push_back(
            decodeBlocks(reinterpret_cast<uint8_t *>(bytes.data()) + RecordSize * index, names, units));
    return records;
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    // A file that cannot be opened reads as the marker text "(missing)" rather than as empty
    // bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QByteArray unzipped(const QString &workbook, const QString &member) {
    QProcess unzip;
    // unzip -p writes a single archive member to standard output; if the member or the archive is
    // missing, the output is empty.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), workbook, member});
    unzip.waitForFinished();
    return unzip.readAllStandardOutput();
}

} // namespace

class CliOutputsTest : public QObject {
    Q_OBJECT
private slots:
    void jsonLines_data();
    void jsonLines();
    void jsonLineBytes();
    void textLines();
    void alarmLines_data();
    void alarmLines();
    void downloadAsTheWindowSavesIt_data();
    void downloadAsTheWindowSavesIt();
    void downloadCsv();
    void downloadFailureLeavesNoFile();
    void downloadToStandardOutput();
    void logFileNames_data();
    void logFileNames();

private:
    // Lives as long as the test object, so every slot shares the folder and picks its own file
    // names inside it.
    QTemporaryDir files;
};

// Each row pairs meter readings with the array expected under "readings". base_value and base_unit
// hold the value scaled to the unit without its prefix, or null where there is no such number.
void CliOutputsTest::jsonLines_data() {
    QTest::addColumn<std::vector<Reading>>("readings");
    QTest::addColumn<QJsonArray>("expected");

    // Builds one expected element; the unit goes through fromUtf8 so that a non-ASCII unit such as
    // kΩ compares equal after the line is parsed.
    const auto reading = [](const char *item, const QJsonValue &value, const char *unit,
                            const QJsonValue &base, const QJsonValue &baseUnit) {
        return QJsonObject{{"item", item},
                           {"value", value},
                           {"unit", QString::fromUtf8(unit)},
                           {"base_value", base},
                           {"base_unit", baseUnit}};
    };
    QTest::newRow("none") << std::vector<Reading>{} << QJsonArray{};
    // Padding is trimmed from the value. KW scales by 1000 (1.200 gives 1200 W) and mA by 1/1000
    // (0.05 gives 0.00005 A).
    QTest::newRow("padded value, prefixed unit")
        << meterReadings({{"U1", " 230.1", "V"}, {"P1", " 1.200", "KW"}, {"I1", " 0.05", "mA"}})
        << QJsonArray{reading("U1", "230.1", "V", 230.1, "V"), reading("P1", "1.200", "KW", 1200, "W"),
                      reading("I1", "0.05", "mA", 0.00005, "A")};
    // A blank value prints as an empty string. A time, or a value with a space inside such as "123
    // 45", gets null base members instead of a number.
    QTest::newRow("overload, time, not a number")
        << meterReadings({{"U1", "      ", "OL."}, {"TIME", "12:34", "mins"}, {"U2", "123 45", "V"}})
        << QJsonArray{reading("U1", "", "OL.", QJsonValue::Null, QJsonValue::Null),
                      reading("TIME", "12:34", "mins", QJsonValue::Null, QJsonValue::Null),
                      reading("U2", "123 45", "V", QJsonValue::Null, QJsonValue::Null)};
    // A one-blank unit stays a blank in unit but gives an empty base_unit. The second value holds
    // a quote and a backslash that must survive escaping, is not a number, and so has null base
    // members.
    QTest::newRow("a unit of one blank, a negative number, signs to escape")
        << meterReadings({{"PF1", "-0.98", " "}, {"?60", "1\"2\\", "k\u03A9"}})
        << QJsonArray{reading("PF1", "-0.98", " ", -0.98, ""),
                      reading("?60", "1\"2\\", "k\u03A9", QJsonValue::Null, QJsonValue::Null)};
}

void CliOutputsTest::jsonLines() {
    QFETCH(std::vector<Reading>, readings);
    QFETCH(QJsonArray, expected);
    // The line must hold exactly one newline, at its end.
    const QByteArray line = readingsJsonLine(answerTime, readings);
    QVERIFY(line.endsWith('\n'));
    QCOMPARE(line.count('\n'), 1);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString() + ": " + line));
    // The time is ISO 8601 with milliseconds and keeps the answer's own offset instead of
    // converting to UTC.
    QCOMPARE(document.object().value("time").toString(), QStringLiteral("2026-12-10T14:03:07.250+01:00"));
    QCOMPARE(document.object().value("readings").toArray(), expected);
    // Only time and readings may appear; any extra member fails this size check.
    QCOMPARE(document.object().size(), 2);
}

// The base value is the log's exact decimal text, not a number rounded through a double.
void CliOutputsTest::jsonLineBytes() {
    // Raw bytes fix the member order and the ", " and ": " separators, which a parsed comparison
    // would ignore. For example, 0.0001 KWh must print as 0.1 Wh and 123456 KVA as 123456000 VA.
    QCOMPARE(
        readingsJsonLine(answerTime, meterReadings({{"W", "0.0001", "KWh"}, {"S", "123456", "KVA"}})),
        QByteArray("{\"time\": \"2026-12-10T14:03:07.250+01:00\", \"readings\": ["
                   "{\"item\": \"W\", \"value\": \"0.0001\", \"unit\": \"KWh\", \"base_value\": 0.1, "
                   "\"base_unit\": \"Wh\"}, "
                   "{\"item\": \"S\", \"value\": \"123456\", \"unit\": \"KVA\", \"base_value\": 123456000, "
                   "\"base_unit\": \"VA\"}]}\n"));
    QCOMPARE(linkJsonLine(answerTime, false),
             QByteArray("{\"time\": \"2026-12-10T14:03:07.250+01:00\", \"link\": \"lost\"}\n"));
    // The same instant moved to UTC-05:00 prints as 08:03:07.250-05:00, so the line keeps whatever
    // offset the time carries.
    QCOMPARE(linkJsonLine(answerTime.toOffsetFromUtc(-5 * 3600), true),
             QByteArray("{\"time\": \"2026-12-10T08:03:07.250-05:00\", \"link\": \"connected\"}\n"));
}

void CliOutputsTest::textLines() {
    // Items follow the time, each two spaces apart as "item: value" plus unit. Padding is trimmed,
    // the one-blank unit leaves a trailing space, and the blank overloaded value shows only "OL.".
    QCOMPARE(readingsTextLine(
                 answerTime,
                 meterReadings({{"U1", " 230.1", "V"}, {"PF1", "0.98", " "}, {"U2", "      ", "OL."}})),
             QByteArray("2026-12-10T14:03:07.250+01:00  U1: 230.1V  PF1: 0.98   U2: OL.\n"));
    // With no readings only the time and the newline remain.
    QCOMPARE(readingsTextLine(answerTime, {}), QByteArray("2026-12-10T14:03:07.250+01:00\n"));
    QCOMPARE(linkTextLine(answerTime, false), QByteArray("2026-12-10T14:03:07.250+01:00  Unconnected\n"));
    QCOMPARE(linkTextLine(answerTime, true), QByteArray("2026-12-10T14:03:07.250+01:00  Connected\n"));
}

// An alarm raised or cleared as watch prints it and as log says it: the JSON object's members,
// and the text line in the words of the log's alarm rows.
void CliOutputsTest::alarmLines_data() {
    // raised chooses between an alarm and its clearing; high chooses "above" over "below" in the
    // text and "high" over "low" in the JSON.
    QTest::addColumn<bool>("raised");
    QTest::addColumn<bool>("high");
    QTest::addColumn<QString>("item");
    QTest::addColumn<double>("limit");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QJsonObject>("expected"); // without the time and the text
    QTest::addColumn<QString>("text");

    // A numeric value becomes a JSON number (206.5), and an integral limit prints without decimals
    // (207).
    QTest::newRow("raised below")
        << true << false << "U1" << 207.0 << "206.5"
        << "V"
        << QJsonObject{{"alarm", "low"}, {"item", "U1"}, {"limit", 207}, {"value", 206.5}, {"unit", "V"}}
        << "alarm low: U1 below 207 V since 14:02:58, now 206.5 V";
    // "OL." is not a number, so the JSON value is null, and the text shows it without the unit.
    QTest::newRow("raised above by an overload") << true << true << "I1" << 16.5 << "OL."
                                                 << "A"
                                                 << QJsonObject{{"alarm", "high"},
                                                                {"item", "I1"},
                                                                {"limit", 16.5},
                                                                {"value", QJsonValue::Null},
                                                                {"unit", "A"}}
                                                 << "alarm high: I1 above 16.5 A since 14:02:58, now OL.";
    // A cleared alarm keeps its direction word ("below") in the text, and an empty unit leaves no
    // space after the limit or the value.
    QTest::newRow("cleared, no unit")
        << false << false << "PF1" << 0.85 << "0.9"
        << ""
        << QJsonObject{{"alarm", "cleared"}, {"item", "PF1"}, {"limit", 0.85}, {"value", 0.9}, {"unit", ""}}
        << "alarm cleared: PF1 below 0.85 since 14:02:58, now 0.9";
}

void CliOutputsTest::alarmLines() {
    QFETCH(bool, raised);
    QFETCH(bool, high);
    QFETCH(QString, item);
    QFETCH(double, limit);
    QFETCH(QString, value);
    QFETCH(QString, unit);
    QFETCH(QJsonObject, expected);
    QFETCH(QString, text);

    // The alarm's own times are local, as its text shows them.
    const QDateTime since(QDate(2026, 12, 10), QTime(14, 2, 58));
    // The alarm's own data starts at since, while answerTime is what stamps the printed line.
    const AlarmEvent event{raised, {item, high, limit, value, unit, since, 0}, answerTime, 9000};
    // The text line is the answer time, two spaces, the alarm text and a newline, the same shape
    // as answer and link lines.
    QCOMPARE(alarmTextLine(event), ("2026-12-10T14:03:07.250+01:00  " + text + "\n").toUtf8());
    const QByteArray line = alarmJsonLine(event);
    QVERIFY(line.endsWith('\n'));
    QCOMPARE(line.count('\n'), 1);
    QJsonParseError error{};
    QJsonObject object = QJsonDocument::fromJson(line, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString() + ": " + line));
    // take() removes time and text, so the remaining members can be compared with expected as a
    // whole.
    QCOMPARE(object.take("time").toString(), QStringLiteral("2026-12-10T14:03:07.250+01:00"));
    // The JSON text is the text line after its label. For example, "alarm low: U1 below …" becomes
    // "U1 below …", everything after the first colon and its space.
    QCOMPARE(object.take("text").toString(), text.mid(text.indexOf(u':') + 2));
    QCOMPARE(object, expected);
}

// With 0 records nothing is read, so the window saves its freshly built grid; 4 uses every record
// in FourRecords.
void CliOutputsTest::downloadAsTheWindowSavesIt_data() {
    QTest::addColumn<int>("records");
    QTest::newRow("no record: the fresh grid") << 0;
    QTest::newRow("one record") << 1;
    QTest::newRow("two blocks of answers") << 4;
}

void CliOutputsTest::downloadAsTheWindowSavesIt() {
    QFETCH(int, records);
    // The window after Read downloaded the same records from the meter.
    FakePlatform platform;
    Form1 form(platform);
    WindowMeter meter(platform, form);
    QVERIFY(meter.findMeter());
    clickTab(form, 2);
    // The fake meter holds exactly the bytes the command-line side decodes, so both sides start
    // from the same records.
    meter.storedRecords = FourRecords.left(RecordSize * records);
    if (records > 0)
        QVERIFY(meter.read(records));
    const QString windowText = files.filePath(QStringLiteral("window.txt"));
    const QString windowWorkbook = files.filePath(QStringLiteral("window.xls"));
    // The dialog answers in script order, so the first menusave saves window.txt and the second
    // window.xls, each with the number given to its confirm.
    platform.dialog->script = {DialogAnswer::confirm(windowText, 1),
                               DialogAnswer::confirm(windowWorkbook, 2)};
    chooseMenu(form, QStringLiteral("menusave"));
    chooseMenu(form, QStringLiteral("menusave"));
    // An empty message list means neither save showed a message box.
    QCOMPARE(platform.messages.size(), size_t(0));

    const QString cliText = files.filePath(QStringLiteral("cli.txt"));
    const QString cliWorkbook = files.filePath(QStringLiteral("cli.xlsx"));
    // writeDownload returns an empty string on success and failure text otherwise; stdout is only
    // the stream for the standard-output format.
    QCOMPARE(writeDownload(cliText, DownloadFormat::RecordText, storedRecords(records), stdout), QString());
    QCOMPARE(writeDownload(cliWorkbook, DownloadFormat::Workbook, storedRecords(records), stdout), QString());

    QCOMPARE(readAll(cliText), readAll(windowText));
    // The workbooks are compared member by member after unzipping, not as whole archives, so zip
    // headers do not count; only these three XML parts are checked.
    for (const char *member : {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"}) {
        const QByteArray window = unzipped(windowWorkbook, QLatin1String(member));
        // An empty member on the window's side would let the comparison pass on nothing, so that
        // case fails here first.
        QVERIFY2(!window.isEmpty(), member);
        QCOMPARE(unzipped(cliWorkbook, QLatin1String(member)), window);
    }
}

void CliOutputsTest::downloadCsv() {
    // With no records only the header row remains, and every row ends in CRLF.
    QCOMPARE(downloadBytes(DownloadFormat::Csv, {}),
             QByteArray("record,item,value,unit,base_value,base_unit\r\n"));
    const QByteArray csv = downloadBytes(DownloadFormat::Csv, storedRecords(4));
    // Records are numbered from 1. Record 3, all blank, gives no row, and empty blocks give none
    // either. A value with a comma and the one-blank unit are quoted.
    QCOMPARE(csv, QByteArray("record,item,value,unit,base_value,base_unit\r\n"
                             "1,U1,230.1,V,230.1,V\r\n"
                             "1,I1,1.20,A,1.20,A\r\n"
                             "1,P1,0.250,KW,250,W\r\n"
                             "1,PF1,0.98,\" \",0.98,\r\n"
                             "2,U2,123 45,V,,\r\n"
                             "2,U1,,OL.,,\r\n"
                             "2,TIME,01:00,hmin,,\r\n"
                             "4,?60,1.0,V,1.0,V\r\n"
                             "4,P,\"1,2345\",?25,,\r\n"
                             "4,S1,123456,KVA,123456000,VA\r\n"
                             "4,I2,-0.005,mA,-0.000005,A\r\n"));
    // CSV sent to standard output must be byte for byte the CSV file format.
    QCOMPARE(downloadBytes(DownloadFormat::CsvOnStandardOutput, storedRecords(1)),
             downloadBytes(DownloadFormat::Csv, storedRecords(1)));
}

// A failed download file leaves nothing new and an earlier file as it was.
void CliOutputsTest::downloadFailureLeavesNoFile() {
    const QString missingFolder = files.filePath(QStringLiteral("missing/records.csv"));
    // A path whose folder does not exist must fail, and the file must not appear.
    QVERIFY(!writeDownload(missingFolder, DownloadFormat::Csv, storedRecords(4), stdout).isEmpty());
    QVERIFY(!QFile::exists(missingFolder));

    // Each of the three formats, chosen by extension through downloadFormatFor, is checked against
    // an existing 100-byte file; the dereference below needs each extension to map to a format.
    for (const QString name : {"earlier.csv", "earlier.txt", "earlier.xlsx"}) {
        const QString path = files.filePath(name);
        const QByteArray earlier(100, 'e');
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
        }
        const DownloadFormat format = *downloadFormatFor(path);
        QString failure;
        {
            // Room for the earlier file, not for the new one.
            FileSizeLimit limit(200);
            // FileSizeLimit applies only while it exists, so the block's end lifts it before the
            // retry below.
            failure = writeDownload(path, format, storedRecords(4), stdout);
        }
        QVERIFY2(!failure.isEmpty(), qPrintable(name));
        // The earlier content must survive byte for byte.
        QCOMPARE(readAll(path), earlier);
        // No file named name.*, hidden ones included, may be left beside the target, so no partial
        // file stays behind.
        QCOMPARE(QDir(files.path()).entryList({name + QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
                 QStringList());
        // Without the limit the same write succeeds and replaces the earlier content.
        QCOMPARE(writeDownload(path, format, storedRecords(4), stdout), QString());
        QVERIFY(readAll(path) != earlier);
    }
}

void CliOutputsTest::downloadToStandardOutput() {
    QFile target(files.filePath(QStringLiteral("stdout.csv")));
    QVERIFY(target.open(QIODevice::WriteOnly));
    // A duplicated descriptor wrapped in a FILE stream lets writeDownload write into the file as
    // if to standard output; fclose then closes only the duplicate.
    std::FILE *stream = fdopen(dup(target.handle()), "w");
    QVERIFY(stream);
    QCOMPARE(
        writeDownload(QStringLiteral("-"), DownloadFormat::CsvOnStandardOutput, storedRecords(2), stream),
        QString());
    // fclose flushes the stream before the file is read back.
    std::fclose(stream);
    QCOMPARE(readAll(target.fileName()), downloadBytes(DownloadFormat::Csv, storedRecords(2)));

    // Every write to /dev/full fails for lack of space, so a full standard output must be reported
    // as a failure; systems without that device skip this half.
    std::FILE *full = std::fopen("/dev/full", "w");
    if (!full)
        QSKIP("no /dev/full");
    QVERIFY(!writeDownload(QStringLiteral("-"), DownloadFormat::CsvOnStandardOutput, storedRecords(4), full)
                 .isEmpty());
    std::fclose(full);
}

// Patterns use %Y, %m, %d and %H for the time's fields and %% for a literal percent sign.
void CliOutputsTest::logFileNames_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("name");

    const QDateTime morning(QDate(2026, 3, 7), QTime(9, 5), Qt::OffsetFromUTC, 3600);
    QTest::newRow("plain name") << "readings.csv" << morning << "readings.csv";
    QTest::newRow("a file a day") << "readings-%Y-%m-%d.csv" << morning << "readings-2026-03-07.csv";
    QTest::newRow("a file an hour, in folders")
        << "/var/lib/powerclamp/%Y/%m/%d-%H.csv" << morning << "/var/lib/powerclamp/2026/03/07-09.csv";
    QTest::newRow("percent signs") << "100%%-%H%%.csv" << morning << "100%-09%.csv";
    // 00:30 at UTC+01:00 is still 31 December in UTC, so the expected 2027-01-01-00 shows the name
    // uses the time's own offset.
    QTest::newRow("the time's own date, not UTC's")
        << "%Y-%m-%d-%H.csv" << QDateTime(QDate(2027, 1, 1), QTime(0, 30), Qt::OffsetFromUTC, 3600)
        << "2027-01-01-00.csv";
}

void CliOutputsTest::logFileNames() {
    QFETCH(QString, pattern);
    QFETCH(QDateTime, time);
    QFETCH(QString, name);
    // An empty error means the pattern is accepted before it is expanded.
    QCOMPARE(logPatternError(pattern), QString());
    QCOMPARE(expandLogPattern(pattern, time), name);
}

QTEST_MAIN(CliOutputsTest)
#include "tst_cli_outputs.moc"
