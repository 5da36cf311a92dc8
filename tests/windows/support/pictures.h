// Picture files for the preview tests, made here so each test says what it
// shows: a grid of flat-coloured cells, as a Windows bitmap or a JPEG.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Cells in rows, top row first; every row has the same number of cells.
using ColourGrid = std::vector<std::vector<COLORREF>>;

// A 24-bit bitmap file, each cell `cell` x `cell` pixels.
std::string BitmapFile(const ColourGrid& cells, int cell = 8);
// A baseline JPEG file whose 8 x 8 blocks are the cells (each block flat, so
// only its average is coded and the colours come back almost exactly).
std::string JpegFile(const ColourGrid& cells);

// Whether two colours differ by at most `tolerance` in each channel.
bool Near(COLORREF a, COLORREF b, int tolerance = 24);
