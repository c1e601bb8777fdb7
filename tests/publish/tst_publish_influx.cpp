// The InfluxDB output against Debian's influxd on loopback, read back with InfluxQL: every answer
// of a run once, with its time and base values, through a server outage in the middle; data the
// server refuses said once, and the answers after it still written.
#include "support/InfluxFixture.h"
#include "support/MeterTexts.h"

#include "publish/ReadingsPublisher.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {

// The run's spans are not what these tests look at: the wall clock serves as its clock.
qint64 wallClock() {
    return QDateTime::currentMSecsSinceEpoch();
}

const QDateTime FirstAnswer(QDate(2026, 12, 10), QTime(14, 3, 7, 250), Qt::OffsetFromUTC, 3600);

PublishSettings influxSettings(const InfluxServer &server, const QString &database) {
    PublishSettings settings;
    settings.meterName = QStringLiteral("board1");
    settings.influx = InfluxSettings{};
    settings.influx->writeUrl = QUrl(server.writeUrl(database));
    return settings;
}

bool finishAndWait(ReadingsPublisher &publisher) {
    QSignalSpy finished(&publisher, &ReadingsPublisher::finished);
    publisher.finish();
    return finished.wait(15000);
}

// Answer n: U1 = 200.0 + n/10 V, I1 = n mA, U2 an overload.
std::vector<Reading> numberedAnswer(int n) {
    return meterReadings({{"U1", QStringLiteral(" %1.%2").arg(200 + n / 10).arg(n % 10), "V"},
                          {"I1", QStringLiteral("%1").arg(n, 6), "mA"},
                          {"U2", " 999.9", "OL."}});
}

QDateTime answerTime(int n) {
    return FirstAnswer.addMSecs(qint64(n) * 1500);
}

} // namespace

class TestPublishInflux : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyAnswerOnceThroughAnOutage();
    void refusedDataSaidOnceAndTheLogGoesOn();

private:
    InfluxServer server;
};

void TestPublishInflux::initTestCase() {
    QCOMPARE(server.start(), QString());
}

void TestPublishInflux::everyAnswerOnceThroughAnOutage() {
    QVERIFY(server.query(QStringLiteral("CREATE DATABASE power")).contains("results"));
    RunReadings run(wallClock);
    ReadingsPublisher publisher(influxSettings(server, QStringLiteral("power")), run);
    QStringList notices;
    connect(&publisher, &ReadingsPublisher::notice, this,
            [&notices](const QString &text) { notices << text; });
    QString error;
    QVERIFY2(publisher.start(&error), qPrintable(error));

    constexpr int Answers = 60;
    for (int n = 0; n < Answers; ++n) {
        if (n == 20)
            server.stop();
        if (n == 40)
            QCOMPARE(server.start(), QString());
        run.takeAnswer(answerTime(n), numberedAnswer(n));
        QTest::qWait(50);
    }
    const QString countU1 = QStringLiteral("SELECT count(value) FROM powerclamp WHERE item='U1'");
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const QList<QJsonArray> rows =
                         seriesRows(server.query(countU1, QStringLiteral("power")));
                     return !rows.isEmpty() && rows.front().at(1).toInt() == Answers;
                 },
                 30000),
             qPrintable(notices.join(u'\n')));
    QVERIFY(finishAndWait(publisher));

    // Each answer once, at its own time, in base units; the overload wrote nothing.
    for (const char *item : {"U1", "I1"}) {
        const QList<QJsonArray> rows = seriesRows(server.query(
            QStringLiteral("SELECT value, meter FROM powerclamp WHERE item='%1'").arg(QLatin1String(item)),
            QStringLiteral("power")));
        QCOMPARE(rows.size(), Answers);
        for (int n = 0; n < Answers; ++n) {
            QCOMPARE(qint64(rows[n].at(0).toDouble()), answerTime(n).toMSecsSinceEpoch());
            const double expected = QByteArray(item) == "U1" ? 200.0 + n / 10.0 : n / 1000.0;
            QCOMPARE(rows[n].at(1).toDouble(), expected);
            QCOMPARE(rows[n].at(2).toString(), QStringLiteral("board1"));
        }
    }
    QVERIFY(seriesRows(server.query(QStringLiteral("SELECT value FROM powerclamp WHERE item='U2'"),
                                    QStringLiteral("power")))
                .isEmpty());
    // The outage said once, not at every retry, and its end.
    QCOMPARE(notices.filter(QStringLiteral("cannot write")).size(), 1);
    QCOMPARE(notices.filter(QStringLiteral("writing again")).size(), 1);
}

void TestPublishInflux::refusedDataSaidOnceAndTheLogGoesOn() {
    QVERIFY(server.query(QStringLiteral("CREATE DATABASE refusing")).contains("results"));
    // Another program wrote text into the field in the week of the first answers.
    QCOMPARE(server.write(QStringLiteral("refusing"),
                          QStringLiteral("powerclamp,meter=other,item=X value=\"text\" %1")
                              .arg(FirstAnswer.toMSecsSinceEpoch() - 1000)
                              .toUtf8()),
             204);
    RunReadings run(wallClock);
    ReadingsPublisher publisher(influxSettings(server, QStringLiteral("refusing")), run);
    QStringList notices;
    connect(&publisher, &ReadingsPublisher::notice, this,
            [&notices](const QString &text) { notices << text; });
    QString error;
    QVERIFY2(publisher.start(&error), qPrintable(error));
    for (int n = 0; n < 5; ++n) {
        run.takeAnswer(answerTime(n), numberedAnswer(n));
        QTest::qWait(100);
    }
    // A month later the data lies in another shard, where the field is still free.
    const QDateTime later = FirstAnswer.addDays(30);
    for (int n = 0; n < 3; ++n) {
        run.takeAnswer(later.addMSecs(n * 1500), numberedAnswer(n));
        QTest::qWait(100);
    }
    QVERIFY(finishAndWait(publisher));
    const QList<QJsonArray> written = seriesRows(
        server.query(QStringLiteral("SELECT value FROM powerclamp WHERE item='U1' AND meter='board1'"),
                     QStringLiteral("refusing")));
    QCOMPARE(written.size(), 3);
    QCOMPARE(qint64(written.front().at(0).toDouble()), later.toMSecsSinceEpoch());
    const QStringList refusals = notices.filter(QStringLiteral("refused"));
    QCOMPARE(refusals.size(), 1);
    QVERIFY2(refusals.front().contains(QLatin1String("field type conflict")), qPrintable(refusals.front()));
    QVERIFY2(notices.filter(QStringLiteral("cannot write")).isEmpty(), qPrintable(notices.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestPublishInflux)
#include "tst_publish_influx.moc"
