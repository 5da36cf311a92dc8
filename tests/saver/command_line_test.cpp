// The screen saver command lines that Windows, the Display control panel and
// the uninstall entry give.
#include "saver/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(SaverCommand, FormsOfEachMode) {
  struct Case {
    const char* arguments;
    SaverMode mode;
    std::uintptr_t window;
  };
  const Case cases[] = {
      {"", SaverMode::kSettings, 0},
      {"  ", SaverMode::kSettings, 0},
      {"/s", SaverMode::kShow, 0},
      {"-S", SaverMode::kShow, 0},
      {"/p 1234", SaverMode::kPreview, 1234},
      {"/P:987654", SaverMode::kPreview, 987654},
      {"/c", SaverMode::kSettings, 0},
      {"/c:4242", SaverMode::kSettings, 4242},
      {"/a 77", SaverMode::kPassword, 0},
      {" /u ", SaverMode::kUninstall, 0},
      // A preview needs its window; nothing else fits any mode.
      {"/p", SaverMode::kUnknown, 0},
      {"/p zero", SaverMode::kUnknown, 0},
      {"/p 99999999999999999999999", SaverMode::kUnknown, 0},
      {"/sx", SaverMode::kUnknown, 0},
      {"/u now", SaverMode::kUnknown, 0},
      {"s", SaverMode::kUnknown, 0},
      {"/x", SaverMode::kUnknown, 0},
  };
  for (const Case& c : cases) {
    const SaverCommand command = ParseSaverCommand(c.arguments);
    EXPECT_EQ(command.mode, c.mode) << '"' << c.arguments << '"';
    EXPECT_EQ(command.window, c.window) << '"' << c.arguments << '"';
    EXPECT_FALSE(command.elevationAsked) << '"' << c.arguments << '"';
  }
}

// The removal started again for administrator rights says so, and nothing
// else reads as that.
TEST(SaverCommand, RemovalStartedAgainForAdministratorRights) {
  const SaverCommand again = ParseSaverCommand(kElevatedUninstallArguments);
  EXPECT_EQ(again.mode, SaverMode::kUninstall);
  EXPECT_TRUE(again.elevationAsked);
  EXPECT_EQ(ParseSaverCommand("/u:elevated").mode, SaverMode::kUninstall);
  EXPECT_EQ(ParseSaverCommand("/s elevated").mode, SaverMode::kUnknown);
  EXPECT_EQ(ParseSaverCommand("/u elevate").mode, SaverMode::kUnknown);
}

}  // namespace
