// Picture files for the preview and slideshow tests, made here so each test
// says what it shows: a grid of flat-coloured cells, as a Windows bitmap or a
// JPEG, or as pixels written in any format the slideshow reads.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Cells in rows, top row first; every row has the same number of cells.
using ColourGrid = std::vector<std::vector<COLORREF>>;

// A 24-bit bitmap file, each cell `cell` x `cell` pixels.
std::string BitmapFile(const ColourGrid& cells, int cell = 8);
// A baseline JPEG file whose 8 x 8 blocks are the cells (each block flat, so
// only its average is coded and the colours come back almost exactly).
std::string JpegFile(const ColourGrid& cells);

// A picture as 8-bit red, green, blue and alpha per pixel, top row first.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The grid with cells of cellWidth x cellHeight pixels; `alpha`, when given,
// has one value per cell (0 clear, 255 opaque), else every cell is opaque.
Pixels GridPixels(const ColourGrid& cells, int cellWidth, int cellHeight,
                  const std::vector<std::vector<std::uint8_t>>& alpha = {});
// The picture turned 90 degrees counter-clockwise, as a camera held on its
// side stores it (EXIF orientation 6 turns it back).
Pixels TurnedLeft(const Pixels& pixels);

// Files of the pixels: 24-bit bitmap, baseline JPEG (quality 95) optionally
// with an EXIF block that holds only `exifOrientation`, and PNG with alpha
// (stb_image_write); an uncompressed RGB TIFF. The alpha is dropped where the
// format has none.
std::string BmpFile(const Pixels& pixels);
std::string JpegPhoto(const Pixels& pixels, int exifOrientation = 0);
std::string PngFile(const Pixels& pixels);
std::string TiffFile(const Pixels& pixels);
// An animated GIF of these frames, one second each, all of one size and of at
// most four colours between them (alpha dropped).
std::string GifFile(const std::vector<Pixels>& frames);

// Four colours far apart, one to each quarter of a picture.
inline constexpr COLORREF kRed = RGB(220, 30, 30);
inline constexpr COLORREF kGreen = RGB(30, 200, 60);
inline constexpr COLORREF kBlue = RGB(30, 60, 220);
inline constexpr COLORREF kYellow = RGB(240, 220, 40);
inline const ColourGrid kQuadrants = {{kRed, kGreen}, {kBlue, kYellow}};

// Whether two colours differ by at most `tolerance` in each channel.
bool Near(COLORREF a, COLORREF b, int tolerance = 24);
