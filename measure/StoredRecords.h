#pragma once

// The meter's stored records as the record table shows them. Pure: texts in, texts out.

#include "measure/Reading.h"

#include <QStringList>

#include <vector>

// A block's cells in the record table: the item name, and the reading (the value without the
// meter's padding, then the unit); empty for an empty block.
QString recordItemCell(const std::optional<Reading> &block);
QString recordReadingCell(const std::optional<Reading> &block);

// The table cells a download leaves in a fresh grid: per record a row of "NO.n" and the item
// names and a row of the readings, five cells each; with no record, the fresh grid's two rows
// with "NO." alone.
std::vector<QStringList> recordTableCells(const std::vector<ReadingBlocks> &records);

// What the window's status bar and the headless download say when the meter holds more records
// than a download can read: "The meter holds 250 records; the first 201 were read."
QString recordsHeldText(int held, int read);
