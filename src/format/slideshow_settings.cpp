#include "format/slideshow_settings.h"

#include <algorithm>

#include "format/little_endian.h"

namespace format {

namespace {
std::span<const std::uint8_t, kSettingsSize> View(const SaverSettings& block) {
  return std::span<const std::uint8_t, kSettingsSize>(block.Bytes);
}
}  // namespace

bool IsSlideshowBlock(const SaverSettings& block) {
  return std::equal(kSlideshowMagic.begin(), kSlideshowMagic.end(),
                    block.Bytes.begin() + slideshow_offset::kMagic) &&
         LoadU32<slideshow_offset::kVersion>(View(block)) >= 1 &&
         LoadU32<slideshow_offset::kVersion>(View(block)) <= kSlideshowVersion;
}

SlideshowSettings ReadSlideshowSettings(const SaverSettings& block) {
  SlideshowSettings settings;
  if (!IsSlideshowBlock(block)) return settings;
  const std::int32_t seconds = LoadI32<slideshow_offset::kSecondsPerPicture>(View(block));
  if (seconds >= kMinSecondsPerPicture && seconds <= kMaxSecondsPerPicture)
    settings.SecondsPerPicture = seconds;
  if (LoadU32<slideshow_offset::kVersion>(View(block)) < 2) return settings;
  if (block.Bytes[slideshow_offset::kScaling] == static_cast<std::uint8_t>(PictureScaling::kFill))
    settings.Scaling = PictureScaling::kFill;
  settings.Shuffle = block.Bytes[slideshow_offset::kShuffle] == 1;
  const std::uint32_t background = LoadU32<slideshow_offset::kBackground>(View(block));
  if ((background >> 24) == 0) settings.Background = background;
  return settings;
}

void WriteSlideshowSettings(const SlideshowSettings& settings, SaverSettings& block) {
  if (!IsSlideshowBlock(block)) {
    const std::int32_t count = block.MediaCount();
    block.Bytes.fill(0);
    block.SetMediaCount(count);
  }
  const std::span<std::uint8_t, kSettingsSize> bytes(block.Bytes);
  std::copy(kSlideshowMagic.begin(), kSlideshowMagic.end(), bytes.begin() + slideshow_offset::kMagic);
  StoreU32<slideshow_offset::kVersion>(bytes, kSlideshowVersion);
  StoreI32<slideshow_offset::kSecondsPerPicture>(
      bytes, std::clamp(settings.SecondsPerPicture, kMinSecondsPerPicture, kMaxSecondsPerPicture));
  bytes[slideshow_offset::kScaling] = static_cast<std::uint8_t>(settings.Scaling);
  bytes[slideshow_offset::kShuffle] = settings.Shuffle ? 1 : 0;
  StoreU32<slideshow_offset::kBackground>(bytes, settings.Background & 0x00FFFFFFu);
}

}  // namespace format
