/*
 * Byte rules for one reading block: item code at byte 0, unit code at byte 1, six value bytes from
 * byte 2. A block whose two codes are both 0x20 is empty. The dot rule blanks a point at byte 5
 * for item codes up to 22. The TIME item's value bytes are read as a big-endian seconds count and
 * formatted as a time; other values are read as Latin-1 text. Codes past the tables show as "?"
 * and their number.
 */
#include "measure/ReadingBlock.h"

#include <algorithm>

namespace {

constexpr uint8_t EmptyCode = 0x20;
constexpr int ItemCodeOffset = 0;
constexpr int UnitCodeOffset = 1;
constexpr int ValueOffset = 2;
constexpr int ValueLength = 6;
constexpr int DotRuleOffset = 5;
constexpr uint8_t LastDotRuleItem = 22;
constexpr uint8_t FirstPowerFactor = 23;
constexpr uint8_t LastPowerFactor = 26;

QString twoDigits(uint32_t number) {
    // Pads to two digits but never truncates: 7 gives "07", 125 stays "125".
    return QString::number(number).rightJustified(2, u'0');
}

QString unknownCode(uint8_t code) {
    return u'?' + QString::number(code);
}

// Seconds of a time reading: big-endian in value bytes 0..3.
uint32_t timeCount(const uint8_t *block) {
    const uint8_t *count = block + ValueOffset;
    // Big-endian: bytes 00 00 0E 10 give 3600.
    return uint32_t(count[0]) << 24 | uint32_t(count[1]) << 16 | uint32_t(count[2]) << 8 | uint32_t(count[3]);
}

// Minutes:seconds below an hour, hours:minutes from an hour on; at least two digits each.
QString timeText(uint32_t seconds) {
    constexpr uint32_t Hour = 3600;
    constexpr uint32_t Minute = 60;
    // Below an hour, 754 seconds gives "12:34" (minutes:seconds). From an hour on, 3600 gives
    // "01:00" and 90000 gives "25:00" (hours:minutes).
    if (seconds < Hour)
        return twoDigits(seconds / Minute) + u':' + twoDigits(seconds % Minute);
    return twoDigits(seconds / Hour) + u':' + twoDigits(seconds % Hour / Minute);
}

} // namespace

bool isEmptyBlock(const uint8_t *block) {
    // Both codes must be spaces; a space in only one of them still makes a reading.
    return block[ItemCodeOffset] == EmptyCode && block[UnitCodeOffset] == EmptyCode;
}

bool isPowerFactor(uint8_t itemCode) {
    return itemCode >= FirstPowerFactor && itemCode <= LastPowerFactor;
}

BlockBytes withDotRule(const uint8_t *block) {
    BlockBytes bytes;
    std::copy(block, block + ReadingBlockSize, bytes.begin());
    // Byte 5 is the fourth value byte. Items above 22, the power factors and TIME among them, keep
    // their point.
    if (bytes[ItemCodeOffset] <= LastDotRuleItem && bytes[DotRuleOffset] == '.')
        bytes[DotRuleOffset] = ' ';
    return bytes;
}

QString valueText(const uint8_t *block) {
    if (block[ItemCodeOffset] == TimeItemCode)
        return timeText(timeCount(block));
    // Exactly six bytes, untrimmed, so the meter's padding stays in the text.
    return QString::fromLatin1(reinterpret_cast<const char *>(block + ValueOffset), ValueLength);
}

QString itemText(const ItemNameTable &names, uint8_t itemCode) {
    // Any code at or past the table size, up to 255, gets "?" and the code instead of an
    // out-of-range index.
    return itemCode < names.size() ? names[itemCode] : unknownCode(itemCode);
}

QString unitText(const UnitNameTable &units, uint8_t unitCode) {
    return unitCode < units.size() ? units[unitCode] : unknownCode(unitCode);
}

QString trimSpaces(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Only U+0020 is stripped from each end; tabs and other blanks stay. An all-space text gives
    // an empty text.
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}
