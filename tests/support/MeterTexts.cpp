/*
 * Turns the texts a meter shows into the raw reading block it would send, then decodes that block
 * with the real decoder. Texts a block cannot hold end the test process with qFatal.
 */
#include "MeterTexts.h"

#include "measure/ItemNames.h"
#include "measure/UnitFacts.h"

#include <QtGlobal>

namespace {

// A text's position in the table is its code; "?60" gives code 60 directly, for codes outside the
// table. An unknown text ends the process.
template <typename Table, typename TextOf>
uint8_t codeOf(const QString &text, const Table &table, TextOf textOf) {
    if (text.startsWith(u'?'))
        return uint8_t(text.mid(1).toUInt());
    for (size_t code = 0; code < table.size(); ++code)
        if (textOf(table[code]) == text)
            return uint8_t(code);
    qFatal("not a text of the meter's tables: %s", qPrintable(text));
}

} // namespace

Reading meterReading(const MeterTexts &texts) {
    BlockBytes block{};
    block[0] = codeOf(texts.item, ItemNames, [](QStringView name) { return name; });
    block[1] = codeOf(texts.unit, UnitFacts, [](const UnitFact &fact) { return fact.text; });
    // TIME is four big-endian bytes of seconds: "2:05" gives 120 + 5 = 125, so bytes 0, 0, 0, 125.
    if (block[0] == TimeItemCode) {
        const uint32_t seconds =
            texts.value.section(u':', 0, 0).toUInt() * 60 + texts.value.section(u':', 1).toUInt();
        for (int byte = 0; byte < 4; ++byte)
            block[size_t(2 + byte)] = uint8_t(seconds >> (8 * (3 - byte)));
    } else {
        if (texts.value.size() > 6)
            qFatal("a value has six characters at most: %s", qPrintable(texts.value));
        // Right-justified into block[2..7]: "1.25" becomes "  1.25", whose point sits at index 3,
        // so it is refused for items 0..22.
        const QByteArray value = texts.value.rightJustified(6).toLatin1();
        // Items 0..22 show a point there as a space: the meter cannot show such a text.
        if (block[0] <= 22 && value[3] == '.')
            qFatal("%s cannot show a point in the fourth place: %s", qPrintable(texts.item),
                   value.constData());
        std::copy(value.begin(), value.end(), block.begin() + 2);
    }
    // Decoded with the same item and unit name tables as a real answer's block.
    return *decodeBlock(block.data(), itemNameTable(), unitNameTable());
}

std::vector<Reading> meterReadings(const std::vector<MeterTexts> &texts) {
    std::vector<Reading> readings;
    for (const MeterTexts &each : texts)
        readings.push_back(meterReading(each));
    return readings;
}
