// The metrics text: a family per quantity in base units, every family with HELP and TYPE, the
// meter label, counters and the link, readings only for items shown in the last minute and not
// overloaded, label escaping; the same families in OpenMetrics, and which one a scraper gets.
#include "publish/MeterMetrics.h"
#include "publish/Quantities.h"
#include "support/MeterTexts.h"

#include "Version.h"

#include <QTest>

namespace {

const QDateTime AnswerTime(QDate(2026, 12, 10), QTime(14, 3, 7, 250), Qt::OffsetFromUTC, 3600);
const qint64 AnswerMsecs = AnswerTime.toMSecsSinceEpoch();

QStringList readingLines(const QByteArray &text) {
    QStringList lines;
    for (const QString &line : QString::fromUtf8(text).split(u'\n'))
        if (line.startsWith(QLatin1String("powerclamp_reading{")))
            lines << line;
    return lines;
}

} // namespace

class TestPublishMetrics : public QObject {
    Q_OBJECT
private slots:
    void wholeTextAfterAFewEvents();
    void beforeAnyAnswer();
    void readingsOfTheLastMinute_data();
    void readingsOfTheLastMinute();
    void labelsEscaped();
    void openMetricsText();
    void formatAsked_data();
    void formatAsked();
    void energyInJoules_data();
    void energyInJoules();
};

void TestPublishMetrics::wholeTextAfterAFewEvents() {
    MeterMetrics metrics(QStringLiteral("bench"));
    metrics.takeLink(true);
    metrics.takeAnswer(AnswerTime.addMSecs(-1500), publishedReadings(meterReadings({{"U1", " 229.0", "V"}})));
    metrics.takeTimeout();
    metrics.takeAnswer(AnswerTime, publishedReadings(meterReadings({{"U1", " 230.1", "V"},
                                                                    {"I1", "   512", "mA"},
                                                                    {"PF1", "0.98", " "},
                                                                    {"W", " 0.125", "KWh"},
                                                                    {"TIME", "12:34", "mins"}})));
    const QByteArray expected =
        "# HELP powerclamp_voltage_volts Voltage of each item the meter showed in the last minute.\n"
        "# TYPE powerclamp_voltage_volts gauge\n"
        "powerclamp_voltage_volts{meter=\"bench\",item=\"U1\"} 230.1\n"
        "# HELP powerclamp_current_amperes Current of each item the meter showed in the last minute.\n"
        "# TYPE powerclamp_current_amperes gauge\n"
        "powerclamp_current_amperes{meter=\"bench\",item=\"I1\"} 0.512\n"
        "# HELP powerclamp_power_factor_ratio Power factor of each item the meter showed in the last "
        "minute.\n"
        "# TYPE powerclamp_power_factor_ratio gauge\n"
        "powerclamp_power_factor_ratio{meter=\"bench\",item=\"PF1\"} 0.98\n"
        "# HELP powerclamp_energy_joules_total Energy the meter counted for each item it showed in the last "
        "minute.\n"
        "# TYPE powerclamp_energy_joules_total counter\n"
        "powerclamp_energy_joules_total{meter=\"bench\",item=\"W\"} 450000\n"
        "# HELP powerclamp_reading Deprecated, goes in the next release: use the family of the item's "
        "quantity, such as powerclamp_voltage_volts. Latest value of each item the meter showed in the last "
        "minute, in its base unit.\n"
        "# TYPE powerclamp_reading gauge\n"
        "powerclamp_reading{meter=\"bench\",item=\"U1\",unit=\"V\"} 230.1\n"
        "powerclamp_reading{meter=\"bench\",item=\"I1\",unit=\"A\"} 0.512\n"
        "powerclamp_reading{meter=\"bench\",item=\"PF1\",unit=\"\"} 0.98\n"
        "powerclamp_reading{meter=\"bench\",item=\"W\",unit=\"Wh\"} 125\n"
        "# HELP powerclamp_meter_info The meter's logger and its version.\n"
        "# TYPE powerclamp_meter_info gauge\n"
        "powerclamp_meter_info{meter=\"bench\",version=\"" POWERCLAMP_VERSION "\"} 1\n"
        "# HELP powerclamp_link_up 1 while the meter answers, 0 otherwise.\n"
        "# TYPE powerclamp_link_up gauge\n"
        "powerclamp_link_up{meter=\"bench\"} 1\n"
        "# HELP powerclamp_answers_total Realtime answers received since start.\n"
        "# TYPE powerclamp_answers_total counter\n"
        "powerclamp_answers_total{meter=\"bench\"} 2\n"
        "# HELP powerclamp_timeouts_total Requests the meter did not answer in time, since start.\n"
        "# TYPE powerclamp_timeouts_total counter\n"
        "powerclamp_timeouts_total{meter=\"bench\"} 1\n"
        "# HELP powerclamp_last_answer_timestamp_seconds Unix time of the latest answer.\n"
        "# TYPE powerclamp_last_answer_timestamp_seconds gauge\n"
        "powerclamp_last_answer_timestamp_seconds{meter=\"bench\"} 1796907787.250\n";
    QCOMPARE(metrics.render(AnswerMsecs + 1000), expected);

    metrics.takeLink(false);
    QVERIFY(metrics.render(AnswerMsecs + 1000).contains("powerclamp_link_up{meter=\"bench\"} 0\n"));
}

void TestPublishMetrics::beforeAnyAnswer() {
    const QString text = QString::fromUtf8(MeterMetrics(QStringLiteral("m")).render(AnswerMsecs));
    for (const char *family : {"powerclamp_reading", "powerclamp_link_up", "powerclamp_answers_total",
                               "powerclamp_timeouts_total", "powerclamp_last_answer_timestamp_seconds"}) {
        QVERIFY2(text.contains(QStringLiteral("# HELP %1 ").arg(QLatin1String(family))), family);
        QVERIFY2(text.contains(QStringLiteral("# TYPE %1 ").arg(QLatin1String(family))), family);
    }
    QVERIFY(text.contains(QLatin1String("powerclamp_link_up{meter=\"m\"} 0\n")));
    QVERIFY(text.contains(QLatin1String("powerclamp_answers_total{meter=\"m\"} 0\n")));
    // No answer, no time of one: absent rather than a made-up 0 (1970).
    QVERIFY(!text.contains(QLatin1String("powerclamp_last_answer_timestamp_seconds{")));
    QVERIFY(readingLines(text.toUtf8()).isEmpty());
}

void TestPublishMetrics::readingsOfTheLastMinute_data() {
    QTest::addColumn<qint64>("scrapeAfterMs"); // after the second answer
    QTest::addColumn<QStringList>("lines");
    const QString u1 = QStringLiteral("powerclamp_reading{meter=\"m\",item=\"U1\",unit=\"V\"} 231.0");
    const QString p1 = QStringLiteral("powerclamp_reading{meter=\"m\",item=\"P1\",unit=\"W\"} 450");
    // P1 was shown 40 s before the second answer, which shows U1 and an overloaded I1.
    QTest::newRow("right after") << qint64(0) << QStringList{u1, p1};
    QTest::newRow("P1 at exactly a minute") << qint64(20000) << QStringList{u1, p1};
    QTest::newRow("P1 past a minute") << qint64(20001) << QStringList{u1};
    QTest::newRow("everything past a minute") << qint64(60001) << QStringList{};
}

void TestPublishMetrics::readingsOfTheLastMinute() {
    QFETCH(qint64, scrapeAfterMs);
    QFETCH(QStringList, lines);
    MeterMetrics metrics(QStringLiteral("m"));
    metrics.takeAnswer(AnswerTime.addSecs(-40),
                       publishedReadings(meterReadings(
                           {{"U1", " 230.0", "V"}, {"P1", " 0.450", "KW"}, {"I1", " 1.000", "A"}})));
    metrics.takeAnswer(AnswerTime,
                       publishedReadings(meterReadings({{"U1", " 231.0", "V"}, {"I1", " 999.9", "OL."}})));
    QCOMPARE(readingLines(metrics.render(AnswerMsecs + scrapeAfterMs)), lines);
}

void TestPublishMetrics::labelsEscaped() {
    MeterMetrics metrics(QStringLiteral("m"));
    // No item of the meter needs escaping: one from a table of another meter's names.
    Reading reading = meterReading({"U1", "1", "\u00B0"});
    reading.item = QStringLiteral("a\"b\\c\nd");
    metrics.takeAnswer(AnswerTime, publishedReadings({reading}));
    QCOMPARE(readingLines(metrics.render(AnswerMsecs)),
             QStringList{QStringLiteral(
                 "powerclamp_reading{meter=\"m\",item=\"a\\\"b\\\\c\\nd\",unit=\"\u00B0\"} 1")});
}

// The same families as OpenMetrics: a family named without its type's suffix, units, an info
// and the closing EOF.
void TestPublishMetrics::openMetricsText() {
    MeterMetrics metrics(QStringLiteral("m"));
    metrics.takeLink(true);
    metrics.takeAnswer(AnswerTime,
                       publishedReadings(meterReadings({{"W1", "  2.00", "KWh"}, {"F_U1", " 50.01", "Hz"}})));
    const QByteArray expected =
        "# HELP powerclamp_energy_joules Energy the meter counted for each item it showed in the last "
        "minute.\n"
        "# TYPE powerclamp_energy_joules counter\n"
        "# UNIT powerclamp_energy_joules joules\n"
        "powerclamp_energy_joules_total{meter=\"m\",item=\"W1\"} 7200000\n"
        "# HELP powerclamp_frequency_hertz Frequency of each item the meter showed in the last minute.\n"
        "# TYPE powerclamp_frequency_hertz gauge\n"
        "# UNIT powerclamp_frequency_hertz hertz\n"
        "powerclamp_frequency_hertz{meter=\"m\",item=\"F_U1\"} 50.01\n"
        "# HELP powerclamp_reading Deprecated, goes in the next release: use the family of the item's "
        "quantity, such as powerclamp_voltage_volts. Latest value of each item the meter showed in the last "
        "minute, in its base unit.\n"
        "# TYPE powerclamp_reading gauge\n"
        "powerclamp_reading{meter=\"m\",item=\"W1\",unit=\"Wh\"} 2000\n"
        "powerclamp_reading{meter=\"m\",item=\"F_U1\",unit=\"Hz\"} 50.01\n"
        "# HELP powerclamp_meter The meter's logger and its version.\n"
        "# TYPE powerclamp_meter info\n"
        "powerclamp_meter_info{meter=\"m\",version=\"" POWERCLAMP_VERSION "\"} 1\n"
        "# HELP powerclamp_link_up 1 while the meter answers, 0 otherwise.\n"
        "# TYPE powerclamp_link_up gauge\n"
        "powerclamp_link_up{meter=\"m\"} 1\n"
        "# HELP powerclamp_answers Realtime answers received since start.\n"
        "# TYPE powerclamp_answers counter\n"
        "powerclamp_answers_total{meter=\"m\"} 1\n"
        "# HELP powerclamp_timeouts Requests the meter did not answer in time, since start.\n"
        "# TYPE powerclamp_timeouts counter\n"
        "powerclamp_timeouts_total{meter=\"m\"} 0\n"
        "# HELP powerclamp_last_answer_timestamp_seconds Unix time of the latest answer.\n"
        "# TYPE powerclamp_last_answer_timestamp_seconds gauge\n"
        "# UNIT powerclamp_last_answer_timestamp_seconds seconds\n"
        "powerclamp_last_answer_timestamp_seconds{meter=\"m\"} 1796907787.250\n"
        "# EOF\n";
    QCOMPARE(metrics.render(AnswerMsecs, ExpositionFormat::OpenMetrics), expected);
}

void TestPublishMetrics::formatAsked_data() {
    QTest::addColumn<QByteArray>("accept");
    QTest::addColumn<bool>("openMetrics");
    QTest::newRow("no header") << QByteArray() << false;
    QTest::newRow("anything") << QByteArray("*/*") << false;
    QTest::newRow("text") << QByteArray("text/plain;version=0.0.4") << false;
    QTest::newRow("Prometheus 2.42")
        << QByteArray("application/openmetrics-text;version=1.0.0,application/openmetrics-text;version=0.0.1;"
                      "q=0.75,text/plain;version=0.0.4;q=0.5,*/*;q=0.1")
        << true;
    QTest::newRow("capitals and blanks") << QByteArray("Application/OpenMetrics-Text; version=1.0.0") << true;
    QTest::newRow("refused") << QByteArray("application/openmetrics-text;q=0, text/plain") << false;
    QTest::newRow("text preferred") << QByteArray("application/openmetrics-text;q=0.3, text/plain;q=0.8")
                                    << false;
}

void TestPublishMetrics::formatAsked() {
    QFETCH(QByteArray, accept);
    QFETCH(bool, openMetrics);
    QCOMPARE(::formatAsked(accept) == ExpositionFormat::OpenMetrics, openMetrics);
}

void TestPublishMetrics::energyInJoules_data() {
    QTest::addColumn<QString>("wattHours");
    QTest::addColumn<QString>("joules"); // watt-hours × 3600, worked out by hand
    QTest::newRow("whole") << "125"
                           << "450000";
    QTest::newRow("fraction") << "0.5"
                              << "1800";
    QTest::newRow("fraction left") << "0.0001"
                                   << "0.36";
    QTest::newRow("zero") << "0"
                          << "0";
    QTest::newRow("negative") << "-2.25"
                              << "-8100";
    QTest::newRow("negative zero") << "-0.000"
                                   << "0";
    QTest::newRow("large") << "999999000"
                           << "3599996400000";
}

void TestPublishMetrics::energyInJoules() {
    QFETCH(QString, wattHours);
    QFETCH(QString, joules);
    const Quantity *energy = quantityOfBaseUnit(QStringLiteral("Wh"));
    QVERIFY(energy);
    QCOMPARE(metricValue(*energy, wattHours), std::optional<QString>(joules));
}

QTEST_GUILESS_MAIN(TestPublishMetrics)
#include "tst_publish_metrics.moc"
