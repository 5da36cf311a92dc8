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
         LoadU32<slideshow_offset::kVersion>(View(block)) == kSlideshowVersion;
}

SlideshowSettings ReadSlideshowSettings(const SaverSettings& block) {
  SlideshowSettings settings;
  if (!IsSlideshowBlock(block)) return settings;
  const std::int32_t seconds = LoadI32<slideshow_offset::kSecondsPerPicture>(View(block));
  if (seconds >= kMinSecondsPerPicture && seconds <= kMaxSecondsPerPicture)
    settings.SecondsPerPicture = seconds;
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
}

}  // namespace format
