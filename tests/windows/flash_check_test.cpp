// The Flash player check on real files with real version resources, a control
// file held open the way a running program holds it, and stand-ins of our own
// for the control (a registered COM server) and for its installer.
#include "system/flash_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "system/file_utils.h"

namespace {

const char* const kFlashOcx = "Macromed\\Flash\\Flash.ocx";
const char* const kSwflashOcx = "Macromed\\Flash\\swflash.ocx";

// A control file of this build: "6.0.47.0" and the like, or "unversioned".
std::string ControlFile(const std::string& version) {
  std::string name = version;
  for (char& c : name)
    if (c == '.') c = '_';
  return BuildTreeFile(std::string(FLASH_CONTROL_FILES_DIR) + "/flash_ocx_" + name + ".dll");
}

// A stand-in system folder with the control files a case asks for ("" for none).
class SystemFolder {
 public:
  SystemFolder(const std::string& flashOcx, const std::string& swflashOcx) {
    CreateFolderPath(folder_.Path() + "Macromed\\Flash");
    Place(flashOcx, kFlashOcx);
    Place(swflashOcx, kSwflashOcx);
  }
  const std::string& Path() const { return folder_.Path(); }
  std::string operator/(const std::string& name) const { return folder_ / name; }

 private:
  void Place(const std::string& version, const char* name) {
    if (version.empty()) return;
    ASSERT_TRUE(CopyFileA(ControlFile(version).c_str(), (folder_ / name).c_str(), FALSE))
        << version << " error " << GetLastError();
  }
  TempFolder folder_;
};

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
    const std::string path = c.file.empty() ? ControlFile("missing") : ControlFile(c.file);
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
    SystemFolder system(c.flashOcx, c.swflashOcx);
    const FlashVersion version = InstalledFlashVersion(system.Path());
    EXPECT_EQ(version.major, c.major) << c.flashOcx << " / " << c.swflashOcx;
    EXPECT_EQ(version.release, c.release) << c.flashOcx << " / " << c.swflashOcx;
    EXPECT_EQ(FlashUpgradeNeeded(system.Path()), c.upgrade) << c.flashOcx << " / " << c.swflashOcx;
  }
}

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
      {true, false, kFlashOcx, true, true, false},
      {false, true, nullptr, false, false, false},
      {false, true, kSwflashOcx, true, false, true},
      {true, true, nullptr, false, false, true},    // the second is not looked at
      {true, true, kFlashOcx, true, true, true},
      {true, true, kSwflashOcx, false, false, true},
  };
  for (const Case& c : cases) {
    SystemFolder system(c.flashOcx ? "6.0.40.0" : "", c.swflashOcx ? "6.0.40.0" : "");
    bool busy = false;
    {
      std::vector<std::unique_ptr<FileLock>> locks;
      if (c.locked != nullptr) locks.push_back(std::make_unique<FileLock>(system / c.locked));
      busy = FlashControlBusy(system.Path());
    }
    const std::string name = std::string(c.flashOcx ? "Flash.ocx " : "") +
                             (c.swflashOcx ? "swflash.ocx " : "") + (c.locked ? c.locked : "");
    EXPECT_EQ(busy, c.busy) << name;
    EXPECT_EQ(FileExists(system / kFlashOcx), c.flashOcxLeft) << name;
    EXPECT_EQ(FileExists(system / kSwflashOcx), c.swflashOcxLeft) << name;
  }
}

// The stand-in installer's record of its parameters, once it has run; empty
// when it has not run within `milliseconds`.
std::string WaitForInstallerLog(const std::string& path, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  do {
    const std::string log = ReadTestFile(path);
    if (!log.empty()) return log;
    Sleep(50);
  } while (GetTickCount() - start < milliseconds);
  return {};
}

TEST(FlashCheck, RunFlashInstallerStartsItQuietlyAfterRemovingTheOldControl) {
  SystemFolder system("6.0.40.0", "");
  TempFolder windows;
  ASSERT_TRUE(CopyFileA(BuildTreeFile(FLASH_INSTALLER_STANDIN_PATH).c_str(),
                        (windows / "flashax.exe").c_str(), FALSE));
  RunFlashInstaller(system.Path(), windows.Path(), nullptr);
  EXPECT_FALSE(FileExists(system / kFlashOcx));
  EXPECT_EQ(WaitForInstallerLog(windows / "flashax.log", 20000), "/Q\n");
}

TEST(FlashCheck, RunFlashInstallerStartsNothingWhileTheControlIsHeld) {
  SystemFolder system("6.0.40.0", "");
  TempFolder windows;
  ASSERT_TRUE(CopyFileA(BuildTreeFile(FLASH_INSTALLER_STANDIN_PATH).c_str(),
                        (windows / "flashax.exe").c_str(), FALSE));
  {
    FileLock lock(system / kFlashOcx);
    RunFlashInstaller(system.Path(), windows.Path(), nullptr);
  }
  // Long enough for a started installer to have written its record.
  EXPECT_EQ(WaitForInstallerLog(windows / "flashax.log", 3000), "");
  EXPECT_TRUE(FileExists(system / kFlashOcx));
}

// The stand-in control registered under the Flash control's class for one
// test, with its log in a folder of the test's own and its behaviour set
// through the environment it reads.
class FlashProbe : public ::testing::Test {
 protected:
  static constexpr const char* kClassKey = "CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}";

  void Register() {
    HKEY key = nullptr;
    const std::string server = std::string(kClassKey) + "\\InprocServer32";
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, server.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const std::string path = BuildTreeFile(FLASH_CONTROL_STANDIN_PATH);
    const char model[] = "Apartment";
    EXPECT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                             static_cast<DWORD>(path.size() + 1)),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model),
                             sizeof model),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  void SetUp() override { SetEnvironmentVariableA("FLASH_STANDIN_LOG", Log().c_str()); }

  void TearDown() override {
    RegDeleteKeyA(HKEY_CLASSES_ROOT, (std::string(kClassKey) + "\\InprocServer32").c_str());
    RegDeleteKeyA(HKEY_CLASSES_ROOT, kClassKey);
    for (const char* name : {"FLASH_STANDIN_LOG", "FLASH_STANDIN_REFUSE", "FLASH_STANDIN_FAIL_VERSION"})
      SetEnvironmentVariableA(name, nullptr);
  }

  std::string Log() const { return folder_ / "control.log"; }

  TempFolder folder_;
};

TEST_F(FlashProbe, FailsWhenNoControlIsRegistered) {
  EXPECT_FALSE(ProbeFlashControl());
  EXPECT_EQ(ReadTestFile(Log()), "");
}

TEST_F(FlashProbe, CreatesTheControlAndAsksItsVersion) {
  Register();
  EXPECT_TRUE(ProbeFlashControl());
  EXPECT_EQ(ReadTestFile(Log()), "create\nFlashVersion\n");
}

TEST_F(FlashProbe, TriesCreationAgainUntilTheControlComes) {
  Register();
  SetEnvironmentVariableA("FLASH_STANDIN_REFUSE", "3");
  EXPECT_TRUE(ProbeFlashControl());
  EXPECT_EQ(ReadTestFile(Log()), "refused\nrefused\nrefused\ncreate\nFlashVersion\n");
}

TEST_F(FlashProbe, GivesUpAfterItsAttempts) {
  Register();
  SetEnvironmentVariableA("FLASH_STANDIN_REFUSE", "1000");
  EXPECT_FALSE(ProbeFlashControl(4));
  EXPECT_EQ(ReadTestFile(Log()), "refused\nrefused\nrefused\nrefused\n");
}

TEST_F(FlashProbe, OneAttemptWhenTheControlDoesNotAnswer) {
  Register();
  SetEnvironmentVariableA("FLASH_STANDIN_FAIL_VERSION", "1");
  EXPECT_FALSE(ProbeFlashControl());
  EXPECT_EQ(ReadTestFile(Log()), "create\nFlashVersion\n");
}

}  // namespace
