// Which files go to the picture loader, by name alone.
#include "format/picture_format.h"

#include <gtest/gtest.h>

namespace {

TEST(PictureFormat, ByTheLastExtensionInAnyCase) {
  const std::pair<const char*, PictureFormat> cases[] = {
      {"fish.bmp", PictureFormat::kBitmap},
      {"sea\\FISH.BMP", PictureFormat::kBitmap},
      {"a.b.JpEg", PictureFormat::kJpeg},
      {"photos/x.jpg", PictureFormat::kJpeg},
      {"fish.bmp.txt", PictureFormat::kUnknown},
      {"shot.PNG", PictureFormat::kPng},
      {"anim.gif", PictureFormat::kGif},
      {"scan.tif", PictureFormat::kTiff},
      {"scan.TIFF", PictureFormat::kTiff},
      {"fish.webp", PictureFormat::kUnknown},
      {"album.jpg\\cover", PictureFormat::kUnknown},  // the folder's extension is not the file's
      {"bmp", PictureFormat::kUnknown},
      {"", PictureFormat::kUnknown},
  };
  for (const auto& [name, format] : cases) EXPECT_EQ(PictureFormatOf(name), format) << name;
}

TEST(PictureFormat, ThePreviewTakesBitmapsAndJpegsOnly) {
  EXPECT_TRUE(IsPreviewFormat(PictureFormat::kBitmap));
  EXPECT_TRUE(IsPreviewFormat(PictureFormat::kJpeg));
  for (PictureFormat other : {PictureFormat::kPng, PictureFormat::kGif, PictureFormat::kTiff, PictureFormat::kUnknown})
    EXPECT_FALSE(IsPreviewFormat(other));
}

}  // namespace
