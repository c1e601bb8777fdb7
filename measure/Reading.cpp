/*
 * Decodes 8-byte reading blocks into Reading values. Each block is first checked for emptiness,
 * then copied with the dot rule, then given its item, value and unit texts from the tables. The
 * unit's fact then marks overloads and, for number units, turns the value text into an exact
 * decimal in the base unit. decodeBlocks walks four consecutive blocks, and presentReadings keeps
 * the non-empty ones in their order.
 */
#include "measure/Reading.h"

#include "measure/UnitFacts.h"

namespace {

bool isDigit(QChar character) {
    return character >= u'0' && character <= u'9';
}

// The value text as a plain decimal number (sign, digits, at most one point) with the point moved
// by powerOfTen places: exact, no exponent, leading zeros dropped. Surrounding white space is
// allowed; anything else (a time "12:34", a gap "2 30", dashes) is no number.
std::optional<QString> shiftedDecimal(const QString &valueText, int powerOfTen) {
    // Worked example, "0.05" in mA (power -3): the digits are "005" with the point after 1. The
    // point moves to -2, so "00" is prepended, giving "00005" with the point at 0. The whole part
    // becomes "0", so the result is "0.00005".
    const QString text = valueText.trimmed();
    qsizetype position = 0;
    // The sign is read before it is skipped. A lone "-" or "+" leaves no digits and yields
    // nothing.
    const bool negative = position < text.size() && text[position] == u'-';
    if (position < text.size() && (text[position] == u'-' || text[position] == u'+'))
        ++position;
    QString digits;
    qsizetype pointAt = -1; // digits before the point
    for (; position < text.size(); ++position) {
        const QChar character = text[position];
        if (isDigit(character))
            digits += character;
        else if (character == u'.' && pointAt < 0)
            pointAt = digits.size();
        else
            return std::nullopt;
    }
    if (digits.isEmpty())
        return std::nullopt;
    // Without a point, the point sits after the last digit: "1200" has it at 4.
    if (pointAt < 0)
        pointAt = digits.size();
    // Worked example, " 1.200" in KW (power 3): the point moves from 1 to 4, which equals the
    // digit count. No padding is needed, and the result is "1200".
    pointAt += powerOfTen;
    // Pad with zeros so the point falls inside the digits.
    if (pointAt < 0) {
        digits.prepend(QString(-pointAt, u'0'));
        pointAt = 0;
    } else if (pointAt > digits.size()) {
        digits.append(QString(pointAt - digits.size(), u'0'));
    }
    QString whole = digits.left(pointAt);
    const QString fraction = digits.mid(pointAt);
    // Strips leading zeros but keeps a single one, so "0007" becomes "7" and "0" stays "0".
    // Fraction digits are kept as they are, trailing zeros included.
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    QString number = fraction.isEmpty() ? whole : whole + u'.' + fraction;
    return negative ? u'-' + number : number;
}

} // namespace

bool isTimeReading(const Reading &reading) {
    const UnitFact *fact = unitFactOf(reading.unitCode);
    // unitFactOf returns null for codes past the table, so such a unit alone never makes a time
    // reading.
    return reading.itemCode == TimeItemCode || (fact && fact->kind == UnitKind::Time);
}

QString trimmedValue(const Reading &reading) {
    return trimSpaces(reading.value);
}

std::optional<Reading> decodeBlock(const uint8_t *block, const ItemNameTable &names, const UnitNameTable &units) {
    if (isEmptyBlock(block))
        return std::nullopt;
    // The dot rule must be applied before valueText, so the blanked point never reaches the texts
    // or the number; the caller's bytes stay unchanged.
    const BlockBytes bytes = withDotRule(block);
    Reading reading;
    reading.itemCode = bytes[0];
    reading.unitCode = bytes[1];
    reading.item = itemText(names, reading.itemCode);
    const QString text = valueText(bytes.data());
    // Only power factors lose the padding here; other values keep the meter's spaces for the
    // panel.
    reading.value = isPowerFactor(reading.itemCode) ? trimSpaces(text) : text;
    reading.unit = unitText(units, reading.unitCode);
    if (const UnitFact *fact = unitFactOf(reading.unitCode)) {
        reading.overload = fact->kind == UnitKind::Overload;
        if (fact->kind == UnitKind::Number) {
            // baseUnit is set for every number unit, even when the text below does not parse, so a
            // reading can have a baseUnit and no number.
            reading.baseUnit = fact->baseUnit.toString();
            // The untrimmed text is passed in; shiftedDecimal trims it itself.
            if (std::optional<QString> decimal = shiftedDecimal(text, fact->powerOfTen))
                reading.number = BaseNumber{*decimal, decimal->toDouble()};
        }
    }
    return reading;
}

ReadingBlocks decodeBlocks(const uint8_t *firstBlock, const ItemNameTable &names, const UnitNameTable &units) {
    ReadingBlocks blocks;
    // blocks.size() is BlocksPerGroup, so blocks start at offsets 0, 8, 16 and 24. The caller must
    // provide 32 readable bytes.
    for (size_t index = 0; index < blocks.size(); ++index)
        blocks[index] = decodeBlock(firstBlock + ReadingBlockSize * index, names, units);
    return blocks;
}

std::vector<Reading> presentReadings(const ReadingBlocks &blocks) {
    std::vector<Reading> readings;
    for (const std::optional<Reading> &block : blocks)
        if (block)
            readings.push_back(*block);
    return readings;
}
