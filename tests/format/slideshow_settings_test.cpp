// The slideshow's settings inside the saver settings block: where they lie,
// what a block of another tool gives, and that MediaCount is left alone.
#include "format/slideshow_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

format::SaverSettings BlockWithSeconds(std::int32_t seconds) {
  format::SaverSettings block;
  format::WriteSlideshowSettings({seconds}, block);
  return block;
}

TEST(SlideshowSettings, WrittenAtTheirOffsetsAroundMediaCount) {
  format::SaverSettings block;
  block.SetMediaCount(5);
  format::WriteSlideshowSettings({25}, block);
  const std::array<std::uint8_t, 12> head = {'S', 'L', 'S', 'H', 1, 0, 0, 0, 25, 0, 0, 0};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), block.Bytes.begin()));
  EXPECT_EQ(block.MediaCount(), 5);
  EXPECT_EQ(format::ReadSlideshowSettings(block).SecondsPerPicture, 25);

  block.Bytes[600] = 0x77;  // the block is ours now, so this is kept
  format::WriteSlideshowSettings({7}, block);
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

  format::WriteSlideshowSettings({30}, foreign);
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
      {"version 2", 4, 2, format::kDefaultSecondsPerPicture},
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

}  // namespace
