// Where a picture goes in a window of another shape: the part of the picture
// that is drawn and the rectangle of the window it is drawn into, proportions
// kept. Portable arithmetic, tested natively.
#pragma once

#include "format/slideshow_settings.h"

struct PixelBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelBox&) const = default;
};

struct PicturePlacement {
  PixelBox source;  // in the picture's pixels
  PixelBox target;  // in the window's pixels
  bool operator==(const PicturePlacement&) const = default;
};

// Fit: the whole picture, as large as the window allows, centred; the rest of
// the window is left for bars. Fill: the whole window, the picture's middle
// part that has the window's shape. Sizes below 1 count as 1.
PicturePlacement PlacePicture(int pictureWidth, int pictureHeight, int windowWidth,
                              int windowHeight, format::PictureScaling scaling);
