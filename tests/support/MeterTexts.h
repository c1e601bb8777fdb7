#pragma once

// Readings written as the texts the meter shows (item, value, unit) for tests of what takes
// readings: each is made into the reading block the meter sends for it and decoded as an
// answer's block is, so the number comes from the decoder, not from the test.

#include "measure/Reading.h"

#include <vector>

struct MeterTexts {
    QString item;  // a name of the item table, or "?" and a code outside it ("?60")
    QString value; // at most six characters, right-aligned as the meter sends them; "mm:ss" for TIME
    QString unit;  // a text of the unit table, or "?" and a code outside it
};

Reading meterReading(const MeterTexts &texts);
std::vector<Reading> meterReadings(const std::vector<MeterTexts> &texts);
