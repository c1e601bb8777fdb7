#pragma once

#include "output/TextLayouts.h"

class QObject;

// Puts the rows into the window's record grid as five columns; cells a row does not give are left
// empty. The grid's own setters, for tests of what is done with whatever the grid shows.
void setGrid(const QObject &window, const CellRows &rows);
