// The uninstall entry in the prefix's real registry.
#include <gtest/gtest.h>

#include <optional>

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

// The command starts the screen saver in the Windows folder that the system
// reports, where it was written: administrators run this machine-wide entry
// later, so one user's WINDIR must not decide it.
TEST_F(Uninstall, EntryHasBothValuesAndNoCurrentUserKeyStays) {
  CreateKey(HKEY_CURRENT_USER, key + "\\older\\deeper");
  // An earlier installation's entry, with a subkey of its own.
  SetRegistryText(HKEY_LOCAL_MACHINE, key, "UninstallString",
                  fixture.context.windowsFolder + title + ".scr /u");
  CreateKey(HKEY_LOCAL_MACHINE, key + "\\kept");
  SetEnvironmentVariableA("WINDIR", "C:\\My Windows");

  EXPECT_EQ(RegisterUninstall(fixture.context, title), 0);

  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "DisplayName"), "Uninstall Test Fish  Screen Saver");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "UninstallString"),
            "\"" + fixture.context.windowsFolder + "Uninstall Test Fish.scr\" /u");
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

// Whose the entry of the title already is decides: the entry of this same
// screen saver (an earlier installation's, its command written in any of the
// forms a screen saver's takes) is written over by the registration and
// removed by the rollback; another program's entry of the same name is left
// as it is by both, and the registration says so.
struct Existing {
  const char* name;
  const char* command;  // %w: the Windows folder; none when empty
  bool ours;
};

class ExistingEntry : public Uninstall, public testing::WithParamInterface<Existing> {};

TEST_P(ExistingEntry, IsWrittenAndRemovedOnlyWhenItIsThisScreenSavers) {
  std::string command = GetParam().command;
  if (const std::size_t at = command.find("%w"); at != std::string::npos)
    command.replace(at, 2, fixture.context.windowsFolder);
  SetRegistryText(HKEY_LOCAL_MACHINE, key, "DisplayName", "Earlier");
  if (!command.empty()) SetRegistryText(HKEY_LOCAL_MACHINE, key, "UninstallString", command);
  const std::optional<std::string> earlier = RegistryText(HKEY_LOCAL_MACHINE, key, "UninstallString");

  const StatusCode registered = RegisterUninstall(fixture.context, title);

  if (GetParam().ours) {
    EXPECT_EQ(registered, 0);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "DisplayName"), "Uninstall Test Fish  Screen Saver");
    EXPECT_TRUE(fixture.user.calls.empty());
  } else {
    EXPECT_EQ(registered, status::kUninstallNotWritten);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "DisplayName"), "Earlier");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "UninstallString"), earlier);
    ASSERT_EQ(fixture.user.Count(UserCall::kError), 1u);
    const std::string shown = fixture.user.Texts(UserCall::kError)[0];
    EXPECT_EQ(shown.rfind(UninstallNotWrittenMessage(0), 0), 0u) << shown;
    EXPECT_NE(shown.find("belongs to another program"), std::string::npos) << shown;
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, key));

  RemoveUninstallEntry(fixture.context);  // as the rollback does
  EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, key), !GetParam().ours);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ExistingEntry,
    testing::Values(Existing{"EarlierInstallationUnquoted", "%wUninstall Test Fish.scr /u", true},
                    Existing{"EarlierInstallationQuotedOtherCase", "\"%wUNINSTALL TEST FISH.SCR\"  /U ", true},
                    Existing{"AnotherProgram", "\"C:\\Program Files\\Other\\uninstall.exe\"", false},
                    Existing{"AnotherScreenSaver", "%wOther Fish.scr /u", false},
                    Existing{"ThisScreenSaverElsewhere", "C:\\Elsewhere\\Uninstall Test Fish.scr /u", false},
                    Existing{"NoCommand", "", false}),
    [](const testing::TestParamInfo<Existing>& info) { return std::string(info.param.name); });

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
