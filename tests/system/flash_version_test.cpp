#include "system/flash_version.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t Word(std::uint32_t high, std::uint32_t low) { return (high << 16) | low; }

TEST(FlashVersion, NumbersComeFromTheHighWordsOnly) {
  const FlashVersion version = FlashVersionFromFileVersion(Word(6, 3), Word(47, 9));
  EXPECT_EQ(version.major, 6u);
  EXPECT_EQ(version.release, 47u);
  const FlashVersion wide = FlashVersionFromFileVersion(Word(0xFFFF, 0xFFFF), Word(0xFFFE, 1));
  EXPECT_EQ(wide.major, 0xFFFFu);
  EXPECT_EQ(wide.release, 0xFFFEu);
}

TEST(FlashVersion, RuleAcrossTheBoundaries) {
  struct Case {
    std::uint32_t major, minor, release, build;
    bool tooOld;
  };
  const Case cases[] = {
      {0, 0, 0, 0, true},       // no control
      {5, 9, 99, 99, true},     // any 5.x
      {6, 0, 46, 999, true},    // a build number does not lift the release
      {6, 0, 47, 0, false},     // the minimum itself
      {6, 0, 40, 0, true},
      {6, 1, 40, 0, true},      // a higher minor does not count either
      {6, 9, 46, 0, true},
      {6, 1, 47, 0, false},
      {6, 0, 65535, 0, false},
      {7, 0, 0, 0, false},      // any later major, even with release 0
      {7, 0, 19, 0, false},
      {65535, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    const FlashVersion version =
        FlashVersionFromFileVersion(Word(c.major, c.minor), Word(c.release, c.build));
    EXPECT_EQ(FlashVersionTooOld(version), c.tooOld)
        << c.major << "." << c.minor << "." << c.release << "." << c.build;
  }
}

}  // namespace
