/*
 * Sizes the window's DataGrid to the row count and five columns, then fills every cell through the
 * grid's own setters, so each setTextMatrix lands inside the grid.
 */
#include "support/GridFill.h"

#include "app/GridControl.h"
#include "support/WindowControls.h"

void setGrid(const QObject &window, const CellRows &rows) {
    GridControl &grid = control<GridControl>(window, QStringLiteral("DataGrid"));
    grid.setRows(int(rows.size()));
    grid.setCols(5);
    for (size_t row = 0; row < rows.size(); ++row)
        for (int column = 0; column < 5; ++column)
            grid.setTextMatrix(int(row), column, rows[row].value(column));
}
