// The slideshow screen saver's own settings, kept inside the 1240-byte
// settings block that the installer writes as "saver.dat". A magic value and
// a version come first, so a block made by any other tool is told apart and
// ignored; MediaCount at 212 keeps its meaning and is never touched here.
//
// Slideshow settings (inside SaverSettings)
//   0    4    Magic              "SLSH"
//   4    4    Version            u32, 2 (1: the same without bytes 12..19)
//   8    4    SecondsPerPicture  i32, 1..3600; outside that range: the default
//   12   1    Scaling            0 fit (bars), 1 fill (crop); other: fit
//   13   1    Shuffle            0 in order, 1 shuffled; other: in order
//   14   2    reserved           0
//   16   4    Background         red, green, blue, 0 (a COLORREF); a non-zero
//                                fourth byte: black
//   20   192  reserved           0
//   212  4    MediaCount         (the saver data file's own field)
//   216  1024 reserved           0
#pragma once

#include <array>
#include <cstdint>

#include "format/saver_data.h"

namespace format {

// Files that scrpack puts beside the pictures for the screen saver: the
// pictures in the order to show them, one "\"-separated path below the
// install folder per line; and the settings block as made, read when
// "saver.dat" is not ours.
inline constexpr const char* kPictureListName = "pictures.lst";
inline constexpr const char* kDefaultSettingsName = "defaults.dat";

inline constexpr std::array<std::uint8_t, 4> kSlideshowMagic = {'S', 'L', 'S', 'H'};
// Written as the latest version; every version up to it is read.
inline constexpr std::uint32_t kSlideshowVersion = 2;
inline constexpr std::int32_t kDefaultSecondsPerPicture = 10;
inline constexpr std::int32_t kMinSecondsPerPicture = 1;
inline constexpr std::int32_t kMaxSecondsPerPicture = 3600;

namespace slideshow_offset {
inline constexpr std::size_t kMagic = 0;
inline constexpr std::size_t kVersion = 4;
inline constexpr std::size_t kSecondsPerPicture = 8;
inline constexpr std::size_t kScaling = 12;
inline constexpr std::size_t kShuffle = 13;
inline constexpr std::size_t kBackground = 16;
}  // namespace slideshow_offset
static_assert(slideshow_offset::kBackground + 4 <= kMediaCountOffset);

// How a picture of another shape than the screen is shown: whole, with bars
// in the background colour, or covering the screen with its edges cut off.
enum class PictureScaling : std::uint8_t { kFit = 0, kFill = 1 };

struct SlideshowSettings {
  std::int32_t SecondsPerPicture = kDefaultSecondsPerPicture;
  PictureScaling Scaling = PictureScaling::kFit;
  bool Shuffle = false;
  std::uint32_t Background = 0;  // 0x00BBGGRR, as a COLORREF; black
};

// Whether the block carries our magic value and a version we read.
bool IsSlideshowBlock(const SaverSettings& block);

// Our settings from the block; the defaults when the block is another tool's
// (or a later version's), and the default for any value out of its range or
// not in the block's version.
SlideshowSettings ReadSlideshowSettings(const SaverSettings& block);

// Writes the settings into the block as the latest version. A block that is
// not ours is cleared first, MediaCount excepted, so nothing of another tool
// is read as ours. Seconds out of range are stored as the nearest allowed
// value; a background's fourth byte is stored as 0.
void WriteSlideshowSettings(const SlideshowSettings& settings, SaverSettings& block);

}  // namespace format
