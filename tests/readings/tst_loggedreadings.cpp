// Reading logs read back: which rows are taken, which are left out and counted, which files are
// refused and why, the order of several files, and the names that stand for files.
#include "readings/LoggedReadings.h"
#include "readings/SurveyReport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// The exact header line, CRLF included, that every fixture below starts with; a file holding only
// a prefix of it without a line end is refused (see refusedFiles_data).
const QByteArray Header = "time,item,value,unit,base_value,base_unit\r\n";

// The offset written in the text decides the instant. For example, "02:59:58.500+02:00" is
// 00:59:58.5 UTC and "02:00:00.000+01:00" is 01:00:00 UTC, so they are 1.5 s apart.
qint64 msAt(const char *iso) {
    return QDateTime::fromString(QLatin1String(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// Aborts the whole test run with qFatal if the file cannot be opened or is written short, so no
// case runs on a partial fixture; returns the full path.
QString writeFile(const QTemporaryDir &folder, const QString &name, const QByteArray &bytes) {
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture");
    return path;
}

// The readings of one item as "value@seconds since the first answer", NaN as OL.
QString readingsOf(const LoggedReadings &log, const QString &name, const QString &unit) {
    for (const LoggedItem &item : log.items)
        if (item.name == name && item.unit == unit) {
            QStringList texts;
            // Values and times are paired by index, so timesMs must hold at least as many entries
            // as values.
            for (size_t index = 0; index < item.values.size(); ++index)
                texts << QStringLiteral("%1@%2")
                             .arg(std::isnan(item.values[index]) ? QStringLiteral("OL")
                                                                 : QString::number(item.values[index]))
                             .arg(double(item.timesMs[index] - log.firstMs()) / 1000);
            return texts.join(u' ');
        }
    return QStringLiteral("no item");
}

} // namespace

class LoggedReadingsTest : public QObject {
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void refusedFiles_data();
    void refusedFiles();
    void filesInTheOrderOfTheirRows();
    void offsetsAndMarks();
    void namesStandForFiles();
};

// Each row holds the rows written after Header, the item and unit looked up, its expected
// readings, the count of distinct answer times and the count of rows left out.
void LoggedReadingsTest::rows_data() {
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("readings");
    QTest::addColumn<int>("answers");
    QTest::addColumn<int>("leftOut");

    const QByteArray first = "2026-10-19T08:00:00.000+02:00,U1,230.1,V,230.1,V\r\n";
    // The U1 and I1 rows share 08:00:00 and make one answer; the row at 08:00:01.500 makes the
    // second, so there are 2 answers.
    QTest::newRow("plain rows, same time is one answer")
        << first + "2026-10-19T08:00:00.000+02:00,I1,1.5,A,1.5,A\r\n"
                   "2026-10-19T08:00:01.500+02:00,U1,231,V,231,V\r\n"
        << "U1"
        << "V"
        << "230.1@0 231@1.5" << 2 << 0;
    // The KV row's value " 0.231" shows as 231, so the base value in its base unit is what is
    // kept. The quoted "U1" still matches U1. The quoted value with a comma and a doubled quote is
    // no number, yet 232 is taken from its base value.
    QTest::newRow("quoted fields, a prefixed unit's base value")
        << first + "2026-10-19T08:00:01.500+02:00,U1,\" 0.231\",KV,231,V\r\n"
                   "2026-10-19T08:00:03.000+02:00,\"U1\",\"2,3\"\"\",V,232,V\r\n"
        << "U1"
        << "V"
        << "230.1@0 231@1.5 232@3" << 3 << 0;
    // 06:00:02Z is 08:00:02+02:00 and 07:00:04+01:00 is 08:00:04+02:00, so the readings fall at 2
    // s and 4 s.
    QTest::newRow("UTC, no fraction, another offset: one clock")
        << first + "2026-10-19T06:00:02Z,U1,231,V,231,V\r\n"
                   "2026-10-19T07:00:04.000+01:00,U1,232,V,232,V\r\n"
        << "U1"
        << "V"
        << "230.1@0 231@2 232@4" << 3 << 0;
    // Six rows are left out: the text, the row of four fields, the date with a space for T, "23x",
    // the row with no item, and the unclosed quote. The unclosed quote does not swallow the next
    // line, since 232@6 is still taken.
    QTest::newRow("unreadable rows are left out and counted")
        << first + "not a row\r\n"
                   "2026-10-19T08:00:01.500+02:00,U1,231,V\r\n"
                   "2026-10-19 08:00:03,U1,231,V,231,V\r\n"
                   "2026-10-19T08:00:03.000+02:00,U1,23x,V,23x,V\r\n"
                   "2026-10-19T08:00:04.500+02:00,,Maybe,,,\r\n"
                   "2026-10-19T08:00:04.500+02:00,U1,\"231,V,231,V\r\n"
                   "2026-10-19T08:00:06.000+02:00,U1,232,V,232,V\r\n"
        << "U1"
        << "V"
        << "230.1@0 232@6" << 2 << 6;
    // A last row cut short without a line end counts as one row left out; the file is not refused.
    QTest::newRow("a cut last row")
        << first + "2026-10-19T08:00:01.500+02:00,U1,231,V,231,V\r\n2026-10-19T08:00:03.000+02:00,U1,23"
        << "U1"
        << "V"
        << "230.1@0 231@1.5" << 2 << 1;
    // The U1 rows at 07:59:59 and 08:00:01.500 come after one at 08:00:03 and are the 2 left out.
    // The I1 row at exactly 08:00:03 is kept and joins that answer, so there are 3 answers: at 0,
    // 3 and 4.5 s.
    QTest::newRow("a clock set back: rows before the last taken are left out")
        << first + "2026-10-19T08:00:03.000+02:00,U1,231,V,231,V\r\n"
                   "2026-10-19T07:59:59.000+02:00,U1,1,V,1,V\r\n"
                   "2026-10-19T08:00:01.500+02:00,U1,2,V,2,V\r\n"
                   "2026-10-19T08:00:03.000+02:00,I1,1,A,1,A\r\n"
                   "2026-10-19T08:00:04.500+02:00,U1,232,V,232,V\r\n"
        << "U1"
        << "V"
        << "230.1@0 231@3 232@4.5" << 3 << 2;
    // The first row comes before I1 has any unit, so it shows under no unit, yet it sets the first
    // answer time: 0.0005 sits at 1.5 s. The later OL joins A as NaN, printed OL. All 4 rows count
    // as answers.
    QTest::newRow("an overload joins its item's last unit; before any number it has none")
        << QByteArray("2026-10-19T08:00:00.000+02:00,I1,OL.,OL.,,\r\n"
                      "2026-10-19T08:00:01.500+02:00,I1,0.5,mA,0.0005,A\r\n"
                      "2026-10-19T08:00:03.000+02:00,I1,OL.,OL.,,\r\n"
                      "2026-10-19T08:00:04.500+02:00,I1,2,A,2,A\r\n")
        << "I1"
        << "A"
        << "0.0005@1.5 OL@3 2@4.5" << 4 << 0;
    // Neither the TIME row nor the alarm row adds a number to U1/V, and neither is counted as left
    // out.
    QTest::newRow("time readings and alarm rows are no numbers of the item")
        << first + "2026-10-19T08:00:01.500+02:00,TIME,12:34,mins,,\r\n"
                   "2026-10-19T08:00:02.000+02:00,U1,206.5 V,alarm low,,\r\n"
        << "U1"
        << "V"
        << "230.1@0" << 2 << 0;
}

// After reading, the file's bytes are compared with what was written.
void LoggedReadingsTest::rows() {
    QFETCH(QByteArray, rows);
    QFETCH(QString, item);
    QFETCH(QString, unit);
    QTemporaryDir folder;
    const QString path = writeFile(folder, QStringLiteral("log.csv"), Header + rows);
    const LoggedReadings log = readReadingLogs({path});
    QTEST(readingsOf(log, item, unit), "readings");
    QTEST(int(log.answerTimesMs.size()), "answers");
    QTEST(int(log.rowsLeftOut), "leftOut");
    QVERIFY(log.refusedFiles.isEmpty());
    // Reading never writes.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), Header + rows);
}

void LoggedReadingsTest::refusedFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // The reason names the file by its file name, "log.csv", not by its full temporary path.
    QTest::newRow("empty") << QByteArray() << "log.csv: it is empty";
    // A header whose first column is "record" gets its own reason, apart from the general
    // wrong-header reason.
    QTest::newRow("the meter's records")
        << QByteArray("record,item,value,unit,base_value,base_unit\r\n1,U1,230,V,230,V\r\n")
        << "log.csv: it holds the meter's stored records, not logged readings";
    QTest::newRow("another table") << QByteArray("when,what\r\n")
                                   << "log.csv: it does not begin with the reading log's header "
                                      "(time,item,value,unit,base_value,base_unit)";
    // Only a prefix of the header with no line end is present, and it gets the same reason as an
    // unrelated header.
    QTest::newRow("a header without its line end is still no header of ours")
        << QByteArray("time,item,value")
        << "log.csv: it does not begin with the reading log's header "
           "(time,item,value,unit,base_value,base_unit)";
}

void LoggedReadingsTest::refusedFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString good = writeFile(folder, QStringLiteral("good.csv"),
                                   Header + "2026-10-19T08:00:00.000+02:00,U1,230.1,V,230.1,V\r\n");
    // A byte order mark before the header is no reason to refuse a log.
    const QString marked =
        writeFile(folder, QStringLiteral("marked.csv"),
                  "\xEF\xBB\xBF" + Header + "2026-10-19T08:00:01.500+02:00,U1,231,V,231,V\r\n");
    const LoggedReadings log =
        readReadingLogs({good, writeFile(folder, QStringLiteral("log.csv"), bytes), marked});
    QCOMPARE(log.refusedFiles, QStringList{reason});
    QCOMPARE(readingsOf(log, QStringLiteral("U1"), QStringLiteral("V")), QStringLiteral("230.1@0 231@1.5"));
}

void LoggedReadingsTest::filesInTheOrderOfTheirRows() {
    QTemporaryDir folder;
    // Named against their order: the reader goes by the first row's time, not the name.
    const QString later = writeFile(folder, QStringLiteral("a.csv"),
                                    Header + "2026-10-20T00:00:00.000+02:00,U1,231,V,231,V\r\n");
    const QString earlier = writeFile(folder, QStringLiteral("b.csv"),
                                      Header + "2026-10-19T23:59:58.500+02:00,U1,230,V,230,V\r\n");
    // The later file is passed first. 23:59:58.500 to 00:00:00 is 1.5 s, so 230 comes at 0 and 231
    // at 1.5 s, and with no rows left out the later file is not read as a clock set back.
    const LoggedReadings log = readReadingLogs({later, earlier});
    QCOMPARE(readingsOf(log, QStringLiteral("U1"), QStringLiteral("V")), QStringLiteral("230@0 231@1.5"));
    QCOMPARE(log.rowsLeftOut, 0);
}

void LoggedReadingsTest::offsetsAndMarks() {
    QTemporaryDir folder;
    // The first two rows are 1.5 s apart across the +02:00 to +01:00 change. The 232 row at
    // 02:00:09+01:00 is 01:00:09 UTC, 10.5 s after 00:59:58.5 UTC. The mark rows have empty items
    // and are not counted as left out.
    const QByteArray rows = "2026-10-25T02:59:58.500+02:00,U1,230,V,230,V\r\n"
                            "2026-10-25T02:00:00.000+01:00,U1,231,V,231,V\r\n"
                            "2026-10-25T02:00:02.500+01:00,,Unconnected,,,\r\n"
                            "2026-10-25T02:00:09.000+01:00,,Connected,,,\r\n"
                            "2026-10-25T02:00:09.000+01:00,U1,232,V,232,V\r\n"
                            "2026-10-25T02:00:10.000+01:00,,120 answers dropped,,,\r\n"
                            "2026-10-25T02:00:11.000+01:00,U1,206.5 V,alarm low,,\r\n"
                            "2026-10-25T02:00:12.000+01:00,I1,OL.,alarm high,,\r\n"
                            "2026-10-25T02:00:13.000+01:00,U1,230 V,alarm cleared,,\r\n";
    const LoggedReadings log = readReadingLogs({writeFile(folder, QStringLiteral("log.csv"), Header + rows)});
    QCOMPARE(log.rowsLeftOut, 0);
    // The end of summer time is no clock set back: the rows' offsets tell the times apart.
    QCOMPARE(readingsOf(log, QStringLiteral("U1"), QStringLiteral("V")),
             QStringLiteral("230@0 231@1.5 232@10.5"));
    // One offset is recorded per stretch: +02:00 before the change and +01:00 after it.
    // offsetSecondsAt gives the one in force at a given instant.
    QCOMPARE(log.offsets.size(), size_t(2));
    QCOMPARE(offsetSecondsAt(log.offsets, msAt("2026-10-25T02:59:58.500+02:00")), 7200);
    QCOMPARE(offsetSecondsAt(log.offsets, msAt("2026-10-25T02:30:00.000+01:00")), 3600);
    // Both the Unconnected mark and the "answers dropped" mark become losses of the link; the
    // Connected mark adds no entry.
    QCOMPARE(log.linkLostMs, (std::vector<qint64>{msAt("2026-10-25T02:00:02.500+01:00"),
                                                  msAt("2026-10-25T02:00:10.000+01:00")}));
    // The three alarm rows become events in file order. Their kind is read from the unit column,
    // and the value keeps the raw text, "OL." included.
    QCOMPARE(log.alarmEvents.size(), size_t(3));
    QCOMPARE(int(log.alarmEvents[0].kind), int(LoggedAlarmEvent::Kind::Low));
    QCOMPARE(log.alarmEvents[1].value, QStringLiteral("OL."));
    QCOMPARE(int(log.alarmEvents[2].kind), int(LoggedAlarmEvent::Kind::Cleared));
    // Two spells result: U1's low alarm ends at its cleared row at 02:00:13, and the second, never
    // cleared, has no end even though the end time passed in lies 10 s after the last row.
    const std::vector<SurveyAlarm> spells = loggedAlarmSpells(log, log.lastMs() + 10000);
    QCOMPARE(spells.size(), size_t(2));
    QCOMPARE(spells[0].item, QStringLiteral("U1"));
    QCOMPARE(spells[0].toMs, std::optional<qint64>(msAt("2026-10-25T02:00:13.000+01:00")));
    QVERIFY(!spells[1].toMs);
}

// The folder holds four files and a directory named inner.csv.
void LoggedReadingsTest::namesStandForFiles() {
    QTemporaryDir folder;
    for (const char *name : {"readings-2026-10-19.csv", "readings-2026-10-20.csv", "other.csv", "notes.txt"})
        writeFile(folder, QLatin1String(name), Header);
    QDir(folder.path()).mkdir(QStringLiteral("inner.csv"));
    const auto named = [&](const QStringList &names, QStringList &missing) {
        QStringList files;
        for (const QString &file : logFilesNamed(names, missing))
            files << QFileInfo(file).fileName();
        return files;
    };
    QStringList missing;
    // A folder name yields its .csv files sorted by name; notes.txt and the inner.csv directory
    // are left out.
    QCOMPARE(named({folder.path()}, missing),
             (QStringList{"other.csv", "readings-2026-10-19.csv", "readings-2026-10-20.csv"}));
    // The %Y-%m-%d pattern matches both dated files but not other.csv.
    QCOMPARE(named({folder.filePath(QStringLiteral("readings-%Y-%m-%d.csv"))}, missing),
             (QStringList{"readings-2026-10-19.csv", "readings-2026-10-20.csv"}));
    // A wildcard and a plain name can be mixed. A name given outright is taken even without .csv,
    // and results follow the order of the names given.
    QCOMPARE(
        named({folder.filePath(QStringLiteral("*-19.csv")), folder.filePath(QStringLiteral("notes.txt"))},
              missing),
        (QStringList{"readings-2026-10-19.csv", "notes.txt"}));
    QVERIFY(missing.isEmpty());
    // Both names match nothing, so the result is empty and each name adds one entry to missing.
    QCOMPARE(named({folder.filePath(QStringLiteral("gone.csv")), folder.filePath(QStringLiteral("x-%H.csv"))},
                   missing),
             QStringList());
    QCOMPARE(missing.size(), 2);
}

QTEST_GUILESS_MAIN(LoggedReadingsTest)
#include "tst_loggedreadings.moc"
