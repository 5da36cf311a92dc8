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

// Four colours far apart, one to each quarter of a picture.
inline constexpr COLORREF kRed = RGB(220, 30, 30);
inline constexpr COLORREF kGreen = RGB(30, 200, 60);
inline constexpr COLORREF kBlue = RGB(30, 60, 220);
inline constexpr COLORREF kYellow = RGB(240, 220, 40);
inline const ColourGrid kQuadrants = {{kRed, kGreen}, {kBlue, kYellow}};

// Whether two colours differ by at most `tolerance` in each channel.
bool Near(COLORREF a, COLORREF b, int tolerance = 24);
