#pragma once

// One reading block decoded once: the texts the panel and the record table show, and the number
// the log, the statistics, the alarms and the network outputs take. Pure: bytes in, values out.

#include "measure/ReadingBlock.h"

#include <array>
#include <optional>
#include <vector>

struct BaseNumber {
    QString decimal;  // plain decimal, exactly as the meter showed it: "1200", "0.00005", "-0.87"
    double value = 0; // the same number, for sums and comparisons
};

struct Reading {
    uint8_t itemCode = 0;
    uint8_t unitCode = 0;
    QString item;  // "U1"
    QString value; // " 230.1" as the panel shows it: power factors lose the meter's padding
    QString unit;  // "V"
    // The unit's base unit when readings in it are numbers: "V", "" for a plain number.
    std::optional<QString> baseUnit;
    // The value in baseUnit, where the meter sent a number.
    std::optional<BaseNumber> number;
    bool overload = false; // beyond the meter's range: the unit shows "OL."
};

// A time reading: the TIME item, or a reading in one of the time units.
bool isTimeReading(const Reading &reading);

// The value as the record table shows it: without the meter's padding.
QString trimmedValue(const Reading &reading);

// The reading of the block at `block` (8 readable bytes), or nothing for an empty block. The
// frame is left as it came: the dot rule is applied to a copy.
std::optional<Reading> decodeBlock(const uint8_t *block, const ItemNameTable &names, const UnitNameTable &units);

// A realtime answer and a stored record each hold four reading blocks.
constexpr int BlocksPerGroup = 4;
// Four reading blocks in the meter's order, decoded; an empty block holds no reading.
using ReadingBlocks = std::array<std::optional<Reading>, BlocksPerGroup>;

// The four blocks from `firstBlock` on.
ReadingBlocks decodeBlocks(const uint8_t *firstBlock, const ItemNameTable &names, const UnitNameTable &units);

// The blocks that hold a reading, in order.
std::vector<Reading> presentReadings(const ReadingBlocks &blocks);
