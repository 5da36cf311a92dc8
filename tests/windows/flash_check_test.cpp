// The Flash player check on real files with real version resources, a control
// file held open the way a running program holds it, and stand-ins of our own
// for the control (a registered COM server) and for its installer.
#include "system/flash_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/flash_fixtures.h"
#include "support/temp_folder.h"
#include "system/file_utils.h"

namespace {

TEST(FlashCheck, FileVersionNumbersReadsMajorAndReleaseOrLeavesThem) {
  struct Case {
    std::string file;  // a version, "unversioned", or "" for a missing file
    std::uint32_t major, release;
  };
  const Case cases[] = {
      {"6.0.47.0", 6, 47}, {"7.0.19.0", 7, 19}, {"6.1.40.0", 6, 40},
      {"6.3.47.5", 6, 47},  // minor and build are not taken
      {"unversioned", 99, 98}, {"", 99, 98},
  };
  for (const Case& c : cases) {
    const std::string path = c.file.empty() ? FlashControlFile("missing") : FlashControlFile(c.file);
    // These seeds match no real read, so getting 99 and 98 back shows the call wrote nothing.
    std::uint32_t major = 99, release = 98;
    FileVersionNumbers(path, major, release);
    EXPECT_EQ(major, c.major) << c.file;
    EXPECT_EQ(release, c.release) << c.file;
  }
}

TEST(FlashCheck, FirstExistingControlFileDecidesTheVersion) {
  struct Case {
    std::string flashOcx, swflashOcx;
    std::uint32_t major, release;
    bool upgrade;
  };
  const Case cases[] = {
      {"", "", 0, 0, true},
      {"6.0.47.0", "", 6, 47, false},
      {"7.0.19.0", "", 7, 19, false},
      {"6.0.40.0", "", 6, 40, true},
      {"6.1.40.0", "", 6, 40, true},
      {"unversioned", "", 0, 0, true},
      {"", "7.0.19.0", 7, 19, false},
      {"", "6.0.40.0", 6, 40, true},
      {"6.0.40.0", "7.0.19.0", 6, 40, true},
      {"unversioned", "7.0.19.0", 0, 0, true},
      {"6.0.47.0", "6.0.40.0", 6, 47, false},
  };
  for (const Case& c : cases) {
    // As the cases read, an empty version string leaves that file out of the folder.
    FlashSystemFolder system(c.flashOcx, c.swflashOcx);
    const FlashVersion version = InstalledFlashVersion(system.Path());
    EXPECT_EQ(version.major, c.major) << c.flashOcx << " / " << c.swflashOcx;
    EXPECT_EQ(version.release, c.release) << c.flashOcx << " / " << c.swflashOcx;
    EXPECT_EQ(FlashUpgradeNeeded(system.Path()), c.upgrade) << c.flashOcx << " / " << c.swflashOcx;
  }
}

// Only the first existing control file is tried. If it can be deleted, the result is false and the
// file is gone; if another program holds it, the result is true and it stays. In either case the
// second file is never touched.
TEST(FlashCheck, BusyDeletesTheFirstExistingControlFileWhenItCan) {
  struct Case {
    bool flashOcx, swflashOcx;
    const char* locked;  // the file another program holds, or null
    bool busy;
    bool flashOcxLeft, swflashOcxLeft;
  };
  const Case cases[] = {
      {false, false, nullptr, false, false, false},
      {true, false, nullptr, false, false, false},
      {true, false, kFlashOcxName, true, true, false},
      {false, true, nullptr, false, false, false},
      {false, true, kSwflashOcxName, true, false, true},
      {true, true, nullptr, false, false, true},    // the second is not looked at
      {true, true, kFlashOcxName, true, true, true},
      {true, true, kSwflashOcxName, false, false, true},
  };
  for (const Case& c : cases) {
    // Only whether each file exists matters here, so any version will do.
    FlashSystemFolder system(c.flashOcx ? "6.0.40.0" : "", c.swflashOcx ? "6.0.40.0" : "");
    bool busy = false;
    {
      // The locks live only in this block, so the held file is let go before FileExists looks at
      // the folder and before the next case builds its own.
      std::vector<std::unique_ptr<FileLock>> locks;
      if (c.locked != nullptr) locks.push_back(std::make_unique<FileLock>(system / c.locked));
      busy = FlashControlBusy(system.Path());
    }
    const std::string name = std::string(c.flashOcx ? "Flash.ocx " : "") +
                             (c.swflashOcx ? "swflash.ocx " : "") + (c.locked ? c.locked : "");
    EXPECT_EQ(busy, c.busy) << name;
    EXPECT_EQ(FileExists(system / kFlashOcxName), c.flashOcxLeft) << name;
    EXPECT_EQ(FileExists(system / kSwflashOcxName), c.swflashOcxLeft) << name;
  }
}

TEST(FlashCheck, RunFlashInstallerStartsItQuietlyAfterRemovingTheOldControl) {
  FlashSystemFolder system("6.0.40.0", "");
  TempFolder windows;
  ASSERT_TRUE(CopyFileA(BuildTreeFile(FLASH_INSTALLER_STANDIN_PATH).c_str(),
                        (windows / "flashax.exe").c_str(), FALSE));
  RunFlashInstaller(system.Path(), windows.Path(), nullptr);
  EXPECT_FALSE(FileExists(system / kFlashOcxName));
  // The installer runs apart from the test, so its log is waited for, with 20000 as the limit
  // given.
  EXPECT_EQ(WaitForInstallerLog(windows / "flashax.log", 20000), "/Q\n");
}

// While Flash.ocx is held it cannot be deleted, so the installer must not start and the file must
// remain.
TEST(FlashCheck, RunFlashInstallerStartsNothingWhileTheControlIsHeld) {
  FlashSystemFolder system("6.0.40.0", "");
  TempFolder windows;
  ASSERT_TRUE(CopyFileA(BuildTreeFile(FLASH_INSTALLER_STANDIN_PATH).c_str(),
                        (windows / "flashax.exe").c_str(), FALSE));
  {
    FileLock lock(system / kFlashOcxName);
    RunFlashInstaller(system.Path(), windows.Path(), nullptr);
  }
  // Long enough for a started installer to have written its record.
  EXPECT_EQ(WaitForInstallerLog(windows / "flashax.log", 3000), "");
  EXPECT_TRUE(FileExists(system / kFlashOcxName));
}

using FlashProbe = FlashControlRegistration;

TEST_F(FlashProbe, FailsWhenNoControlIsRegistered) {
  EXPECT_FALSE(ProbeFlashControl());
  EXPECT_EQ(ReadTestFile(Log()), "");
}

TEST_F(FlashProbe, CreatesTheControlAndAsksItsVersion) {
  Register();
  EXPECT_TRUE(ProbeFlashControl());
  EXPECT_EQ(ReadTestFile(Log()), "create\nFlashVersion\ndestroyed\n");
}

TEST_F(FlashProbe, TriesCreationAgainUntilTheControlComes) {
  Register();
  SetEnvironmentVariableA("FLASH_STANDIN_REFUSE", "3");
  EXPECT_TRUE(ProbeFlashControl());
  EXPECT_EQ(ReadTestFile(Log()), "refused\nrefused\nrefused\ncreate\nFlashVersion\ndestroyed\n");
}

TEST_F(FlashProbe, GivesUpAfterItsAttempts) {
  Register();
  SetEnvironmentVariableA("FLASH_STANDIN_REFUSE", "1000");
  // The argument caps the attempts, so exactly four refusals are logged before it gives up.
  EXPECT_FALSE(ProbeFlashControl(4));
  EXPECT_EQ(ReadTestFile(Log()), "refused\nrefused\nrefused\nrefused\n");
}

// A failing FlashVersion call is not retried. The control is still destroyed after its single
// attempt, and the probe reports false.
TEST_F(FlashProbe, OneAttemptWhenTheControlDoesNotAnswer) {
  Register();
  SetEnvironmentVariableA("FLASH_STANDIN_FAIL_VERSION", "1");
  EXPECT_FALSE(ProbeFlashControl());
  EXPECT_EQ(ReadTestFile(Log()), "create\nFlashVersion\ndestroyed\n");
}

}  // namespace
