// Where the slideshow puts a picture of another shape than its window.
#include "saver/picture_placement.h"

#include <gtest/gtest.h>

namespace {

using format::PictureScaling;

TEST(PicturePlacement, FitKeepsTheWholePictureAndFillCoversTheWindow) {
  struct Case {
    const char* what;
    int pictureWidth, pictureHeight;
    PictureScaling scaling;
    PicturePlacement expected;
  };
  // All into a 1024 x 768 window.
  const Case cases[] = {
      {"same shape, fit", 800, 600, PictureScaling::kFit, {{0, 0, 800, 600}, {0, 0, 1024, 768}}},
      {"same shape, fill", 800, 600, PictureScaling::kFill, {{0, 0, 800, 600}, {0, 0, 1024, 768}}},
      {"2:1, fit: bars top and bottom", 1000, 500, PictureScaling::kFit, {{0, 0, 1000, 500}, {0, 128, 1024, 512}}},
      {"1:2, fit: bars left and right", 300, 600, PictureScaling::kFit, {{0, 0, 300, 600}, {320, 0, 384, 768}}},
      {"2:1, fill: the sides cut", 1000, 500, PictureScaling::kFill, {{166, 0, 667, 500}, {0, 0, 1024, 768}}},
      {"1:2, fill: top and bottom cut", 300, 600, PictureScaling::kFill, {{0, 187, 300, 225}, {0, 0, 1024, 768}}},
      {"smaller than the window: enlarged", 40, 30, PictureScaling::kFit, {{0, 0, 40, 30}, {0, 0, 1024, 768}}},
      {"a thread of a picture keeps one pixel", 1, 1000, PictureScaling::kFit, {{0, 0, 1, 1000}, {511, 0, 1, 768}}},
      {"no size counts as one pixel", 0, 0, PictureScaling::kFit, {{0, 0, 1, 1}, {128, 0, 768, 768}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PicturePlacement placed = PlacePicture(c.pictureWidth, c.pictureHeight, 1024, 768, c.scaling);
    EXPECT_EQ(placed.source, c.expected.source) << placed.source.x << "," << placed.source.y << " "
                                                << placed.source.width << "x" << placed.source.height;
    EXPECT_EQ(placed.target, c.expected.target) << placed.target.x << "," << placed.target.y << " "
                                                << placed.target.width << "x" << placed.target.height;
  }
}

// Camera-sized pictures: the cross products leave 32 bits behind.
TEST(PicturePlacement, LargePicturesDoNotOverflow) {
  const PicturePlacement placed = PlacePicture(60000, 30000, 3840, 2160, PictureScaling::kFill);
  EXPECT_EQ(placed.source, (PixelBox{3333, 0, 53333, 30000}));
  const PicturePlacement fitted = PlacePicture(60000, 30000, 3840, 2160, PictureScaling::kFit);
  EXPECT_EQ(fitted.target, (PixelBox{0, 120, 3840, 1920}));
}

}  // namespace
