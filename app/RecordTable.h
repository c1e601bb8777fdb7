#pragma once

#include "measure/Reading.h"

#include <cstdint>
#include <vector>

class GridControl;
class QLabel;

// The record grid with its tally: the records of a download written two rows each, and how many
// the meter holds against how many were read.
class RecordTable {
public:
    RecordTable(GridControl &DataGrid, QLabel &StatusBar1Records);

    void GridInit();
    void RecordDataHandle(int16_t first, const std::vector<ReadingBlocks> &records);
    // The records the meter announced before a download, however many a download can read.
    void KeepRecordsHeld(int held);
    // Clear: an empty grid, and no tally of records it no longer shows.
    void clear();

private:
    void emptyGridRows(int fromRow, int toRow);
    void ShowRecordsRead(int recordsRead);

    GridControl &DataGrid;
    QLabel &StatusBar1Records;
    int recordsHeld = 0;
};
