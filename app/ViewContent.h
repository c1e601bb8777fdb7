#pragma once

#include "output/TextLayouts.h"

class GridControl;

// The record grid's cells, read once at the moment a save or printout needs them.
CellRows gridCells(const GridControl &grid);
