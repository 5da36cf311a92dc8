// The EXIF orientation of a JPEG: found in either byte order past other
// segments, and upright for anything damaged, missing or out of range.
#include "format/exif_orientation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Append(Bytes& out, std::initializer_list<std::uint8_t> bytes) { out.insert(out.end(), bytes); }

// An EXIF block's TIFF part with one IFD0 entry (plus a tag before it).
Bytes Tiff(bool little, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint16_t value) {
  Bytes tiff;
  auto u16 = [&](std::uint16_t v) {
    little ? Append(tiff, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)})
           : Append(tiff, {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
  };
  auto u32 = [&](std::uint32_t v) {
    little ? (u16(static_cast<std::uint16_t>(v)), u16(static_cast<std::uint16_t>(v >> 16)))
           : (u16(static_cast<std::uint16_t>(v >> 16)), u16(static_cast<std::uint16_t>(v)));
  };
  little ? Append(tiff, {'I', 'I'}) : Append(tiff, {'M', 'M'});
  u16(42);
  u32(8);
  u16(2);
  u16(0x010F), u16(2), u32(4), u32(0);  // Make, ignored
  u16(tag), u16(type), u32(count), u16(value), u16(0);
  u32(0);
  return tiff;
}

Bytes Jpeg(const Bytes& tiff, bool withJfif = true) {
  Bytes jpeg = {0xFF, 0xD8};
  if (withJfif) Append(jpeg, {0xFF, 0xE0, 0, 7, 'J', 'F', 'I', 'F', 0});
  const std::size_t length = tiff.size() + 8;
  Append(jpeg, {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 'E', 'x',
                'i', 'f', 0, 0});
  jpeg.insert(jpeg.end(), tiff.begin(), tiff.end());
  Append(jpeg, {0xFF, 0xDA, 0, 2, 0x12, 0x34, 0xFF, 0xD9});
  return jpeg;
}

TEST(ExifOrientation, FoundInEitherByteOrder) {
  for (std::uint16_t value = 1; value <= 8; ++value) {
    EXPECT_EQ(format::JpegOrientation(Jpeg(Tiff(true, 0x0112, 3, 1, value))),
              static_cast<format::Orientation>(value));
    EXPECT_EQ(format::JpegOrientation(Jpeg(Tiff(false, 0x0112, 3, 1, value), false)),
              static_cast<format::Orientation>(value));
  }
}

TEST(ExifOrientation, UprightWhenMissingDamagedOrOutOfRange) {
  const Bytes good = Jpeg(Tiff(true, 0x0112, 3, 1, 6));
  Bytes cutShort(good.begin(), good.begin() + 30);
  Bytes lengthPastEnd = good;
  lengthPastEnd[13] = 0xFF;  // the EXIF segment's length
  lengthPastEnd[14] = 0xF0;
  Bytes notJpeg = good;
  notJpeg[1] = 0xD9;
  Bytes ifdPastEnd = good;
  ifdPastEnd[21 + 4] = 0xF0;  // IFD0's offset
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"not a JPEG", notJpeg},
      {"no EXIF", Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 0xFF, 0xD9}},
      {"other tag", Jpeg(Tiff(true, 0x0110, 3, 1, 6))},
      {"value 0", Jpeg(Tiff(true, 0x0112, 3, 1, 0))},
      {"value 9", Jpeg(Tiff(true, 0x0112, 3, 1, 9))},
      {"wrong type", Jpeg(Tiff(true, 0x0112, 4, 1, 6))},
      {"two values", Jpeg(Tiff(true, 0x0112, 3, 2, 6))},
      {"cut short", cutShort},
      {"segment longer than the file", lengthPastEnd},
      {"IFD past the block", ifdPastEnd},
  };
  for (const auto& c : cases) EXPECT_EQ(format::JpegOrientation(c.bytes), format::Orientation::kUpright) << c.what;
}

TEST(ExifOrientation, AfterTheImageDataStartsNothingIsRead) {
  Bytes late = {0xFF, 0xD8, 0xFF, 0xDA, 0, 2};
  const Bytes exif = Jpeg(Tiff(true, 0x0112, 3, 1, 6), false);
  late.insert(late.end(), exif.begin() + 2, exif.end());
  EXPECT_EQ(format::JpegOrientation(late), format::Orientation::kUpright);
}

TEST(ExifOrientation, SidesSwapForTheQuarterTurns) {
  for (int value = 1; value <= 8; ++value)
    EXPECT_EQ(format::SwapsSides(static_cast<format::Orientation>(value)), value >= 5) << value;
}

}  // namespace
