// The uninstall entry in the prefix's real registry.
#include <gtest/gtest.h>

#include "common/report.h"
#include "support/package_fixture.h"
#include "support/system_state.h"
#include "system/file_utils.h"
#include "system/uninstall.h"

namespace {

struct DisplayNameCase {
  const char* title;
  const char* expected;
};

class DisplayName : public testing::TestWithParam<DisplayNameCase> {};

TEST_P(DisplayName, SaysScreenSaverOnce) {
  EXPECT_EQ(UninstallDisplayName(GetParam().title), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, DisplayName,
    testing::Values(DisplayNameCase{"Aquarium", "Aquarium  Screen Saver"},
                    DisplayNameCase{"Fish SCREEN saver", "Fish SCREEN saver"},
                    DisplayNameCase{"FishScreenSaver", "FishScreenSaver"},
                    DisplayNameCase{"Lifesavers", "Lifesavers"},
                    DisplayNameCase{"Save Rivers", "Save Rivers  Screen Saver"}));

class Uninstall : public testing::Test {
 protected:
  const std::string title = "Uninstall Test Fish";
  const std::string key = UninstallKey(title);
  InstallFixture fixture{PackageFixture::Complete()};
  std::string savedWindir;

  void SetUp() override {
    char value[MAX_PATH] = {};
    GetEnvironmentVariableA("WINDIR", value, sizeof value);
    savedWindir = value;
    fixture.context.title = title;
  }
  void TearDown() override {
    SetEnvironmentVariableA("WINDIR", savedWindir.c_str());
    DeleteKeyWithSubkeys(HKEY_LOCAL_MACHINE, key);
    DeleteKeyWithSubkeys(HKEY_CURRENT_USER, key);
  }
};

TEST_F(Uninstall, EntryHasBothValuesAndNoCurrentUserKeyStays) {
  CreateKey(HKEY_CURRENT_USER, key + "\\older\\deeper");
  CreateKey(HKEY_LOCAL_MACHINE, key + "\\kept");
  SetEnvironmentVariableA("WINDIR", "C:\\My Windows");  // no trailing backslash, a space

  EXPECT_EQ(RegisterUninstall(fixture.context, title), 0);

  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "DisplayName"), "Uninstall Test Fish  Screen Saver");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "UninstallString"),
            "\"C:\\My Windows\\Uninstall Test Fish.scr\" /u");
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, key + "\\kept"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, key));
  EXPECT_TRUE(fixture.user.calls.empty());
  EXPECT_FALSE(IsWindows9x());  // Wine's prefix is an NT system: the command is the same there
}

// A fresh profile has no Uninstall key under the current user: the detour
// makes it with the entry's key and takes both away again.
TEST_F(Uninstall, CurrentUserKeysMadeOnTheWayDoNotStay) {
  const std::string parent = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  RegDeleteKeyA(HKEY_CURRENT_USER, parent.c_str());  // refused while it holds anything
  if (KeyExists(HKEY_CURRENT_USER, parent)) GTEST_SKIP() << "the current user has uninstall keys";

  EXPECT_EQ(RegisterUninstall(fixture.context, title), 0);

  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, parent));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion"));
  EXPECT_TRUE(RegistryText(HKEY_LOCAL_MACHINE, key, "DisplayName").has_value());
}

TEST_F(Uninstall, RemovalTakesValuesAndSubkeysAndIsQuietWhenThereIsNone) {
  ASSERT_EQ(RegisterUninstall(fixture.context, title), 0);
  CreateKey(HKEY_LOCAL_MACHINE, key + "\\sub");
  RemoveUninstallEntry(fixture.context);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, key));
  RemoveUninstallEntry(fixture.context);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, key));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
  EXPECT_TRUE(fixture.user.calls.empty());
}

// A machine-wide write that the registry refuses (here: a root that is no
// open key; the prefix grants every other write): the code of its own, one
// message, and still no key of the path under the current user.
TEST_F(Uninstall, RefusedMachineWriteHasItsOwnCodeAndMessage) {
  HKEY closed = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\UninstallTestClosedRoot", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &closed, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(closed);
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\UninstallTestClosedRoot");

  EXPECT_EQ(RegisterUninstall(fixture.context, title, closed), -27);

  EXPECT_EQ(fixture.user.Texts(UserCall::kError),
            std::vector<std::string>{UninstallNotWrittenMessage(ERROR_INVALID_HANDLE)});
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, key));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, key));
}

}  // namespace
