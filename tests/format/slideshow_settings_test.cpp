// The slideshow's settings inside the saver settings block: where they lie,
// what a block of another tool gives, and that MediaCount is left alone.
#include "format/slideshow_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

format::SaverSettings BlockWithSeconds(std::int32_t seconds) {
  format::SaverSettings block;
  format::SlideshowSettings settings;
  settings.SecondsPerPicture = seconds;
  format::WriteSlideshowSettings(settings, block);
  return block;
}

TEST(SlideshowSettings, WrittenAtTheirOffsetsAroundMediaCount) {
  format::SaverSettings block;
  block.SetMediaCount(5);
  format::SlideshowSettings settings;
  settings.SecondsPerPicture = 25;
  settings.Scaling = format::PictureScaling::kFill;
  settings.Shuffle = true;
  settings.Background = 0x00302010;
  format::WriteSlideshowSettings(settings, block);
  const std::array<std::uint8_t, 20> head = {'S', 'L', 'S', 'H', 2, 0, 0, 0,    25,   0,
                                             0,   0,   1,   1,   0, 0, 0x10, 0x20, 0x30, 0};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), block.Bytes.begin()));
  EXPECT_EQ(block.MediaCount(), 5);
  const format::SlideshowSettings read = format::ReadSlideshowSettings(block);
  EXPECT_EQ(read.SecondsPerPicture, 25);
  EXPECT_EQ(read.Scaling, format::PictureScaling::kFill);
  EXPECT_TRUE(read.Shuffle);
  EXPECT_EQ(read.Background, 0x00302010u);

  block.Bytes[600] = 0x77;  // the block is ours now, so this is kept
  settings.SecondsPerPicture = 7;
  format::WriteSlideshowSettings(settings, block);
  EXPECT_EQ(block.Bytes[600], 0x77);
  EXPECT_EQ(block.MediaCount(), 5);
  EXPECT_EQ(format::ReadSlideshowSettings(block).SecondsPerPicture, 7);
}

TEST(SlideshowSettings, BlockOfAnotherToolGivesDefaultsAndIsClearedWhenWritten) {
  format::SaverSettings foreign;
  foreign.Bytes.fill(0x41);  // "AAAA..." seconds would read as 0x41414141
  foreign.SetMediaCount(3);
  EXPECT_FALSE(format::IsSlideshowBlock(foreign));
  EXPECT_EQ(format::ReadSlideshowSettings(foreign).SecondsPerPicture,
            format::kDefaultSecondsPerPicture);

  format::WriteSlideshowSettings(format::SlideshowSettings{}, foreign);
  EXPECT_TRUE(format::IsSlideshowBlock(foreign));
  EXPECT_EQ(foreign.MediaCount(), 3);
  EXPECT_EQ(foreign.Bytes[12], 0);
  EXPECT_EQ(foreign.Bytes[1239], 0);
}

TEST(SlideshowSettings, MagicOrVersionOffAndSecondsOutOfRange) {
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"magic", 3, 'h', format::kDefaultSecondsPerPicture},
      {"version 0", 4, 0, format::kDefaultSecondsPerPicture},
      {"version 3", 4, 3, format::kDefaultSecondsPerPicture},
      {"seconds 0", 8, 0, format::kDefaultSecondsPerPicture},
      {"seconds 3856", 9, 15, format::kDefaultSecondsPerPicture},
      {"seconds 3600", 9, 14, 3600},
  };
  for (const Case& c : cases) {
    format::SaverSettings block = BlockWithSeconds(16);
    block.Bytes[c.offset] = c.value;
    EXPECT_EQ(format::ReadSlideshowSettings(block).SecondsPerPicture, c.expected) << c.what;
  }
  EXPECT_EQ(format::ReadSlideshowSettings(BlockWithSeconds(-5)).SecondsPerPicture, 1);
  EXPECT_EQ(format::ReadSlideshowSettings(BlockWithSeconds(99999)).SecondsPerPicture, 3600);
}

TEST(SlideshowSettings, VersionOneReadsWithTheNewDefaultsAndNewValuesOutOfRangeGiveDefaults) {
  // A version 1 block: only the seconds count, whatever follows them.
  format::SaverSettings v1 = BlockWithSeconds(12);
  v1.Bytes[4] = 1;
  v1.Bytes[12] = 1;     // would be fill
  v1.Bytes[13] = 1;     // would be shuffle
  v1.Bytes[16] = 0xFF;  // would be red
  EXPECT_TRUE(format::IsSlideshowBlock(v1));
  format::SlideshowSettings read = format::ReadSlideshowSettings(v1);
  EXPECT_EQ(read.SecondsPerPicture, 12);
  EXPECT_EQ(read.Scaling, format::PictureScaling::kFit);
  EXPECT_FALSE(read.Shuffle);
  EXPECT_EQ(read.Background, 0u);

  format::SaverSettings v2 = BlockWithSeconds(12);
  v2.Bytes[12] = 7;     // no such scaling
  v2.Bytes[13] = 2;     // not 0 or 1
  v2.Bytes[16] = 0xFF;
  v2.Bytes[19] = 1;     // not a colour
  read = format::ReadSlideshowSettings(v2);
  EXPECT_EQ(read.Scaling, format::PictureScaling::kFit);
  EXPECT_FALSE(read.Shuffle);
  EXPECT_EQ(read.Background, 0u);
}

}  // namespace
