// The value panel as the meter's realtime answers leave it.
#include "app/Form1.h"
#include "support/FakePlatform.h"
#include "support/WindowControls.h"
#include "support/WindowMeter.h"

#include <QTest>

namespace {

// Five spaces, the caption both columns show for a block that decodes to nothing.
const QString Blank = QStringLiteral("     ");

// The four captions of a column of the panel: "Lab_testpro" (items) or "Lab_value".
QStringList captions(const QObject &window, const QString &column) {
    // Rows are numbered 0 to 3, one per reading block of the poll's 32-byte payload.
    QStringList texts;
    for (int row = 0; row < 4; ++row)
        texts << caption(window, column + QString::number(row));
    return texts;
}

} // namespace

class TestRealtimePanel : public QObject {
    Q_OBJECT
private slots:
    void captions_data();
    void captions();
    void emptyFourthBlockAfterFullPanel();
    void dotRuleOnACopyOfTheFrame();
};

// Item captions are the item name and a colon, padded to six characters; value captions join the
// value text and the unit name with nothing between.
void TestRealtimePanel::captions_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("four empty blocks")
        << QByteArray("20 20 31 32 33 34 35 36  20 20 00 00 00 00 00 00"
                      "20 20 20 20 20 20 20 20  20 20 FF FF FF FF FF FF")
        << QStringList{Blank, Blank, Blank, Blank} << QStringList{Blank, Blank, Blank, Blank};
    // The second block shows power factor losing its leading space, as decodeBlock does, before
    // "V" is added.
    QTest::newRow("spaces kept, power factor trimmed, labels padded")
        << QByteArray("04 03 20 32 33 30 2E 31  1A 03 20 32 33 30 2E 31"
                      "2D 07 20 20 31 2E 35 20  1B 03 33 39 39 2E 39 20")
        << QStringList{"U1:   ", "PF:   ", "W:    ", "U1U2: "}
        << QStringList{" 230.1V", "230.1V", "  1.5 W", "399.9 V"};
    // The last block trims " 0.98 " to "0.98" before the one-space unit is added, giving "0.98 ".
    QTest::newRow("time, space unit, dot rule, power factor before a space unit")
        << QByteArray("2E 0F 00 00 02 F2 39 39  04 13 20 32 33 30 2E 31"
                      "04 03 31 32 33 2E 34 35  17 13 20 30 2E 39 38 20")
        << QStringList{"TIME: ", "U1:   ", "U1:   ", "PF1:  "}
        << QStringList{"12:34mins", " 230.1 ", "123 45V", "0.98 "};
    // Codes missing from the tables show as "?" and the code in both columns, and item 32 with a
    // real unit is not taken as an empty block.
    QTest::newRow("codes outside the tables")
        << QByteArray("3A 16 20 31 2E 35 20 20  04 20 20 32 33 30 2E 31"
                      "20 03 20 32 33 30 2E 31  FF FF 20 20 20 20 20 20")
        << QStringList{"?58:  ", "U1:   ", "U3I:  ", "?255: "}
        << QStringList{" 1.5  ?22", " 230.1?32", " 230.1V", "      ?255"};
}

void TestRealtimePanel::captions() {
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, items);
    QFETCH(QStringList, values);
    FakePlatform platform;
    Form1 form(platform);
    WindowMeter meter(platform, form);
    QVERIFY(meter.findMeter());
    QVERIFY(meter.answerNextPoll(payload));
    QCOMPARE(::captions(form, "Lab_testpro"), items);
    QCOMPARE(::captions(form, "Lab_value"), values);
}

// A poll whose fourth block is empty must blank that row rather than leave the PF1 reading of the
// poll before.
void TestRealtimePanel::emptyFourthBlockAfterFullPanel() {
    FakePlatform platform;
    Form1 form(platform);
    WindowMeter meter(platform, form);
    QVERIFY(meter.findMeter());
    QVERIFY(meter.answerNextPoll("0B 07 20 20 31 2E 35 20  0F 09 20 20 32 2E 35 20"
                                 "13 0B 20 20 33 2E 35 20  17 13 20 30 2E 39 38 20"));
    QVERIFY(meter.answerNextPoll("0C 07 20 20 20 34 2E 35  10 09 20 20 20 35 2E 35"
                                 "14 0B 20 20 20 36 2E 35  20 20 20 30 2E 39 38 20"));
    QCOMPARE(::captions(form, "Lab_testpro"), (QStringList{"P2:   ", "Q2:   ", "S2:   ", Blank}));
    QCOMPARE(::captions(form, "Lab_value"), (QStringList{"   4.5W", "   5.5var", "   6.5VA", Blank}));
}

// The dot rule shows in the captions; the frame itself is decoded as const bytes, so the rule
// works on a copy.
void TestRealtimePanel::dotRuleOnACopyOfTheFrame() {
    FakePlatform platform;
    Form1 form(platform);
    WindowMeter meter(platform, form);
    QVERIFY(meter.findMeter());
    QVERIFY(meter.answerNextPoll("04 03 31 32 33 2E 34 35  17 13 31 32 33 2E 34 35"
                                 "20 20 31 32 33 2E 34 35  00 00 31 32 33 2E 34 35"));
    // The first and last blocks lose their point under the rule while PF1 keeps it, and the empty
    // third block blanks its row.
    QCOMPARE(::captions(form, "Lab_value"), (QStringList{"123 45V", "123.45 ", Blank, "123 45mA"}));
}

QTEST_MAIN(TestRealtimePanel)
#include "tst_realtimepanel.moc"
