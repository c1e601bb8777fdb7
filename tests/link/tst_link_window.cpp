// What the window shows of the link: "Connected" as soon as a late meter is found, and a
// download broken off with records missing named in the status bar, without a message box.
#include "LinkFixture.h"

#include "app/TabStrip.h"
#include "link/TimerControl.h"
#include "measure/GridControl.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>

class LinkWindow : public QObject {
    Q_OBJECT
private slots:
    void lateMeterConnectedInTheFirstRound();
    void brokenOffDownloadNamesTheMissingRecords();
};

// The meter on port 4 answers 150 ms after its probe, after the time-out armed at start-up fired.
void LinkWindow::lateMeterConnectedInTheFirstRound() {
    LinkFixture link(4, {1, 2, 3, 5, 6, 7, 8});
    link.meter.answerDelayMs = 150;
    link.platform.clock.advance(600 * 5);
    QCOMPARE(link.form.Lab_rtsta->text(), QStringLiteral("Connected"));
    QVERIFY(!link.form.engine.Timer_findcom->Enabled());
}

// Nine records; the second block brings one record, and the meter falls silent while the rest is
// asked for. The grid keeps the four records read, and the status bar says which were not.
void LinkWindow::brokenOffDownloadNamesTheMissingRecords() {
    LinkFixture link(1);
    link.meter.recordCount = 9;
    link.meter.wrongAnswer = [&](const QByteArray &request) -> std::optional<QByteArray> {
        if (request[TypeOffset] != char(RequestType::Records) || request[6] == char(0))
            return std::nullopt;
        if (request[6] == char(3)) {
            const QByteArray whole = link.meter.answerTo(request);
            return ScriptedMeter::frame(RequestType::Records, whole.mid(PayloadOffset, RecordSize));
        }
        return QByteArray();
    };
    QVERIFY(link.findMeter());
    link.clickTab(2);
    link.form.Button_read_Click();
    QVERIFY(!link.form.TabStrip1->isEnabled());
    for (int step = 0; step < 1000 && !link.form.TabStrip1->isEnabled(); ++step)
        link.platform.clock.advance(10);
    QVERIFY(link.form.TabStrip1->isEnabled());
    QVERIFY(link.form.Progress_read->isHidden());
    QVERIFY(!link.form.StatusBar1Unread->isHidden());
    QCOMPARE(link.form.StatusBar1Unread->text(), QStringLiteral("Records 5 to 9 could not be read."));
    QVERIFY(link.platform.messages.empty());
    QCOMPARE(link.form.DataGrid->TextMatrix(6, 0), QStringLiteral("NO.4"));
    QCOMPARE(link.form.DataGrid->Rows(), 8);

    // The next Read clears the notice.
    link.meter.wrongAnswer = nullptr;
    link.form.Button_read_Click();
    QVERIFY(link.form.StatusBar1Unread->isHidden());
}

QTEST_MAIN(LinkWindow)
#include "tst_link_window.moc"
