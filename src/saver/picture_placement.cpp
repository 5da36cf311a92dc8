#include "saver/picture_placement.h"

#include <algorithm>
#include <cstdint>

namespace {

// a * b / c rounded to the nearest whole number, at least 1; the products of
// two picture sides do not fit in 32 bits.
int Scaled(int a, int b, int c) {
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  return static_cast<int>(
      std::max<std::int64_t>(1, (2 * product + c) / (2 * static_cast<std::int64_t>(c))));
}

}  // namespace

PicturePlacement PlacePicture(int pictureWidth, int pictureHeight, int windowWidth,
                              int windowHeight, format::PictureScaling scaling) {
  const int pw = std::max(1, pictureWidth), ph = std::max(1, pictureHeight);
  const int ww = std::max(1, windowWidth), wh = std::max(1, windowHeight);
  // Compared as cross products: wider than the window, or not.
  const bool wider = static_cast<std::int64_t>(pw) * wh > static_cast<std::int64_t>(ph) * ww;
  PicturePlacement placement;
  if (scaling == format::PictureScaling::kFill) {
    placement.target = {0, 0, ww, wh};
    if (wider) {
      const int width = std::min(pw, Scaled(ph, ww, wh));
      placement.source = {(pw - width) / 2, 0, width, ph};
    } else {
      const int height = std::min(ph, Scaled(pw, wh, ww));
      placement.source = {0, (ph - height) / 2, pw, height};
    }
    return placement;
  }
  placement.source = {0, 0, pw, ph};
  if (wider) {
    const int height = std::min(wh, Scaled(ph, ww, pw));
    placement.target = {0, (wh - height) / 2, ww, height};
  } else {
    const int width = std::min(ww, Scaled(pw, wh, ph));
    placement.target = {(ww - width) / 2, 0, width, wh};
  }
  return placement;
}
