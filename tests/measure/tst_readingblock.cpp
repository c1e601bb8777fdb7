// The byte rules of one reading block and the reading decoded from it, without a window.
#include "measure/ItemNames.h"
#include "measure/Reading.h"
#include "measure/UnitFacts.h"

#include <QTest>

namespace {

// An 8-byte block written as hex; spaces between bytes are ignored.
std::array<uint8_t, ReadingBlockSize> block(const QByteArray &hex) {
    // QByteArray::fromHex skips any character that is not a hex digit, which is what lets the rows
    // space their bytes out.
    const QByteArray bytes = QByteArray::fromHex(hex);
    // A row with a miscounted byte string stops the whole run instead of testing a truncated or
    // padded block.
    if (bytes.size() != ReadingBlockSize)
        qFatal("a test block must have 8 bytes: %s", hex.constData());
    // The value-initialised array is filled in full by the copy, since the size was just checked.
    std::array<uint8_t, ReadingBlockSize> result{};
    std::copy(bytes.begin(), bytes.end(), result.begin());
    return result;
}

} // namespace

// Each slot pairs with a _data table, and the block helper turns each row's hex into the array the
// functions read through a pointer.
class TestReadingBlock : public QObject {
    Q_OBJECT
private slots:
    void emptyBlock_data();
    void emptyBlock();
    void dotRule_data();
    void dotRule();
    void valueText_data();
    void valueText();
    void codesOutsideTables_data();
    void codesOutsideTables();
    void decodedReadings_data();
    void decodedReadings();
    void decodingLeavesTheFrame();
};

// A block counts as empty only when both its first two bytes, the item code and the unit code, are
// 0x20; the six value bytes play no part.
void TestReadingBlock::emptyBlock_data() {
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<bool>("empty");
    QTest::newRow("both codes 0x20") << QByteArray("20 20 31 32 33 34 35 36") << true;
    QTest::newRow("value bytes are not looked at") << QByteArray("20 20 FF 00 FF 00 FF 00") << true;
    QTest::newRow("only the item code 0x20") << QByteArray("20 03 20 20 20 20 20 20") << false;
    QTest::newRow("only the unit code 0x20") << QByteArray("04 20 20 20 20 20 20 20") << false;
    // Code 0, unlike 0x20, is a real item and unit, so zeros do not mark an empty block.
    QTest::newRow("codes 0 and 0") << QByteArray("00 00 20 20 20 20 20 20") << false;
}

void TestReadingBlock::emptyBlock() {
    QFETCH(QByteArray, hex);
    QFETCH(bool, empty);
    QCOMPARE(isEmptyBlock(block(hex).data()), empty);
}

// The rule turns a 0x2E at offset 5 into a space for item codes 0 through 22 only; item 23, item
// 32 and the time item 0x2E keep their bytes, as do points at any other offset.
void TestReadingBlock::dotRule_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("U1, point in the fourth place")
        << QByteArray("04 03 31 32 33 2E 34 35") << QByteArray("04 03 31 32 33 20 34 35");
    QTest::newRow("item 0, first of the range")
        << QByteArray("00 00 31 32 33 2E 34 35") << QByteArray("00 00 31 32 33 20 34 35");
    QTest::newRow("item 22, last of the range")
        << QByteArray("16 0B 31 32 33 2E 34 35") << QByteArray("16 0B 31 32 33 20 34 35");
    QTest::newRow("PF1 keeps its point")
        << QByteArray("17 03 31 32 33 2E 34 35") << QByteArray("17 03 31 32 33 2E 34 35");
    QTest::newRow("item 32 (code byte 0x20) keeps its point")
        << QByteArray("20 03 31 32 33 2E 34 35") << QByteArray("20 03 31 32 33 2E 34 35");
    // Here 0x2E is both the item code and byte 5 of a time count, so the rule has to go by the
    // item code, not by the byte alone.
    QTest::newRow("a time count keeps its 0x2E byte")
        << QByteArray("2E 10 00 00 10 2E 39 39") << QByteArray("2E 10 00 00 10 2E 39 39");
    QTest::newRow("points in the other places stay")
        << QByteArray("04 03 2E 2E 2E 31 2E 2E") << QByteArray("04 03 2E 2E 2E 31 2E 2E");
}

// withDotRule takes a const pointer and returns a new array, which is compared whole against the
// expected block.
void TestReadingBlock::dotRule() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QCOMPARE(withDotRule(block(before).data()), block(after));
}

// Non-time blocks show their six value bytes as they are, one Latin-1 character each, padding
// included; a NUL byte stays in the text.
void TestReadingBlock::valueText_data() {
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QString>("text");
    QTest::newRow("spaces kept") << QByteArray("04 03 20 32 33 30 2E 31") << QStringLiteral(" 230.1");
    QTest::newRow("trailing space kept") << QByteArray("1A 00 20 30 2E 39 38 20") << QStringLiteral(" 0.98 ");
    QTest::newRow("sign and marks as sent")
        << QByteArray("0B 08 2D 31 2E 35 45 21") << QStringLiteral("-1.5E!");
    QTest::newRow("bytes outside ASCII are Latin-1")
        << QByteArray("04 03 B5 FF 00 7F 41 E9")
        << QStringView(u"\u00B5\u00FF\u0000\u007FA\u00E9", 6).toString();
    // Time readings: offsets 6 and 7 hold junk that must not show.
    QTest::newRow("time 0") << QByteArray("2E 0F 00 00 00 00 39 39") << QStringLiteral("00:00");
    // Time items read offsets 2 to 5 as a big-endian count of seconds: 00 00 02 F2 is 754, and 754
    // / 60 = 12 remainder 34, so unit 0x0F shows "12:34".
    QTest::newRow("time 59") << QByteArray("2E 0F 00 00 00 3B 39 39") << QStringLiteral("00:59");
    QTest::newRow("time 754") << QByteArray("2E 0F 00 00 02 F2 39 39") << QStringLiteral("12:34");
    QTest::newRow("time 3599") << QByteArray("2E 0F 00 00 0E 0F 39 39") << QStringLiteral("59:59");
    // Under unit 0x10 the same count shows hours and minutes: 5400 seconds is 1 hour 30 minutes,
    // so "01:30"; hours are padded to two digits but never cut, as the 360000 row's "100:00"
    // shows.
    QTest::newRow("time 3600") << QByteArray("2E 10 00 00 0E 10 39 39") << QStringLiteral("01:00");
    QTest::newRow("time 5400") << QByteArray("2E 10 00 00 15 18 39 39") << QStringLiteral("01:30");
    QTest::newRow("time 40000") << QByteArray("2E 10 00 00 9C 40 39 39") << QStringLiteral("11:06");
    QTest::newRow("time 86399") << QByteArray("2E 10 00 01 51 7F 39 39") << QStringLiteral("23:59");
    QTest::newRow("time 360000") << QByteArray("2E 10 00 05 7E 40 39 39") << QStringLiteral("100:00");
    QTest::newRow("time 2^31") << QByteArray("2E 10 80 00 00 00 39 39") << QStringLiteral("596523:14");
    // The count is unsigned: FF FF FF FF is 4294967295 seconds, which is 1193046 hours with 1695
    // seconds over, so 28 minutes, with no sign and no overflow.
    QTest::newRow("time 2^32-1") << QByteArray("2E 10 FF FF FF FF 39 39") << QStringLiteral("1193046:28");
}

void TestReadingBlock::valueText() {
    QFETCH(QByteArray, hex);
    QFETCH(QString, text);
    QCOMPARE(::valueText(block(hex).data()), text);
}

// The filled tables make each in-range code show its own index, so the rows show where the lookup
// stops: items past 57 and units past 21 read "?" and their decimal code.
void TestReadingBlock::codesOutsideTables_data() {
    QTest::addColumn<bool>("isItem");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("last item") << true << 57 << QStringLiteral("item57");
    QTest::newRow("item 58") << true << 58 << QStringLiteral("?58");
    QTest::newRow("item 255") << true << 255 << QStringLiteral("?255");
    QTest::newRow("last unit") << false << 21 << QStringLiteral("unit21");
    QTest::newRow("unit 22") << false << 22 << QStringLiteral("?22");
    QTest::newRow("unit 32 (code byte 0x20)") << false << 32 << QStringLiteral("?32");
    QTest::newRow("unit 255") << false << 255 << QStringLiteral("?255");
}

void TestReadingBlock::codesOutsideTables() {
    QFETCH(bool, isItem);
    QFETCH(int, code);
    QFETCH(QString, text);
    ItemNameTable names;
    UnitNameTable units;
    // The table sizes come from the types, so the loops fill every slot whatever those sizes are.
    for (size_t index = 0; index < names.size(); ++index)
        names[index] = QStringLiteral("item%1").arg(index);
    for (size_t index = 0; index < units.size(); ++index)
        units[index] = QStringLiteral("unit%1").arg(index);
    QCOMPARE(isItem ? itemText(names, uint8_t(code)) : unitText(units, uint8_t(code)), text);
}

// decodeBlock ties the pieces together: the dot rule on a copy, the value text, the two table
// lookups, and a number in the unit's base unit when the value parses.
void TestReadingBlock::decodedReadings_data() {
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("number");   // "-" for none
    QTest::addColumn<QString>("baseUnit"); // "-" for none
    QTest::addColumn<bool>("overload");
    // Texts from the item and unit tables; numbers worked out by hand from the unit's multiplier.
    QTest::newRow("U1 with its leading space") << QByteArray("04 03 20 32 33 30 2E 31") << "U1"
                                               << " 230.1"
                                               << "V"
                                               << "230.1"
                                               << "V" << false;
    // Item 0x1A shows its value with the leading space gone, though its unit is the same volts as
    // in the U1 row.
    QTest::newRow("PF loses its padding") << QByteArray("1A 03 20 32 33 30 2E 31") << "PF"
                                          << "230.1"
                                          << "V"
                                          << "230.1"
                                          << "V" << false;
    // The dot rule runs before parsing, so "123 45" is not a number and none is given, while the
    // unit is still named.
    QTest::newRow("dot rule leaves no number") << QByteArray("04 03 31 32 33 2E 34 35") << "U1"
                                               << "123 45"
                                               << "V"
                                               << "-"
                                               << "V" << false;
    QTest::newRow("PF1 keeps the point") << QByteArray("17 03 31 32 33 2E 34 35") << "PF1"
                                         << "123.45"
                                         << "V"
                                         << "123.45"
                                         << "V" << false;
    // The number is scaled by the unit's multiplier: 1.200 KW becomes 1200 W, and in the next rows
    // 12.5 mA becomes 0.0125 A and 1.5 kΩ becomes 1500 Ω.
    QTest::newRow("item 0 is I, kilowatts") << QByteArray("00 08 20 31 2E 32 30 30") << "I"
                                            << " 1.200"
                                            << "KW"
                                            << "1200"
                                            << "W" << false;
    QTest::newRow("item 49 is I1, milliamperes") << QByteArray("31 00 20 20 31 32 2E 35") << "I1"
                                                 << "  12.5"
                                                 << "mA"
                                                 << "0.0125"
                                                 << "A" << false;
    QTest::newRow("kilo-ohms") << QByteArray("08 06 20 20 20 31 2E 35") << "R1"
                               << "   1.5"
                               << "k\u03A9"
                               << "1500"
                               << "\u03A9" << false;
    // Unit 19 names a single space and brings an empty base unit, yet the number is still parsed.
    QTest::newRow("unit 19, one space") << QByteArray("17 13 2D 30 2E 38 37 20") << "PF1"
                                        << "-0.87"
                                        << " "
                                        << "-0.87"
                                        << "" << false;
    // The overload unit sets the flag and leaves out both number and base unit, though the value
    // text would parse.
    QTest::newRow("unit 18, an overload") << QByteArray("04 12 20 39 39 39 2E 39") << "U1"
                                          << " 999.9"
                                          << "OL."
                                          << "-"
                                          << "-" << true;
    QTest::newRow("time 754 in mins") << QByteArray("2E 0F 00 00 02 F2 39 39") << "TIME"
                                      << "12:34"
                                      << "mins"
                                      << "-"
                                      << "-" << false;
    QTest::newRow("time 3600 in hmin") << QByteArray("2E 10 00 00 0E 10 39 39") << "TIME"
                                       << "01:00"
                                       << "hmin"
                                       << "-"
                                       << "-" << false;
    // An unknown unit gives "?32" as its name and, like the overload and the time rows, no number
    // or base unit.
    QTest::newRow("a unit outside the table") << QByteArray("04 20 20 20 20 20 20 31") << "U1"
                                              << "     1"
                                              << "?32"
                                              << "-"
                                              << "-" << false;
}

void TestReadingBlock::decodedReadings() {
    QFETCH(QByteArray, hex);
    QFETCH(QString, item);
    QFETCH(QString, value);
    QFETCH(QString, unit);
    QFETCH(QString, number);
    QFETCH(QString, baseUnit);
    QFETCH(bool, overload);
    // The real tables are used here, unlike in codesOutsideTables, so the item and unit texts are
    // the shipped ones.
    const std::optional<Reading> reading = decodeBlock(block(hex).data(), itemNameTable(), unitNameTable());
    QVERIFY(reading);
    QCOMPARE(reading->item, item);
    QCOMPARE(reading->value, value);
    QCOMPARE(reading->unit, unit);
    // decimal holds the number as text; the next check also compares its double against the
    // expected text parsed.
    QCOMPARE(reading->number ? reading->number->decimal : QStringLiteral("-"), number);
    if (reading->number)
        QCOMPARE(reading->number->value, number.toDouble());
    QCOMPARE(reading->baseUnit.value_or(QStringLiteral("-")), baseUnit);
    QCOMPARE(reading->overload, overload);
}

// The dot rule must not touch the caller's bytes: the decoded value has the space, yet the block
// still equals its copy afterwards.
void TestReadingBlock::decodingLeavesTheFrame() {
    const auto answer = block("04 03 31 32 33 2E 34 35");
    const auto before = answer;
    QCOMPARE(decodeBlock(answer.data(), itemNameTable(), unitNameTable())->value, QStringLiteral("123 45"));
    QCOMPARE(answer, before);
    // An empty block decodes to no reading at all rather than a blank one.
    QVERIFY(!decodeBlock(block("20 20 31 32 33 2E 34 35").data(), itemNameTable(), unitNameTable()));
}

// No application object is made, since nothing here builds a widget.
QTEST_APPLESS_MAIN(TestReadingBlock)
#include "tst_readingblock.moc"
