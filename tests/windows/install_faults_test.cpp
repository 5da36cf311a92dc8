// Nothing lost, no trace left: whole installations in-process (the startup on
// the prefix's real Windows and TEMP folders, Install, the window closing),
// with the drive, "system.ini" and the uninstall keys compared before and
// after. A clean run must add exactly the installation; a run in which any one
// file operation fails, or which is cancelled at any progress step, must
// either fail and leave the machine as it was, or succeed with exactly the
// same installation. The recorders do not wait, so no run pays the window's
// one-second steps.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>

#include "app/install_run.h"
#include "app/startup.h"
#include "common/file_faults.h"
#include "common/installer_context.h"
#include "support/package_fixture.h"
#include "support/prefix_snapshot.h"
#include "support/system_state.h"
#include "system/file_utils.h"

namespace {

const std::string kTitle = "Fault Test Fish";
constexpr const char* kOlderSaver = "C:\\WINDOWS\\OLDER.SCR";

class QuietStartupWindow : public StartupWindow {
 public:
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  void SetCaption(const std::string&) override {}
  void SetLicenseLayout(bool, const std::string&) override {}
  bool ShowPicture(const std::string&) override { return true; }
  void ShowEmptyPreview() override {}
  void LoadMovie(const std::string&) override {}
  void BringToFront() override {}
  bool IsActiveApplication() override { return true; }
  void FocusMovie() override {}
  void FocusMovieWhenShown() override {}
  void FinishLayout(int) override {}
  StatusCode RunSilentInstall() override { return 0; }
  void Close(StatusCode) override {}
};

class QuietInstallWindow : public InstallWindow {
 public:
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  void ShowRunButtons() override {}
  void SetProgressFull(bool) override {}
  void PauseOneTick() override {}
  void ShowDoneButton() override {}
  void BringToFront() override {}
  void Minimize() override {}
};

// Every kind of file the run writes: plain and imploded entries, a companion,
// media in the install folder and in a subfolder, one of them imploded. The
// codec entry is this build's library, so the startup rewrites it unchanged.
PackageFixture FaultPackage() {
  PackageFixture package = PackageFixture::Complete();
  package.title = kTitle;
  package.installerType = 1;
  package.openCompanion = true;
  package.slots[1] = FixtureEntry{"impborl.dll", ReadTestFile(WindowsFolder() + "impborl.dll")};
  package.slots[5] = FixtureEntry{"read me.nothing-opens-this", "companion"};
  package.slots[6] = FixtureEntry{kTitle + ".scr", "MZ the saver"};
  package.slots[8] = FixtureEntry{"fish.sdt", SaverDataFile({
                                                  {"images\\fish.bmp", "BM fish"},
                                                  {"notes.txt", std::string(3000, 'n'), true},
                                              })};
  package.slots[9] = FixtureEntry{"engine1.bin", std::string(5000, 'e'), true};
  return package;
}

struct Outcome {
  StatusCode startup = 0;
  StatusCode result = 0;
  bool closes = false;
  std::size_t errorBoxes = 0;
  std::vector<std::string> changes;
};

class InstallFaults : public testing::Test {
 protected:
  SavedScreenSaverEntry savedEntry;
  TempFolder temp;
  std::string installer = temp / "fault-test.exe";
  PrefixSnapshot before;

  void SetUp() override {
    InstallCodecLibrary();
    SetBootValue("SCRNSAVE.EXE", kOlderSaver);
    FaultPackage().Write(installer);
    before = PrefixSnapshot::Take();
  }
  void TearDown() override { RemoveInstallation(); }

  // What a successful run leaves, taken away again by hand.
  static void RemoveInstallation() {
    DeleteFolderTree(WindowsFolder() + kTitle + " dir\\");
    const std::string saver = WindowsFolder() + kTitle + ".scr";
    DeleteFileA(saver.c_str());
    DeleteKeyWithSubkeys(HKEY_LOCAL_MACHINE, UninstallKey(kTitle));
    DeleteKeyWithSubkeys(HKEY_CURRENT_USER, UninstallKey(kTitle));
    SetBootValue("SCRNSAVE.EXE", kOlderSaver);
  }

  // Startup, a click on Install with file operation `failing` of the run made
  // to fail (0: none), the window closing; then what changed.
  Outcome Install(int failing, const std::function<void(InstallerContext&)>& onStep = {}) {
    Outcome outcome;
    RecordingUser user;
    InstallerContext context{user};
    QuietStartupWindow startupWindow;
    QuietInstallWindow window;
    outcome.startup = InitializeInstaller(context, startupWindow, installer);
    if (outcome.startup == 0) {
      if (onStep) user.onStep = [&] { onStep(context); };
      user.calls.clear();
      file_faults::Arm(failing);
      outcome.closes = InstallButtonClicked(context, window);
      file_faults::Disarm();
      outcome.result = context.abortRequested ? 0 : ResultFromStatus(user);
      outcome.errorBoxes = user.Count(UserCall::kError);
    }
    if (!context.workFolder.empty()) DeleteFolderTree(context.workFolder);  // as the window closes
    outcome.changes = before.ChangesTo(PrefixSnapshot::Take());
    return outcome;
  }

  // The run's code as the status line shows it ("Install failed. Error: -13").
  static StatusCode ResultFromStatus(const RecordingUser& user) {
    const std::vector<std::string> statuses = user.Texts(UserCall::kStatus);
    const std::string failed = "Install failed. Error: ";
    if (statuses.empty() || statuses.back().rfind(failed, 0) != 0) return 0;
    return std::stoi(statuses.back().substr(failed.size()));
  }

  // Makes each file operation of a clean run fail in turn, each run starting
  // from the state `restore` makes (the state of `before`). A run that gets
  // over its failure must leave what the clean run left, nothing shown; a run
  // that fails must show it at most once, keep the window and leave exactly
  // `afterFailure` (compared in sorted order when `sorted`).
  void Sweep(const std::function<void()>& restore, std::vector<std::string> afterFailure,
             bool sorted = false) {
    const auto start = std::chrono::steady_clock::now();
    const Outcome clean = Install(0);
    ASSERT_EQ(clean.result, 0);
    const int operations = file_faults::Count();
    ASSERT_GT(operations, 0);
    std::vector<std::string> names;
    for (int k = 1; k <= operations; ++k) names.push_back(file_faults::Name(k));
    restore();

    int failedRuns = 0;
    std::string absorbed;  // the operations whose failure the run got over
    for (int k = 1; k <= operations; ++k) {
      const std::string name = std::to_string(k) + " (" + names[static_cast<std::size_t>(k - 1)] + ")";
      SCOPED_TRACE("file operation " + name + " of " + std::to_string(operations) + " failing");
      Outcome outcome = Install(k);
      ASSERT_EQ(outcome.startup, 0);
      ASSERT_GE(file_faults::Count(), k);  // the run did reach the failing operation
      if (outcome.result == 0) {
        EXPECT_TRUE(outcome.closes);
        EXPECT_EQ(outcome.errorBoxes, 0u);
        EXPECT_EQ(outcome.changes, clean.changes);
        absorbed += " " + name;
      } else {
        ++failedRuns;
        EXPECT_FALSE(outcome.closes);
        EXPECT_LE(outcome.errorBoxes, 1u);
        if (sorted) std::sort(outcome.changes.begin(), outcome.changes.end());
        EXPECT_EQ(outcome.changes, afterFailure);
      }
      restore();
    }
    // A seam that fails nothing would pass everything above.
    EXPECT_GT(failedRuns, 0);

    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << operations << " file operations made to fail one at a time in " << seconds
              << " s; " << failedRuns << " failed the run, the run got over the others:"
              << absorbed << "\n";
  }

  std::string ShortSaverPath() const {
    char shortPath[MAX_PATH] = {};
    GetShortPathNameA((WindowsFolder() + kTitle + ".scr").c_str(), shortPath, sizeof shortPath);
    return shortPath;
  }
};

// The clean run: exactly the installation, nothing of the work folder, the
// saver data file or the current user's detour.
TEST_F(InstallFaults, CleanRunAddsExactlyTheInstallation) {
  const Outcome outcome = Install(0);
  ASSERT_EQ(outcome.startup, 0);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_TRUE(outcome.closes);
  EXPECT_EQ(outcome.errorBoxes, 0u);

  const std::string windows = WindowsFolder();
  const std::string folder = windows + kTitle + " dir\\";
  const std::string key = "HKLM\\" + UninstallKey(kTitle) + "\\";
  auto file = [](const std::string& path, std::size_t size) {
    return "added " + path + " (file, " + std::to_string(size) + " bytes, attributes 0x20)";
  };
  EXPECT_EQ(outcome.changes,
            (std::vector<std::string>{
                "added " + folder + " (folder, attributes 0x10)",
                file(folder + "engine1.bin", 5000),
                file(folder + "engine2.bin", 13),
                file(folder + "engine3.bin", 12),
                "added " + folder + "images\\ (folder, attributes 0x10)",
                file(folder + "images\\fish.bmp", 7),
                file(folder + "notes.txt", 3000),
                file(folder + "preview.BMP", 10),  // the startup writes the extension in capitals
                file(folder + "read me.nothing-opens-this", 9),
                file(folder + "saver.dat", format::kSettingsSize),
                file(windows + kTitle + ".scr", 12),
                "added " + key + " (key)",
                "added " + key + " : DisplayName (REG_SZ " + kTitle + "  Screen Saver)",
                "added " + key + " : UninstallString (REG_SZ \"" + WindowsFolder() +
                    kTitle + ".scr\" /u)",
                "changed system.ini [boot] SCRNSAVE.EXE: " + std::string(kOlderSaver) + " -> " +
                    ShortSaverPath(),
            }));
}

// Every file operation of the run, one at a time, made to fail on a machine
// without the screen saver.
TEST_F(InstallFaults, AnyFailingFileOperationLeavesAllOrNothing) {
  Sweep(RemoveInstallation, {});
}

// The same over an earlier installation of the same title, with a file of the
// user's in its folder, the overwrite prompt answered OK. A run that gets over
// its failure leaves everything as it was; one that fails takes the earlier
// installation with it (the rollback removes the install folder with all it
// holds, the screen saver file and the uninstall entry), and "system.ini"
// keeps its entry.
TEST_F(InstallFaults, AnyFailingFileOperationOverAnEarlierInstallation) {
  const std::string userFile = WindowsFolder() + kTitle + " dir\\my notes.txt";
  const std::vector<std::string> earlier = Install(0).changes;
  std::vector<std::string> removed;
  for (const std::string& change : earlier)
    if (change.rfind("added ", 0) == 0) removed.push_back("removed " + change.substr(6));
  removed.push_back("removed " + userFile + " (file, 5 bytes, attributes 0x20)");
  std::sort(removed.begin(), removed.end());
  auto restore = [&] {
    RemoveInstallation();
    ASSERT_EQ(Install(0).result, 0);
    WriteTestFile(userFile, "mine!");
  };
  restore();
  before = PrefixSnapshot::Take();
  ASSERT_EQ(Install(0).changes, std::vector<std::string>{});  // installed again: all as it was

  Sweep(restore, removed, /*sorted=*/true);
}

// Cancel at every progress step of the run: rolled back, nothing left, and the
// window closes (no step had failed).
TEST_F(InstallFaults, CancelAtAnyStepLeavesNothing) {
  int steps = 0;
  Install(0, [&](InstallerContext&) { ++steps; });
  ASSERT_GT(steps, 0);
  RemoveInstallation();

  for (int cancelAt = 1; cancelAt <= steps; ++cancelAt) {
    SCOPED_TRACE("Cancel at progress step " + std::to_string(cancelAt));
    int step = 0;
    const Outcome outcome = Install(0, [&](InstallerContext& context) {
      if (++step == cancelAt) context.abortRequested = true;
    });
    EXPECT_TRUE(outcome.closes);
    EXPECT_EQ(outcome.errorBoxes, 0u);
    EXPECT_EQ(outcome.changes, std::vector<std::string>{});
    if (!outcome.changes.empty()) RemoveInstallation();
  }
}

}  // namespace
