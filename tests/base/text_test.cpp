/*
 * Tests that the case-insensitive substring and suffix checks fold only ASCII letters and compare
 * every other byte exactly.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace {

TEST(ContainsIgnoreCase, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(ContainsIgnoreCase("FISH tank", "fish T"));
  // An empty needle counts as found in any text.
  EXPECT_TRUE(ContainsIgnoreCase("anything", ""));
  EXPECT_FALSE(ContainsIgnoreCase("fish", "fishy"));
  // "\xC9" (E acute) and "\xE9" (e acute) stay different bytes.
  EXPECT_FALSE(ContainsIgnoreCase("CAF\xC9", "caf\xE9"));
  EXPECT_TRUE(ContainsIgnoreCase("CAF\xC9", "caf\xC9"));
}

TEST(EndsWithIgnoreCase, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(EndsWithIgnoreCase("Fish.SCR", ".scr"));
  EXPECT_TRUE(EndsWithIgnoreCase(".scr", ".scr"));
  // A text shorter than the suffix never ends with it.
  EXPECT_FALSE(EndsWithIgnoreCase("scr", ".scr"));
  // The suffix must sit at the very end, not just anywhere in the text.
  EXPECT_FALSE(EndsWithIgnoreCase("fish.scr.txt", ".scr"));
  EXPECT_FALSE(EndsWithIgnoreCase("CAF\xC9", "caf\xE9"));
}

}  // namespace
