// The install run in-process on real files, the prefix's "system.ini" and its
// registry: what the user sees in order, what is left on disk, the rollback
// after a failure or Cancel, the overwrite prompts. The recorder does not wait,
// so none of this pays the window's one-second progress steps.
#include <gtest/gtest.h>

#include <memory>

#include "app/install_run.h"
#include "support/package_fixture.h"
#include "support/system_state.h"
#include "system/file_utils.h"

namespace {

// The package's saver entry, the install folder "Run Test Fish dir" and the uninstall key all
// follow this title; Saver() repeats the literal name.
const std::string kTitle = "Run Test Fish";

// Records each window call as a fixed string, so tests compare the exact sequence. No call shows
// anything or waits, including PauseOneTick.
class RecordingInstallWindow : public InstallWindow {
 public:
  std::vector<std::string> calls;

  void BeginWaitCursor() override { calls.push_back("wait cursor"); }
  void EndWaitCursor() override { calls.push_back("cursor back"); }
  void ShowRunButtons() override { calls.push_back("run buttons"); }
  void SetProgressFull(bool full) override { calls.push_back(full ? "progress full" : "progress empty"); }
  void PauseOneTick() override { calls.push_back("pause"); }
  void ShowDoneButton() override { calls.push_back("done button"); }
  void BringToFront() override { calls.push_back("front"); }
  void Minimize() override { calls.push_back("minimise"); }
};

// Tests expect the installed saver.dat to equal this file's first format::kSettingsSize bytes, and
// fish.sdt itself not to be left in the install folder.
const std::string kDataFile = SaverDataFile({
    {"images\\fish.bmp", "BM fish"},
    {"notes.txt", std::string(2000, 'n'), true},
});

// Each written entry shows one "Writing screen saver files..." status. This package gives five
// (Complete's entries plus slots 6, 8 and 9). Adding the companion in slot 5 makes six.
PackageFixture RunPackage() {
  PackageFixture package = PackageFixture::Complete();
  package.title = kTitle;
  package.installerType = 1;
  package.slots[6] = FixtureEntry{"Run Test Fish.scr", "MZ the saver"};
  package.slots[8] = FixtureEntry{"fish.sdt", kDataFile};
  package.slots[9] = FixtureEntry{"engine1.bin", std::string(5000, 'e'), true};
  return package;
}

class Run : public testing::Test {
 protected:
  SavedScreenSaverEntry savedEntry;
  std::unique_ptr<InstallFixture> fixture;
  RecordingInstallWindow window;

  // Starting from a known SCRNSAVE.EXE lets tests tell whether activation rewrote it.
  void SetUp() override {
    InstallCodecLibrary();
    SetBootValue("SCRNSAVE.EXE", "C:\\WINDOWS\\OLD.SCR");
  }
  // Removes the uninstall key under both hives, whatever the test left there.
  void TearDown() override {
    DeleteKeyWithSubkeys(HKEY_LOCAL_MACHINE, UninstallKey(kTitle));
    DeleteKeyWithSubkeys(HKEY_CURRENT_USER, UninstallKey(kTitle));
  }

  // Each call replaces the fixture, so a context reference from an earlier call dangles. The work
  // copy path is the written package itself, so the run reads its entries from it.
  InstallerContext& Prepare(const PackageFixture& package) {
    fixture = std::make_unique<InstallFixture>(package);
    fixture->context.workCopyPath = fixture->packagePath;
    return fixture->context;
  }
  std::string Saver() const { return fixture->context.windowsFolder + "Run Test Fish.scr"; }
  std::string Installed(const std::string& name) const { return fixture->context.installFolder + name; }
  // Callers must have at least one recorded status, since back() needs a non-empty list.
  std::string LastStatus() const { return user().Texts(UserCall::kStatus).back(); }
  RecordingUser& user() const { return fixture->user; }
  // Counts exact matches only.
  int StatusCount(const std::string& text) const {
    int count = 0;
    for (const std::string& status : user().Texts(UserCall::kStatus)) count += status == text;
    return count;
  }
};

// Pump and step calls carry no text, so they compare by kind alone.
const UserCall kPump{UserCall::kPump, {}, {}};
const UserCall kStep{UserCall::kStep, {}, {}};
UserCall Status(const std::string& text) { return {UserCall::kStatus, text, {}}; }

TEST_F(Run, SuccessfulRunInstallsActivatesRegistersAndAsksToClose) {
  InstallerContext& context = Prepare(RunPackage());
  CreateKey(HKEY_CURRENT_USER, UninstallKey(kTitle) + "\\older");
  SetBootValue("shell", "keep-me.exe");
  // A second click on Install inside the run's wait does nothing.
  bool nestedClick = true;
  // Fires on the first progress step only. InstallButtonClicked must refuse there, because the
  // outer run is still busy.
  user().onStep = [&] {
    if (nestedClick) {
      EXPECT_FALSE(InstallButtonClicked(context, window));
    }
    nestedClick = false;
  };

  EXPECT_TRUE(InstallButtonClicked(context, window));

  const UserCall writing = Status("Writing screen saver files...");
  // The five writing statuses, each followed by a step, match the five entries of RunPackage; the
  // data file is then expanded and written.
  EXPECT_EQ(user().calls, (std::vector<UserCall>{
                              kPump, Status("Preparing Installation..."), kStep, kPump,
                              writing, kStep, writing, kStep, writing, kStep, writing, kStep,
                              writing, kStep,
                              Status("Expanding files..."), kStep,
                              Status("Writing saver data file"),
                              Status("Screen Saver Installation and Setup Complete."), kPump}));
  // Only a successful run fills the progress bar and shows the done button; compare the failure
  // sequence below.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"wait cursor", "run buttons", "cursor back",
                                                    "progress full", "pause", "pause",
                                                    "progress empty", "done button"}));
  EXPECT_FALSE(context.installBusy);

  EXPECT_EQ(ReadTestFile(Saver()), "MZ the saver");
  EXPECT_EQ(ReadTestFile(Installed("engine1.bin")), std::string(5000, 'e'));
  EXPECT_EQ(ReadTestFile(Installed("engine3.bin")), "third engine");
  EXPECT_EQ(ReadTestFile(Installed("images\\fish.bmp")), "BM fish");
  EXPECT_EQ(ReadTestFile(Installed("notes.txt")), std::string(2000, 'n'));
  EXPECT_EQ(ReadTestFile(Installed("saver.dat")), kDataFile.substr(0, format::kSettingsSize));
  EXPECT_FALSE(FileExists(Installed("fish.sdt")));

  char shortPath[MAX_PATH] = {};
  // SCRNSAVE.EXE must hold the saver's short path, not its long name.
  ASSERT_GT(GetShortPathNameA(Saver().c_str(), shortPath, sizeof shortPath), 0u);
  EXPECT_EQ(BootValue("SCRNSAVE.EXE"), std::string(shortPath));
  EXPECT_EQ(BootValue("shell"), "keep-me.exe");
  // Removed by hand, since the fixture's teardown does not touch it.
  SetBootValue("shell", std::nullopt);

  const std::string key = UninstallKey(kTitle);
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "DisplayName"), "Run Test Fish  Screen Saver");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "UninstallString"),
            "\"" + context.windowsFolder + "Run Test Fish.scr\" /u");
  // The current user's key, with the "older" subkey made above, is gone after the run.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, key));
}

// Entry 9 fails after 6 and 8 were written: everything goes, including what the
// install folder held before and an entry an earlier installation registered.
TEST_F(Run, FailingEntryRollsBackEverything) {
  PackageFixture package = RunPackage();
  package.slots[9] = FixtureEntry{"engine1.bin", std::string(5000, 'e'), true, std::nullopt, 4000};
  InstallerContext& context = Prepare(package);
  // Claiming the folder existed brings up the folder overwrite prompt checked below.
  context.installFolderExisted = true;
  WriteTestFile(Installed("older.txt"), "there before");
  SetRegistryText(HKEY_LOCAL_MACHINE, UninstallKey(kTitle), "UninstallString",
                  "\"" + context.windowsFolder + kTitle + ".scr\" /u");

  EXPECT_FALSE(InstallButtonClicked(context, window));

  EXPECT_EQ(user().Texts(UserCall::kConfirm),
            std::vector<std::string>{"Overwrite existing folder: \r\n\r\n\t" + context.windowsFolder +
                                     "Run Test Fish dir"});
  // Three statuses: entries 6, 8 and the failing 9.
  EXPECT_EQ(StatusCount("Writing screen saver files..."), 3);
  EXPECT_EQ(LastStatus(), "Install failed. Error: -13");
  // On failure the bar is never filled and no done button comes; the result display's two pauses
  // and emptying follow.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"wait cursor", "run buttons", "cursor back",
                                                    "pause", "pause", "progress empty"}));
  EXPECT_FALSE(DirectoryExists(context.installFolder));
  EXPECT_FALSE(FileExists(Saver()));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, UninstallKey(kTitle)));
  EXPECT_EQ(BootValue("SCRNSAVE.EXE"), "C:\\WINDOWS\\OLD.SCR");
  EXPECT_FALSE(context.installBusy);
}

// The install folder is a link (a junction on Windows) to a folder of the
// user's: the rollback of the failed run takes the link at most, never what
// the folder it points to held before.
TEST_F(Run, RollbackDoesNotEnterAnInstallFolderThatIsALink) {
  PackageFixture package = RunPackage();
  package.slots[9] = FixtureEntry{"engine1.bin", std::string(5000, 'e'), true, std::nullopt, 4000};
  InstallerContext& context = Prepare(package);
  const std::string outside = fixture->temp / "outside";
  ASSERT_TRUE(CreateDirectoryA(outside.c_str(), nullptr));
  WriteTestFile(outside + "\\keep.txt", "the user's");
  // installFolder ends in a separator; the bare path is needed to remove the folder and put the
  // link in its place.
  const std::string folder = context.installFolder.substr(0, context.installFolder.size() - 1);
  ASSERT_TRUE(RemoveDirectoryA(folder.c_str()));
  UnixLink link(outside, folder);
  ASSERT_TRUE(IsFolderLink(folder));

  EXPECT_FALSE(InstallButtonClicked(context, window));

  EXPECT_EQ(LastStatus(), "Install failed. Error: -13");
  EXPECT_EQ(ReadTestFile(outside + "\\keep.txt"), "the user's");
  EXPECT_FALSE(FileExists(Saver()));
}

// Cancel pressed while the first entry is written: nothing after it is written,
// the rollback runs, no result is shown and, with no failed step, the window
// is to close.
TEST_F(Run, CancelDuringTheFirstEntryRollsBackAndCloses) {
  InstallerContext& context = Prepare(RunPackage());
  user().onStep = [&] {
    // Cancels at the step after the first entry's status, so later entries are never begun.
    if (StatusCount("Writing screen saver files...") == 1) context.abortRequested = true;
  };

  EXPECT_TRUE(InstallButtonClicked(context, window));

  EXPECT_EQ(StatusCount("Writing screen saver files..."), 1);
  EXPECT_EQ(LastStatus(), "Writing screen saver files...");
  // A cancelled run shows no result display, only the cursor change.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"wait cursor", "run buttons", "cursor back"}));
  EXPECT_FALSE(DirectoryExists(context.installFolder));
  EXPECT_FALSE(FileExists(Saver()));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, UninstallKey(kTitle)));
  EXPECT_EQ(BootValue("SCRNSAVE.EXE"), "C:\\WINDOWS\\OLD.SCR");
  // No success question either.
  EXPECT_TRUE(user().Texts(UserCall::kAsk).empty());
}

// The activation fails (the screen saver file went missing after it was
// written): the run goes on, registers, keeps every file and shows the code.
TEST_F(Run, FailedActivationKeepsTheInstallationAndShowsItsCode) {
  PackageFixture package = RunPackage();
  InstallerContext& context = Prepare(package);
  // Offering the display panel would allow the success question; the test shows that a failed
  // activation still asks nothing.
  context.packageHeader.OfferDisplayPanel = 1;
  user().onStep = [&] {
    // On the second entry's step the saver file, written first, disappears, so activation later
    // fails with -16.
    if (StatusCount("Writing screen saver files...") == 2) DeleteFileA(Saver().c_str());
  };

  EXPECT_FALSE(InstallButtonClicked(context, window));

  EXPECT_EQ(LastStatus(), "Install failed. Error: -16");
  EXPECT_TRUE(user().Texts(UserCall::kAsk).empty());
  EXPECT_EQ(ReadTestFile(Installed("saver.dat")), kDataFile.substr(0, format::kSettingsSize));
  EXPECT_EQ(ReadTestFile(Installed("images\\fish.bmp")), "BM fish");
  EXPECT_FALSE(FileExists(Installed("fish.sdt")));
  EXPECT_TRUE(RegistryText(HKEY_LOCAL_MACHINE, UninstallKey(kTitle), "DisplayName").has_value());
  // Files and registration stay, but the boot entry keeps the old saver.
  EXPECT_EQ(BootValue("SCRNSAVE.EXE"), "C:\\WINDOWS\\OLD.SCR");
}

// The companion file is written with the other entries and opened at the end;
// nothing opens this one, which changes nothing for the run.
TEST_F(Run, CompanionIsWrittenAndItsOpeningDoesNotDecideTheResult) {
  PackageFixture package = RunPackage();
  package.openCompanion = true;
  package.slots[5] = FixtureEntry{"read me.nothing-opens-this", "companion"};
  InstallerContext& context = Prepare(package);

  EXPECT_TRUE(InstallButtonClicked(context, window));

  // Five entries plus the companion.
  EXPECT_EQ(StatusCount("Writing screen saver files..."), 6);
  EXPECT_EQ(ReadTestFile(Installed("read me.nothing-opens-this")), "companion");
  EXPECT_EQ(LastStatus(), "Screen Saver Installation and Setup Complete.");
  EXPECT_TRUE(user().Texts(UserCall::kError).empty());
}

struct Prompt {
  const char* name;
  bool wallpaperPage;
  bool folderExisted;
  // Only the first "%w" is replaced, by Arrange.
  const char* text;  // "%w" stands for the Windows folder
};

class OverwritePrompt : public Run, public testing::WithParamInterface<Prompt> {
 protected:
  // The installation as the prompt finds it; the prompt's text.
  std::string Arrange(InstallerContext& context) {
    const Prompt& prompt = GetParam();
    // The folder prompt depends on this flag, the page prompt on the wallpaper page file existing.
    context.installFolderExisted = prompt.folderExisted;
    if (prompt.wallpaperPage) {
      CreateFolderPath(context.windowsFolder + "Web\\Wallpaper\\");
      WriteTestFile(WallpaperPagePath(context), "<html>");
    }
    std::string text = prompt.text;
    if (const std::size_t at = text.find("%w"); at != std::string::npos)
      text.replace(at, 2, context.windowsFolder);
    return text;
  }
};

// Cancel in either prompt leaves everything as it was and the button usable.
TEST_P(OverwritePrompt, CancelTouchesNothing) {
  InstallerContext& context = Prepare(RunPackage());
  const std::string text = Arrange(context);
  user().answers = {false};

  EXPECT_FALSE(InstallButtonClicked(context, window));

  // Cancel stops at the single prompt: no window call, no status.
  EXPECT_EQ(user().calls, (std::vector<UserCall>{{UserCall::kConfirm, text, {}}}));
  EXPECT_TRUE(window.calls.empty());
  EXPECT_FALSE(context.installBusy);
  EXPECT_FALSE(FileExists(Saver()));
  // The folder is there even in PageOnly, so Cancel removes nothing the fixture made.
  EXPECT_TRUE(DirectoryExists(context.installFolder));
}

// OK in either prompt goes on with the installation.
TEST_P(OverwritePrompt, OkRunsTheInstallation) {
  InstallerContext& context = Prepare(RunPackage());
  const std::string text = Arrange(context);
  user().answers = {true};

  EXPECT_TRUE(InstallButtonClicked(context, window));

  // Exactly one prompt in each case; with both page and folder present, only the page text is
  // asked.
  EXPECT_EQ(user().Texts(UserCall::kConfirm), std::vector<std::string>{text});
  EXPECT_EQ(ReadTestFile(Saver()), "MZ the saver");
  EXPECT_EQ(LastStatus(), "Screen Saver Installation and Setup Complete.");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverwritePrompt,
    testing::Values(
        Prompt{"FolderOnly", false, true, "Overwrite existing folder: \r\n\r\n\t%wRun Test Fish dir"},
        Prompt{"PageOnly", true, false, "Run Test Fish screen saver already exists.  Overwrite?"},
        Prompt{"PageAndFolder", true, true, "Run Test Fish screen saver already exists.  Overwrite?"}),
    [](const testing::TestParamInfo<Prompt>& info) { return std::string(info.param.name); });

struct Result {
  StatusCode code;
  const char* status;
};

class InstallResult : public Run, public testing::WithParamInterface<Result> {};

// Each code shows one status line and the same pause, pause, empty sequence. -25 shows a hint
// instead of the "Install failed" form, and a positive code is formatted like a negative one.
TEST_P(InstallResult, FailureShowsItsTextAndLeavesTheButtons) {
  InstallerContext& context = Prepare(RunPackage());
  ShowInstallResult(context, window, GetParam().code);
  EXPECT_EQ(user().calls, std::vector<UserCall>{Status(GetParam().status)});
  EXPECT_EQ(window.calls, (std::vector<std::string>{"pause", "pause", "progress empty"}));
}

INSTANTIATE_TEST_SUITE_P(Codes, InstallResult,
                         testing::Values(Result{-25, "Open the Display Control Panel and select saver to complete installation."},
                                         Result{-27, "Install failed. Error: -27"},
                                         Result{5, "Install failed. Error: 5"}));

TEST_F(Run, SuccessQuestionOpensThePanelOnYesOnly) {
  InstallerContext& context = Prepare(RunPackage());
  // Without the offer flag no question is asked and nothing is recorded.
  ShowSuccessQuestion(context, window);  // not offered: nothing
  EXPECT_TRUE(user().calls.empty());
  context.packageHeader.OfferDisplayPanel = 1;
  // Answers are used in order: No to the first question, Yes to the second.
  user().answers = {false, true};
  ShowSuccessQuestion(context, window);
  ShowSuccessQuestion(context, window);
  const UserCall question{UserCall::kAsk,
                          "The installation of the screen saver was successful.\r\n\r\nWould you "
                          "like to open the screen saver control panel?",
                          "Installation Successful."};
  EXPECT_EQ(user().calls, (std::vector<UserCall>{question, question}));
  // Each question brings the window to the front; only the Yes minimises it.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"front", "front", "minimise"}));
}

TEST_F(Run, SilentRunInstallsWithoutWindowOrQuestion) {
  PackageFixture package = RunPackage();
  package.installerType = 4;
  InstallerContext& context = Prepare(package);
  context.packageHeader.OfferDisplayPanel = 1;

  EXPECT_EQ(RunSilentInstall(context, window), 0);

  EXPECT_EQ(window.calls, (std::vector<std::string>{"wait cursor", "cursor back"}));
  EXPECT_EQ(user().Count(UserCall::kAsk) + user().Count(UserCall::kConfirm) +
                user().Count(UserCall::kError),
            0u);
  EXPECT_EQ(ReadTestFile(Installed("saver.dat")), kDataFile.substr(0, format::kSettingsSize));
  EXPECT_TRUE(RegistryText(HKEY_LOCAL_MACHINE, UninstallKey(kTitle), "UninstallString").has_value());
  // A silent run still activates the saver.
  EXPECT_NE(BootValue("SCRNSAVE.EXE"), "C:\\WINDOWS\\OLD.SCR");
}

}  // namespace
