/*
 * Copies every cell of the record grid, row by row and column by column, into rows of texts for a
 * save or printout.
 */
#include "app/ViewContent.h"

#include "app/GridControl.h"

CellRows gridCells(const GridControl &grid) {
    CellRows rows(size_t(grid.Rows()));
    for (int row = 0; row < grid.Rows(); ++row)
        for (int column = 0; column < grid.Cols(); ++column)
            rows[size_t(row)] << grid.TextMatrix(row, column);
    return rows;
}
