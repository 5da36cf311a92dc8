// Fixtures of the Flash check tests: a stand-in system folder with control
// files of chosen versions, the stand-in control registered for one test, and
// the stand-in Flash installer's record. The build gives the paths of the
// stand-ins (FLASH_CONTROL_FILES_DIR, FLASH_CONTROL_STANDIN_PATH,
// FLASH_INSTALLER_STANDIN_PATH) to the test program that includes this.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"
#include "system/file_utils.h"

inline const char* const kFlashOcxName = "Macromed\\Flash\\Flash.ocx";
inline const char* const kSwflashOcxName = "Macromed\\Flash\\swflash.ocx";

// A control file of this build: "6.0.47.0" and the like, or "unversioned".
inline std::string FlashControlFile(const std::string& version) {
  std::string name = version;
  for (char& c : name)
    if (c == '.') c = '_';
  return BuildTreeFile(std::string(FLASH_CONTROL_FILES_DIR) + "/flash_ocx_" + name + ".dll");
}

// A stand-in system folder with the control files a case asks for ("" for none).
class FlashSystemFolder {
 public:
  FlashSystemFolder(const std::string& flashOcx, const std::string& swflashOcx) {
    CreateFolderPath(folder_.Path() + "Macromed\\Flash");
    Place(flashOcx, kFlashOcxName);
    Place(swflashOcx, kSwflashOcxName);
  }
  const std::string& Path() const { return folder_.Path(); }
  std::string operator/(const std::string& name) const { return folder_ / name; }

 private:
  void Place(const std::string& version, const char* name) {
    if (version.empty()) return;
    ASSERT_TRUE(CopyFileA(FlashControlFile(version).c_str(), (folder_ / name).c_str(), FALSE))
        << version << " error " << GetLastError();
  }
  TempFolder folder_;
};

// The stand-in installer's record of its parameters, once it has run; empty
// when it has not run within `milliseconds`.
inline std::string WaitForInstallerLog(const std::string& path, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    const std::string log = ReadTestFile(path);
    if (!log.empty() || GetTickCount() - start >= milliseconds) return log;
    Sleep(50);
  }
}

inline const char* const kFlashClassKey = "CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}";

// The stand-in control registered under the Flash control's class in the
// prefix, for this process and the programs it starts.
inline void RegisterFlashStandIn() {
  HKEY key = nullptr;
  const std::string server = std::string(kFlashClassKey) + "\\InprocServer32";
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

inline void UnregisterFlashStandIn() {
  RegDeleteKeyA(HKEY_CLASSES_ROOT, (std::string(kFlashClassKey) + "\\InprocServer32").c_str());
  RegDeleteKeyA(HKEY_CLASSES_ROOT, kFlashClassKey);
}

// The stand-in control, registered under the Flash control's class when a
// test calls Register and unregistered after it; its log is in a folder of the
// test's own, and its behaviour is set through the environment it reads.
class FlashControlRegistration : public ::testing::Test {
 protected:
  void Register() { RegisterFlashStandIn(); }
  void Unregister() { UnregisterFlashStandIn(); }

  void SetUp() override { SetEnvironmentVariableA("FLASH_STANDIN_LOG", Log().c_str()); }

  void TearDown() override {
    Unregister();
    for (const char* name : {"FLASH_STANDIN_LOG", "FLASH_STANDIN_REFUSE", "FLASH_STANDIN_FAIL_VERSION"})
      SetEnvironmentVariableA(name, nullptr);
  }

  std::string Log() const { return logFolder_ / "control.log"; }

  TempFolder logFolder_;
};
