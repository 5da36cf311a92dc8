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
      {"fish.png", PictureFormat::kUnknown},
      {"album.jpg\\cover", PictureFormat::kUnknown},  // the folder's extension is not the file's
      {"bmp", PictureFormat::kUnknown},
      {"", PictureFormat::kUnknown},
  };
  for (const auto& [name, format] : cases) EXPECT_EQ(PictureFormatOf(name), format) << name;
}

}  // namespace
