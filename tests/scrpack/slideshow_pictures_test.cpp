// `scrpack slideshow` over real pictures, in-process: every accepted format
// decoded, pictures beyond --max-size scaled down (a camera JPEG turned
// upright, GIF and TIFF as PNG), the rest stored as they are, the preview a
// 350 x 150 JPEG, damaged pictures refused by name. The package is checked
// through the extract command, the stored pictures with stb_image.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "format/exif_orientation.h"
#include "format/slideshow_settings.h"
#include "scrpack/commands.h"
#include "scrpack/pictures.h"
#include "scrpack/slideshow.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using scrpack::Picture;

constexpr std::size_t kHeader = 667136;  // where the package header starts: InstallerType

struct Rgba {
  std::uint8_t r, g, b, a;
};
constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kClear{255, 255, 255, 0};

// Four quadrants: red top left, green top right, blue bottom left, and
// white bottom right, transparent when `alpha`.
Picture Quadrants(int width, int height, bool alpha = false) {
  Picture picture{width, height, alpha, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool right = x >= width / 2, bottom = y >= height / 2;
      const Rgba c = !bottom ? (right ? kGreen : kRed) : (right ? Rgba{255, 255, 255, 255} : kBlue);
      picture.rgba.insert(picture.rgba.end(), {c.r, c.g, c.b, alpha && right && bottom ? std::uint8_t{0} : c.a});
    }
  }
  return picture;
}

void Put16(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// One frame of two colours (red left half, blue right half). The LZW codes
// are written 3 bits wide, a clear code before every second pixel, so the
// code width never grows: the simplest GIF a decoder must read.
Bytes Gif(int width, int height) {
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(gif, static_cast<unsigned>(width));
  Put16(gif, static_cast<unsigned>(height));
  gif.insert(gif.end(), {0x81, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0});  // 4 colours
  gif.push_back(0x2C);
  Put16(gif, 0), Put16(gif, 0), Put16(gif, static_cast<unsigned>(width)), Put16(gif, static_cast<unsigned>(height));
  gif.push_back(0);
  gif.push_back(2);  // LZW minimum code size: clear 4, end 5
  Bytes codes;
  unsigned bits = 0, count = 0;
  const auto emit = [&](unsigned code) {
    bits |= code << count;
    for (count += 3; count >= 8; count -= 8, bits >>= 8) codes.push_back(static_cast<std::uint8_t>(bits));
  };
  for (int i = 0; i < width * height; ++i) {
    if (i % 2 == 0) emit(4);
    emit(i % width < width / 2 ? 0 : 1);
  }
  emit(5);
  if (count > 0) codes.push_back(static_cast<std::uint8_t>(bits));
  for (std::size_t at = 0; at < codes.size(); at += 255) {
    const std::size_t size = std::min<std::size_t>(255, codes.size() - at);
    gif.push_back(static_cast<std::uint8_t>(size));
    gif.insert(gif.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
               codes.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  gif.push_back(0);
  gif.push_back(0x3B);
  return gif;
}

// A JPEG whose EXIF block says to show it turned (an APP1 segment after SOI,
// little-endian IFD0 with the one Orientation entry).
Bytes WithOrientation(const Bytes& jpeg, std::uint16_t orientation) {
  const Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                      static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};
  const std::size_t length = tiff.size() + 8;
  Bytes app1 = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length),
                'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), app1.begin(), app1.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An uncompressed RGB TIFF, little-endian, one strip: the tags every TIFF
// reader needs, in tag order.
Bytes Tiff(const Picture& picture) {
  const std::uint32_t width = static_cast<std::uint32_t>(picture.width);
  const std::uint32_t height = static_cast<std::uint32_t>(picture.height);
  const std::uint32_t pixels = width * height * 3;
  const std::uint16_t entries = 10;
  const std::uint32_t ifd = 8, bitsAt = ifd + 2 + entries * 12 + 4, stripAt = bitsAt + 6;
  Bytes tiff = {'I', 'I', 42, 0};
  const auto u32 = [&](std::uint32_t v) { Put16(tiff, v & 0xFFFF), Put16(tiff, v >> 16); };
  u32(ifd);
  Put16(tiff, entries);
  const auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
    Put16(tiff, tag), Put16(tiff, type), u32(count), u32(value);
  };
  entry(256, 4, 1, width);       // ImageWidth
  entry(257, 4, 1, height);      // ImageLength
  entry(258, 3, 3, bitsAt);      // BitsPerSample: 8, 8, 8 at bitsAt
  entry(259, 3, 1, 1);           // Compression: none
  entry(262, 3, 1, 2);           // PhotometricInterpretation: RGB
  entry(273, 4, 1, stripAt);     // StripOffsets
  entry(277, 3, 1, 3);           // SamplesPerPixel
  entry(278, 4, 1, height);      // RowsPerStrip
  entry(279, 4, 1, pixels);      // StripByteCounts
  entry(284, 3, 1, 1);           // PlanarConfiguration: contiguous
  u32(0);
  Put16(tiff, 8), Put16(tiff, 8), Put16(tiff, 8);
  for (std::size_t i = 0; i < picture.rgba.size(); i += 4)
    tiff.insert(tiff.end(), picture.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                picture.rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
  return tiff;
}

// A stored picture as stb_image reads it: RGBA, with the channels the file has.
struct Decoded {
  int width = 0, height = 0, channels = 0;
  Bytes rgba;
  Rgba At(int x, int y) const {
    const std::uint8_t* p = &rgba.at((static_cast<std::size_t>(y) * width + x) * 4);
    return {p[0], p[1], p[2], p[3]};
  }
};

Decoded Decode(const Bytes& bytes) {
  Decoded out;
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &out.width, &out.height,
                                          &out.channels, 4);
  if (pixels) {
    out.rgba.assign(pixels, pixels + static_cast<std::size_t>(out.width) * out.height * 4);
    stbi_image_free(pixels);
  }
  return out;
}

// Within `tolerance` on every colour channel (JPEG and filtering blur a little).
testing::AssertionResult Near(Rgba actual, Rgba expected, int tolerance = 40) {
  const auto off = [&](int a, int b) { return a - b > tolerance || b - a > tolerance; };
  if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b))
    return testing::AssertionFailure() << "colour " << int(actual.r) << "," << int(actual.g) << ","
                                       << int(actual.b) << " is not near " << int(expected.r) << ","
                                       << int(expected.g) << "," << int(expected.b);
  return testing::AssertionSuccess();
}

class SlideshowPictures : public testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    dir_ = fs::temp_directory_path() /
           ("scrpack-pictures-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
            "-" + std::to_string(serial++));
    // Stand-ins for the three programs taken from the stubs folder.
    WriteFile(dir_ / "stubs/install-win64.exe", Bytes(700, 'W'));
    WriteFile(dir_ / "stubs/impborl-win64.dll", Bytes(33, 'D'));
    WriteFile(dir_ / "stubs/slideshow-win64.scr", Bytes(900, 'V'));
    options_.dir = (dir_ / "pics").string();
    options_.title = "Pictures";
    options_.output = (dir_ / "s.exe").string();
    options_.arch = scrpack::Arch::kWin64;
    options_.stubsDir = (dir_ / "stubs").string();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Runs the command; its stdout.
  std::string Make() {
    testing::internal::CaptureStdout();
    try {
      scrpack::RunSlideshow(options_);
    } catch (...) {
      testing::internal::GetCapturedStdout();
      throw;
    }
    return testing::internal::GetCapturedStdout();
  }

  // The installed files of the package made, below x/install.
  fs::path Extracted() {
    testing::internal::CaptureStdout();
    scrpack::RunExtract(options_.output, (dir_ / "x").string());
    testing::internal::GetCapturedStdout();
    return dir_ / "x/install";
  }

  fs::path dir_;
  scrpack::SlideshowOptions options_;
};

struct Stored {
  const char* input;   // below pics/
  const char* stored;  // its path in the package ("\"-separated in pictures.lst)
  int width, height;   // as stored
  int channels;        // as stb_image reports them for the stored file
};

TEST_F(SlideshowPictures, PicturesLargerThanTheBoxAreScaledDownInTheirFormat) {
  WriteFile(dir_ / "pics/a.png", scrpack::EncodePng(Quadrants(80, 60, true)));
  WriteFile(dir_ / "pics/b.bmp", scrpack::EncodeBmp(Quadrants(100, 20)));
  WriteFile(dir_ / "pics/c.gif", Gif(60, 60));
  // Stored 80 x 40, shown turned right: 40 x 80 upright.
  WriteFile(dir_ / "pics/sub/d.jpg", WithOrientation(scrpack::EncodeJpeg(Quadrants(80, 40), 95), 6));
  WriteFile(dir_ / "pics/f.bmp", scrpack::EncodeBmp(Quadrants(20, 10)));
  WriteFile(dir_ / "pics/notes.txt", Bytes(5, 'n'));
  std::vector<Stored> expected = {
      {"a.png", "a.png", 40, 30, 4},
      {"b.bmp", "b.bmp", 40, 8, 3},
      {"c.gif", "c.png", 30, 30, 3},
      {"e.tif", "e.png", 40, 13, 3},
      {"f.bmp", "f.bmp", 20, 10, 3},  // within the box: as it is
      {"sub/d.jpg", "sub/d.jpg", 15, 30, 3},
  };
  WriteFile(dir_ / "pics/e.tif", Tiff(Quadrants(90, 30)));
  const Bytes unscaled = ReadFile(dir_ / "pics/f.bmp");
  options_.maxSize = scrpack::MaxSize{40, 30};
  options_.settings.Background = 0x302010;  // RGB 10 20 30
  const std::string out = Make();

  EXPECT_NE(out.find("skipped notes.txt: not a picture (.bmp, .jpg, .jpeg, .png, .gif, .tif, .tiff)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("scaled 5 of 6 pictures to fit 40x30: "), std::string::npos) << out;
  const Bytes package = ReadFile(options_.output);
  ASSERT_GT(package.size(), kHeader);
  EXPECT_EQ(package[kHeader], 8) << "a JPEG preview, though the first picture is a PNG";

  const fs::path install = Extracted();
  std::string list;
  for (const Stored& s : expected) {
    std::string path = s.stored;
    std::replace(path.begin(), path.end(), '/', '\\');
    list += path + "\r\n";
    EXPECT_FALSE(std::string(s.input) != s.stored && fs::exists(install / s.input)) << s.input;
    const Bytes bytes = ReadFile(install / s.stored);
    ASSERT_FALSE(bytes.empty()) << s.stored;
    const Decoded picture = Decode(bytes);
    EXPECT_EQ(picture.width, s.width) << s.stored;
    EXPECT_EQ(picture.height, s.height) << s.stored;
    EXPECT_EQ(picture.channels, s.channels) << s.stored;
  }
  EXPECT_EQ(ReadFile(install / "pictures.lst"), Bytes(list.begin(), list.end()));
  EXPECT_EQ(ReadFile(install / "f.bmp"), unscaled);
  EXPECT_EQ(ReadFile(install / "b.bmp").at(0), 'B');

  // Turned upright: the stored top-left quadrant (red) shows at the top right,
  // and no EXIF orientation is left to turn it again.
  const Bytes jpeg = ReadFile(install / "sub/d.jpg");
  const Decoded upright = Decode(jpeg);
  ASSERT_EQ(upright.width, 15);
  EXPECT_TRUE(Near(upright.At(11, 7), kRed));
  EXPECT_TRUE(Near(upright.At(3, 7), kBlue));
  EXPECT_TRUE(Near(upright.At(11, 22), kGreen));
  EXPECT_EQ(format::JpegOrientation(jpeg), format::Orientation::kUpright);

  // The TIFF's colours come through in their places.
  const Decoded tiff = Decode(ReadFile(install / "e.png"));
  ASSERT_EQ(tiff.width, 40);
  EXPECT_TRUE(Near(tiff.At(5, 2), kRed));
  EXPECT_TRUE(Near(tiff.At(35, 2), kGreen));
  EXPECT_TRUE(Near(tiff.At(5, 11), kBlue));

  // Alpha survives scaling: the transparent quadrant stays transparent and
  // does not bleed into its neighbours.
  const Decoded png = Decode(ReadFile(install / "a.png"));
  ASSERT_EQ(png.width, 40);
  EXPECT_LT(png.At(35, 25).a, 10);
  EXPECT_EQ(png.At(5, 5).a, 255);
  EXPECT_TRUE(Near(png.At(18, 25), kBlue, 20));

  // The preview: the first picture fitted into 350 x 150 (200 x 150, centred),
  // bars and its transparent part in the background colour.
  const Decoded preview = Decode(ReadFile(install / "preview.jpg"));
  ASSERT_EQ(preview.width, 350);
  ASSERT_EQ(preview.height, 150);
  const Rgba background{0x10, 0x20, 0x30, 255};
  EXPECT_TRUE(Near(preview.At(10, 75), background, 12));
  EXPECT_TRUE(Near(preview.At(340, 75), background, 12));
  EXPECT_TRUE(Near(preview.At(75 + 50, 37), kRed));
  EXPECT_TRUE(Near(preview.At(75 + 150, 112), background, 12));
}

TEST_F(SlideshowPictures, WithoutABoxEveryPictureIsStoredByteForByte) {
  const std::pair<const char*, Bytes> pictures[] = {
      {"a.jpg", WithOrientation(scrpack::EncodeJpeg(Quadrants(64, 48), 90), 6)},
      {"b.gif", Gif(50, 40)},
      {"c.png", scrpack::EncodePng(Quadrants(300, 200, true))},
  };
  for (const auto& [name, bytes] : pictures) WriteFile(dir_ / "pics" / name, bytes);
  options_.maxSize.reset();
  const std::string out = Make();
  EXPECT_EQ(out.find("scaled"), std::string::npos) << out;

  const fs::path install = Extracted();
  for (const auto& [name, bytes] : pictures) EXPECT_EQ(ReadFile(install / name), bytes) << name;
  // The preview still comes from the first picture, turned upright: 48 x 64
  // fitted to 113 x 150 in the middle, red at its top right.
  const Decoded preview = Decode(ReadFile(install / "preview.jpg"));
  ASSERT_EQ(preview.width, 350);
  EXPECT_TRUE(Near(preview.At(175 + 28, 37), kRed));
  EXPECT_TRUE(Near(preview.At(175 - 28, 37), kBlue));
  EXPECT_TRUE(Near(preview.At(20, 75), Rgba{0, 0, 0, 255}, 12));
}

TEST_F(SlideshowPictures, AScaledGifKeepsItsNameWhenItsPngNameIsTaken) {
  WriteFile(dir_ / "pics/x.gif", Gif(60, 60));
  WriteFile(dir_ / "pics/X.png", scrpack::EncodePng(Quadrants(60, 60)));
  options_.maxSize = scrpack::MaxSize{30, 30};
  const std::string out = Make();
  EXPECT_NE(out.find("x.gif as it is: its scaled copy would be \"x.png\", the name of another picture"),
            std::string::npos)
      << out;
  const fs::path install = Extracted();
  EXPECT_EQ(ReadFile(install / "x.gif"), ReadFile(dir_ / "pics/x.gif"));
  EXPECT_EQ(Decode(ReadFile(install / "X.png")).width, 30);
}

TEST_F(SlideshowPictures, DamagedPicturesAreRefusedByName) {
  const Bytes png = scrpack::EncodePng(Quadrants(64, 64));
  Bytes huge = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                0, 0, 0x2E, 0xE0, 0, 0, 0x27, 0x10, 8, 6, 0, 0, 0, 0, 0, 0, 0};  // 12000 x 10000
  struct Case {
    const char* name;
    Bytes bytes;
    bool withBox;  // without a box, only the first picture (the preview's) is read
    const char* why;
  } cases[] = {
      {"b.png", Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)), true, "not a readable PNG picture"},
      {"b.jpg", Bytes(300, 0x5A), true, "not a readable JPEG picture"},
      {"b.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 4, 0}, true, "not a readable GIF picture"},
      {"b.png", huge, true, "12000 x 10000 pixels; pictures above 100 megapixels are refused"},
      {"0.jpg", Bytes(300, 0x5A), false, "not a readable JPEG picture"},
      {"b.tif", Bytes{'I', 'I', 42, 0, 0xF0, 0, 0, 0, 1, 2, 3}, true, "not a readable TIFF picture"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "pics");
    WriteFile(dir_ / "pics/a.bmp", scrpack::EncodeBmp(Quadrants(8, 8)));
    WriteFile(dir_ / "pics" / c.name, c.bytes);
    options_.maxSize = c.withBox ? std::optional(scrpack::kDefaultMaxSize) : std::nullopt;
    try {
      Make();
      ADD_FAILURE() << c.name << " " << c.why << ": accepted";
    } catch (const scrpack::FileError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find((dir_ / "pics" / c.name).string() + ": "), std::string::npos) << message;
      EXPECT_NE(message.find(c.why), std::string::npos) << message;
    }
    EXPECT_FALSE(fs::exists(options_.output)) << c.name;
  }
}

TEST_F(SlideshowPictures, ThePreviewCanBeAnyAcceptedPicture) {
  WriteFile(dir_ / "pics/a.bmp", scrpack::EncodeBmp(Quadrants(8, 8)));
  WriteFile(dir_ / "other/p.gif", Gif(30, 30));
  WriteFile(dir_ / "other/p.txt", Bytes(3, 'p'));
  options_.preview = (dir_ / "other/p.gif").string();
  Make();
  const Decoded preview = Decode(ReadFile(Extracted() / "preview.jpg"));
  ASSERT_EQ(preview.width, 350);
  EXPECT_TRUE(Near(preview.At(175 - 30, 75), kRed));  // the GIF's left half
  EXPECT_TRUE(Near(preview.At(175 + 30, 75), kBlue));

  options_.preview = (dir_ / "other/p.txt").string();
  try {
    Make();
    ADD_FAILURE() << "a text file as the preview";
  } catch (const scrpack::UsageError& error) {
    EXPECT_NE(std::string(error.what()).find("--preview takes a picture (.bmp, .jpg"), std::string::npos)
        << error.what();
  }
}

// Cut short or with bytes changed, a picture of each format either decodes
// (decoders fill what is missing) or is refused by name; under the native
// build's sanitizers any read out of bounds fails the test.
TEST(PictureDecoding, DamagedBytesGiveAPictureOrAnErrorNeverACrash) {
  const Picture quadrants = Quadrants(24, 16, true);
  const std::pair<PictureFormat, Bytes> pictures[] = {
      {PictureFormat::kBitmap, scrpack::EncodeBmp(quadrants)},
      {PictureFormat::kJpeg, WithOrientation(scrpack::EncodeJpeg(quadrants, 90), 6)},
      {PictureFormat::kPng, scrpack::EncodePng(quadrants)},
      {PictureFormat::kGif, Gif(24, 16)},
      {PictureFormat::kTiff, Tiff(quadrants)},
  };
  std::uint32_t seed = 1;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (const auto& [format, good] : pictures) {
    std::vector<Bytes> damaged;
    for (std::size_t size = 0; size < good.size(); size += 1 + good.size() / 60)
      damaged.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    for (int i = 0; i < 60; ++i) {
      Bytes bytes = good;
      for (int flips = 0; flips < 3; ++flips) bytes[next() % bytes.size()] ^= static_cast<std::uint8_t>(1 + next() % 255);
      damaged.push_back(bytes);
    }
    for (const Bytes& bytes : damaged) {
      try {
        const Picture picture = scrpack::DecodePicture(bytes, format, "pic");
        EXPECT_EQ(picture.rgba.size(), static_cast<std::size_t>(picture.width) * picture.height * 4);
      } catch (const scrpack::FileError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("pic: ", 0), 0u) << error.what();
      }
    }
  }
}

TEST(SlideshowOptions, MaxSizeAndBackgroundAreParsedStrictly) {
  const struct {
    const char* text;
    bool ok;
    int width, height;
  } sizes[] = {{"3840x2160", true, 3840, 2160}, {"640X480", true, 640, 480}, {"none", true, 0, 0},
               {"1x65535", true, 1, 65535},     {"0x100", false, 0, 0},    {"100x", false, 0, 0},
               {"65536x1", false, 0, 0},        {"10x10x10", false, 0, 0}, {"-5x10", false, 0, 0},
               {"", false, 0, 0}};
  for (const auto& c : sizes) {
    std::optional<scrpack::MaxSize> box = scrpack::MaxSize{7, 7};
    const std::string problem = scrpack::ParseMaxSize(c.text, box);
    EXPECT_EQ(problem.empty(), c.ok) << c.text << ": " << problem;
    if (!c.ok) {
      EXPECT_NE(problem.find("such as 3840x2160, or none"), std::string::npos) << problem;
    } else if (c.width == 0) {
      EXPECT_FALSE(box) << c.text;
    } else {
      ASSERT_TRUE(box) << c.text;
      EXPECT_EQ(box->width, c.width);
      EXPECT_EQ(box->height, c.height);
    }
  }
  const struct {
    const char* text;
    bool ok;
    std::uint32_t colour;  // COLORREF 0x00BBGGRR
  } colours[] = {{"FF8000", true, 0x0080FF}, {"#00ff01", true, 0x01FF00}, {"000000", true, 0},
                 {"12345", false, 0},       {"GG0000", false, 0},       {"1234567", false, 0}};
  for (const auto& c : colours) {
    std::uint32_t colour = 0xABCDEF;
    const std::string problem = scrpack::ParseBackground(c.text, colour);
    EXPECT_EQ(problem.empty(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(colour, c.colour) << c.text;
    }
  }
}

}  // namespace
