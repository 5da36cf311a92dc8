// The preview picture through the system's own decoder: bitmaps and JPEGs
// stretched to the preview area, and every way a picture is refused.
#include <gtest/gtest.h>

#include "preview/picture.h"
#include "support/pictures.h"
#include "support/temp_folder.h"

namespace {


// The colour at the centre of each quarter of a 350 x 150 bitmap.
std::vector<COLORREF> QuarterCentres(HBITMAP bitmap) {
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(memory, bitmap);
  std::vector<COLORREF> colours;
  for (const int y : {37, 112})
    for (const int x : {87, 262}) colours.push_back(GetPixel(memory, x, y));
  SelectObject(memory, old);
  DeleteDC(memory);
  return colours;
}

struct Loadable {
  const char* name;
  const char* fileName;
  bool jpeg;
};

class PictureLoads : public testing::TestWithParam<Loadable> {};

TEST_P(PictureLoads, StretchedToTheAreaTheRightWayUp) {
  TempFolder temp;
  const std::string path = temp / GetParam().fileName;
  WriteTestFile(path, GetParam().jpeg ? JpegFile(kQuadrants) : BitmapFile(kQuadrants));
  HBITMAP bitmap = LoadStretchedPicture(path, 350, 150);
  ASSERT_NE(bitmap, nullptr);
  BITMAP size{};
  GetObjectA(bitmap, sizeof size, &size);
  EXPECT_EQ(size.bmWidth, 350);
  EXPECT_EQ(size.bmHeight, 150);
  const std::vector<COLORREF> seen = QuarterCentres(bitmap);
  const COLORREF expected[] = {kRed, kGreen, kBlue, kYellow};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(seen[i], expected[i])) << i << ": " << std::hex << seen[i];
  DeleteObject(bitmap);
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureLoads,
                         testing::Values(Loadable{"Bitmap", "p.bmp", false},
                                         Loadable{"BitmapUpperCase", "p.BMP", false},
                                         Loadable{"Jpeg", "p.jpg", true},
                                         Loadable{"JpegLongExtension", "p.JPEG", true}),
                         [](const testing::TestParamInfo<Loadable>& info) {
                           return std::string(info.param.name);
                         });

TEST(Picture, RefusedWhenTheExtensionOrContentIsWrong) {
  TempFolder temp;
  const std::pair<const char*, std::string> cases[] = {
      {"p.png", BitmapFile(kQuadrants)},              // an extension the loader does not know
      {"p", BitmapFile(kQuadrants)},                  // none at all
      {"p.jpg", BitmapFile(kQuadrants)},              // a bitmap under a JPEG name
      {"p.bmp", JpegFile(kQuadrants)},                // and the other way round
      {"p.bmp", "BM but nothing of a bitmap after"},  // damaged
      {"p.jpg", JpegFile(kQuadrants).substr(0, 40)},  // cut short
      {"p.bmp", ""},                                  // empty
  };
  for (const auto& [name, content] : cases) {
    const std::string path = temp / name;
    WriteTestFile(path, content);
    HBITMAP bitmap = LoadStretchedPicture(path, 350, 150);
    EXPECT_EQ(bitmap, nullptr) << name << " " << content.size();
    if (bitmap != nullptr) DeleteObject(bitmap);
    DeleteFileA(path.c_str());
  }
  EXPECT_EQ(LoadStretchedPicture(temp / "missing.bmp", 350, 150), nullptr);
}

}  // namespace
