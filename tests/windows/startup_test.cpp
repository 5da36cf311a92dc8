// The startup sequence against real files under Wine: the work folder under
// TEMP, the copy of the installer, the header read and checked, the entries
// written at startup, and what the window is asked to do, in order.
#include <gtest/gtest.h>

#include <vector>

#include "app/startup.h"
#include "common/report.h"
#include "support/flash_fixtures.h"
#include "support/package_fixture.h"
#include "system/file_utils.h"
#include "system/numbered_folder.h"

namespace {

// Keeps what the startup asks of its window, one line per request.
class RecordingWindow : public StartupWindow {
 public:
  // Each request is kept as one string in call order, and tests compare the whole vector, so both
  // the text and the order of every request matter.
  std::vector<std::string> calls;
  // ShowPicture returns this value, so a test can set it to false to act out a preview picture
  // that fails to load.
  bool pictureLoads = true;
  // IsActiveApplication returns this value, and it decides whether FocusMovieIfActive goes on to
  // focus the movie.
  bool active = true;

  void BeginWaitCursor() override { calls.push_back("wait cursor"); }
  void EndWaitCursor() override { calls.push_back("cursor back"); }
  void SetCaption(const std::string& caption) override { calls.push_back("caption " + caption); }
  void SetLicenseLayout(bool on, const std::string& text) override {
    // Both branches record one entry: "licence " followed by the text when the licence layout is
    // on, and "plain layout" otherwise. Tests can therefore see which layout was chosen and the
    // exact text that was passed.
    calls.push_back(on ? "licence " + text : "plain layout");
  }
  bool ShowPicture(const std::string& path) override {
    calls.push_back("picture " + path);
    return pictureLoads;
  }
  void ShowEmptyPreview() override { calls.push_back("empty preview"); }
  void LoadMovie(const std::string& path) override { calls.push_back("movie " + path); }
  void BringToFront() override { calls.push_back("front"); }
  bool IsActiveApplication() override { return active; }
  void FocusMovie() override { calls.push_back("focus movie"); }
  void FocusMovieWhenShown() override { calls.push_back("focus movie when shown"); }
  void FinishLayout(int maximum) override { calls.push_back("layout " + std::to_string(maximum)); }
  // It always reports 0, so the silent path can only succeed here, and the window's "close 0"
  // comes from this value.
  StatusCode RunSilentInstall() override {
    calls.push_back("silent install");
    return 0;
  }
  void Close(StatusCode code) override { calls.push_back("close " + std::to_string(code)); }
};

// GetSystemDirectoryA returns the length without the terminator, and the string is built from
// exactly that many characters. The trailing backslash lets callers append "Macromed\\Flash\\"
// directly.
std::string SystemFolder() {
  char folder[MAX_PATH + 1];
  const UINT length = GetSystemDirectoryA(folder, sizeof folder);
  return WithTrailingBackslash(std::string(folder, length));
}

// A package with what an interactive startup needs.
PackageFixture Interactive() {
  // It starts from the complete fixture, then sets a title, type 1 and a preview in slot 3. Tests
  // change single fields on top of this. Type 1 is why the stored "fish.bmp" is written as
  // "fish.BMP".
  PackageFixture package = PackageFixture::Complete();
  package.title = "Startup Test Fish";
  package.installerType = 1;
  package.slots[3] = FixtureEntry{"fish.bmp", "BM the preview"};
  return package;
}

// Each test gets its own temp folder, user recorder, context and window, with the installer path
// inside that temp folder.
class Startup : public testing::Test {
 protected:
  TempFolder temp;
  RecordingUser user;
  // Members are built in the order they are declared, so user must come before context. The
  // context's error messages and message pumps then land in user.calls.
  InstallerContext context{user};
  RecordingWindow window;
  // This relies on temp being declared, and so built, before it.
  std::string installer = temp / "installer.exe";

  // Holds the process's TEMP value so TearDown can put it back after SetUp changes it.
  std::string savedTemp;

  void SetUp() override {
    char value[MAX_PATH + 1] = {};
    const DWORD length = GetEnvironmentVariableA("TEMP", value, sizeof value);
    // When the value does not fit, GetEnvironmentVariableA returns the size it needs, which is at
    // least sizeof value. The value is then kept as empty, and an unset TEMP, which returns 0,
    // also gives an empty value.
    savedTemp.assign(value, length < sizeof value ? length : 0);
    // TEMP is pointed at the fixture's folder so the numbered work folder is made where the test
    // can inspect it and where it is dropped with the folder.
    SetEnvironmentVariableA("TEMP", temp.Path().c_str());
  }
  void TearDown() override {
    // The process's TEMP, the Windows folder's codec and no install folder of ours.
    SetEnvironmentVariableA("TEMP", savedTemp.c_str());
    // These are the two titles whose install folders the tests may leave behind. Each install
    // folder is the Windows folder plus the title plus " dir".
    for (const std::string title : {"Startup Test Fish", "Startup Test Fish Saver"})
      DeleteFolderTree(WindowsFolder() + title + " dir\\");
    // Startup writes the codec into the Windows folder and some tests remove it, so every test
    // ends with it put back.
    InstallCodecLibrary();
  }

  // Writes the package as the installer file, then runs the whole startup on it.
  StatusCode Run(const PackageFixture& package) {
    package.Write(installer);
    return InitializeInstaller(context, window, installer);
  }
};

TEST_F(Startup, InteractivePackageRunsEveryStepInOrder) {
  PackageFixture package = Interactive();
  package.showLicense = true;
  package.slots[4] = FixtureEntry{"licence.txt", "one\ntwo\rthree\r\n"};
  // Slot 4 holds the licence and mixes LF, CR and CRLF line ends.
  ASSERT_EQ(Run(package), 0);

  // The install folder is named after the title, under the Windows folder, which TearDown cleans.
  const std::string install = WindowsFolder() + "Startup Test Fish dir\\";
  // The cursor wait surrounds everything. The licence shows each line end turned into CRLF. The
  // picture path uses the name as rewritten for type 1.
  EXPECT_EQ(window.calls, (std::vector<std::string>{
                              "wait cursor",
                              "caption Install Screen Saver: Startup Test Fish",
                              "licence one\r\ntwo\r\nthree\r\n",
                              "picture " + install + "fish.BMP",
                              "layout 11",
                              "cursor back",
                          }));
  // Pending messages handled once at the start; nothing else shown.
  EXPECT_EQ(user.calls, (std::vector<UserCall>{{UserCall::kPump, {}, {}}}));

  // With no numbered folder present, the first name is plain "HCFD" with no number.
  EXPECT_EQ(context.workFolder, temp / "HCFD\\");
  EXPECT_EQ(context.workCopyPath, temp / "HCFD\\temp.dat");
  // The work copy is byte for byte the installer.
  EXPECT_EQ(ReadTestFile(context.workCopyPath), ReadTestFile(installer));
  EXPECT_EQ(context.windowsFolder, WindowsFolder());
  EXPECT_EQ(context.installFolder, install);
  // False because TearDown removes this folder, so the startup created it.
  EXPECT_FALSE(context.installFolderExisted);
  EXPECT_EQ(context.saverDataPath, install + "Test Saver.dat");
  EXPECT_EQ(context.installerType, 1);
  // The codec library is written into the Windows folder from the package's own entry.
  EXPECT_EQ(ReadTestFile(WindowsFolder() + "impborl.dll"), "not really a library");
  EXPECT_EQ(ReadTestFile(install + "fish.BMP"), "BM the preview");
  // On disk the licence keeps its original line ends; only the shown text is converted.
  EXPECT_EQ(ReadTestFile(install + "licence.txt"), "one\ntwo\rthree\r\n");
  // The header's entry name is replaced by the name the preview was written under.
  EXPECT_EQ(context.packageHeader.Entries[3].Name, "fish.BMP");
}

// The Flash check runs on the prefix's own system folder: a recent control
// file there, and the stand-in control registered or not.
class StartupFlash : public FlashControlRegistration {
 protected:
  // Base setup first, then a copy of the fixture's control file of that version goes into the
  // system folder, where the startup's Flash check looks.
  void SetUp() override {
    FlashControlRegistration::SetUp();
    CreateFolderPath(systemFlash_);
    // FALSE lets the copy replace a control file left by an earlier run.
    ASSERT_TRUE(CopyFileA(FlashControlFile("7.0.19.0").c_str(), (systemFlash_ + "Flash.ocx").c_str(),
                          FALSE));
  }
  // Removes what SetUp and the startup wrote, restores the codec, and only then runs the base
  // TearDown, the reverse of SetUp's order.
  void TearDown() override {
    DeleteFileA((systemFlash_ + "Flash.ocx").c_str());
    DeleteFileA((WindowsFolder() + "flashax.exe").c_str());
    DeleteFolderTree(WindowsFolder() + "Startup Test Fish dir\\");
    InstallCodecLibrary();
    FlashControlRegistration::TearDown();
  }

  // Initialised in the class body from SystemFolder, so it already ends with a backslash.
  const std::string systemFlash_ = SystemFolder() + "Macromed\\Flash\\";
};

TEST_F(StartupFlash, CompanionAndFlashInstallerAreWrittenAndTheControlChecked) {
  struct Case {
    bool registered;
    StatusCode code;
    std::vector<std::string> errors;
  };
  // A registered control passes; an unregistered one fails with the not-answering status and its
  // startup failure message.
  const Case cases[] = {
      {true, 0, {}},
      {false, status::kFlashNotAnswering, {StartupFailureMessage(status::kFlashNotAnswering)}},
  };
  // Each case gets fresh objects. This fixture does not redirect TEMP, so the work folder lands
  // under the process's TEMP and is deleted by hand at the end of the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.registered);
    TempFolder temp;
    RecordingUser user;
    InstallerContext context{user};
    RecordingWindow window;
    // The control is registered only for the passing case; Unregister runs at the end of every
    // pass.
    if (c.registered) Register();
    PackageFixture package = Interactive();
    package.openCompanion = true;
    package.requireFlash = true;
    package.slots[2] = FixtureEntry{"flashax.exe", "MZ flash installer"};
    package.slots[5] = FixtureEntry{"read me.txt", "companion"};
    package.Write(temp / "installer.exe");
    EXPECT_EQ(InitializeInstaller(context, window, temp / "installer.exe"), c.code);
    // The Flash installer is written to the Windows folder in both cases, before the control is
    // checked.
    EXPECT_EQ(ReadTestFile(WindowsFolder() + "flashax.exe"), "MZ flash installer");
    // The companion entry from slot 5 is written into the install folder even when the check then
    // fails.
    EXPECT_EQ(ReadTestFile(context.installFolder + "read me.txt"), "companion");
    EXPECT_EQ(user.Texts(UserCall::kError), c.errors);
    // A recent control is only probed.
    EXPECT_EQ(ReadTestFile(Log()), c.registered ? "create\nFlashVersion\ndestroyed\n" : "");
    // Work folder, log and registration are cleared so the next case starts from nothing.
    DeleteFolderTree(context.workFolder);
    DeleteFileA(Log().c_str());
    Unregister();
  }
}

// A file error while opening the package for a startup entry names the install
// folder, whichever entry it was.
TEST_F(Startup, StartupEntryThatCannotOpenThePackageNamesTheInstallFolder) {
  PackageFixture package = Interactive();
  package.Write(installer);
  // Runs the startup's steps by hand in the order it needs: system folders, work paths, self copy,
  // header, install folder. Only then is the work copy deleted.
  FindSystemFolders(context);
  ASSERT_EQ(PrepareWorkPaths(context, installer), 0);
  ASSERT_EQ(CopySelfToWorkFolder(context), 0);
  ASSERT_EQ(ReadPackageHeader(context), 0);
  PrepareInstallFolder(context);
  ASSERT_TRUE(DeleteFileA(context.workCopyPath.c_str()));
  // Slot 3 is the preview. The entry is read from the deleted work copy, yet the message names the
  // install folder.
  EXPECT_EQ(ExtractStartupEntry(context, 3), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(user.Texts(UserCall::kError),
            std::vector<std::string>{InstallErrorMessage(ERROR_FILE_NOT_FOUND, context.installFolder)});
}

TEST_F(Startup, ExistingInstallFolderIsNoted) {
  const std::string install = WindowsFolder() + "Startup Test Fish dir\\";
  ASSERT_TRUE(CreateDirectoryA(install.c_str(), nullptr));
  // The folder made beforehand does not stop the startup; it is only recorded as already there.
  ASSERT_EQ(Run(Interactive()), 0);
  EXPECT_TRUE(context.installFolderExisted);
}

TEST_F(Startup, PictureThatCannotBeLoadedIsReportedAndTheWindowStillOpens) {
  // The picture fails to load while every other step runs.
  window.pictureLoads = false;
  ASSERT_EQ(Run(Interactive()), 0);
  // A failed picture gives one error with the "CorruptFile: " text, and the startup still returns
  // 0.
  EXPECT_EQ(user.Texts(UserCall::kError), std::vector<std::string>{"CorruptFile: "});
  EXPECT_EQ(window.calls.back(), "cursor back");
  EXPECT_EQ(window.calls.at(window.calls.size() - 2), "layout 11");
}

// Types without a picture or movie show the empty panel; the preview is
// written all the same.
TEST_F(Startup, TypesWithoutAPictureShowTheEmptyPanel) {
  // Types 0, 5 and 7 all fall into the branch with neither a picture nor a movie.
  for (const std::uint8_t type : {0, 5, 7}) {
    SCOPED_TRACE(type);
    PackageFixture package = Interactive();
    package.installerType = type;
    // The window's calls and the context start fresh each pass, but the same user recorder is
    // kept, so the success check relies only on the status.
    window.calls.clear();
    InstallerContext fresh{user};
    package.Write(installer);
    ASSERT_EQ(InitializeInstaller(fresh, window, installer), 0);
    // Index 3 comes after the wait cursor, the caption and the layout choice, which is where type
    // 1 shows its picture.
    EXPECT_EQ(window.calls.at(3), "empty preview");
    // For these types the stored name "fish.bmp" keeps its lower-case extension; only types 1 and
    // 8 change it.
    EXPECT_EQ(ReadTestFile(fresh.installFolder + "fish.bmp"), "BM the preview");
    // Deleting the work folder lets the next pass take "HCFD" again.
    DeleteFolderTree(fresh.workFolder);
  }
}

// The movie is loaded, and focused once the window shows: hidden, as the
// startup leaves it, no control of it can take the focus.
TEST_F(Startup, MovieTypeLoadsTheMovieAndFocusesItOnceShown) {
  PackageFixture package = Interactive();
  package.installerType = 2;
  package.slots[3] = FixtureEntry{"fish.swf", "FWS movie"};
  // Type 2 with a movie in slot 3 replaces the picture step.
  ASSERT_EQ(Run(package), 0);
  // No licence option is set, so the layout is plain. The focus request is deferred because the
  // window is not shown yet.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"wait cursor",
                                                    "caption Install Screen Saver: Startup Test Fish",
                                                    "plain layout", "movie " + context.installFolder + "fish.swf",
                                                    "focus movie when shown", "layout 11", "cursor back"}));
  DeleteFolderTree(context.workFolder);
}

// Once shown: the application brought to the front, pending messages handled,
// and the movie focused only when the application is then the active one.
TEST_F(Startup, ShownMovieIsFocusedWhenTheApplicationIsActive) {
  for (const bool active : {true, false}) {
    SCOPED_TRACE(active);
    window.calls.clear();
    user.calls.clear();
    window.active = active;
    // Called directly with the fixture's untouched context, as the window does once it is shown.
    FocusMovieIfActive(context, window);
    std::vector<std::string> expected = {"front"};
    if (active) expected.push_back("focus movie");
    EXPECT_EQ(window.calls, expected);
    // Messages are pumped exactly once per call, whether or not the application is active.
    EXPECT_EQ(user.calls, (std::vector<UserCall>{{UserCall::kPump, {}, {}}}));
  }
}

// Type 4 is silent: it skips the caption, the layout and the preview entirely.
TEST_F(Startup, SilentPackageInstallsWithoutAnyWindowWork) {
  PackageFixture package = Interactive();
  package.installerType = 4;
  package.showLicense = true;
  package.slots[3].reset();  // a silent package needs no preview
  package.slots[4] = FixtureEntry{"licence.txt", "never shown"};
  ASSERT_EQ(Run(package), 0);
  // After the cursor comes back, the window is closed with RunSilentInstall's status, 0 here.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"wait cursor", "silent install", "cursor back",
                                                    "close 0"}));
  // The licence entry is not written, even with the licence option on.
  EXPECT_FALSE(FileExists(context.installFolder + "licence.txt"));
}

class OversizedLicence : public Startup, public testing::WithParamInterface<bool> {};

// A licence above the bound, stored or imploded (where the header's size,
// not the package's bytes, would decide how much is written): the case of a
// licence that cannot be read, before anything is written or read into memory.
TEST_P(OversizedLicence, EndsTheStartupAsALicenceThatCannotBeRead) {
  // The codec is put in place first so its real bytes can be read below and packed into slot 1.
  InstallCodecLibrary();
  PackageFixture package = Interactive();
  package.slots[1] = FixtureEntry{"impborl.dll", ReadTestFile(WindowsFolder() + "impborl.dll")};
  package.showLicense = true;
  package.slots[4] = FixtureEntry{"licence.txt", std::string(kMaxLicenseSize + 1, 'L'), GetParam()};
  EXPECT_EQ(Run(package), ERROR_FILE_TOO_LARGE);
  const std::string licence = WindowsFolder() + "Startup Test Fish dir\\licence.txt";
  // Two messages: an install error that names the licence's target path, then the startup failure.
  EXPECT_EQ(user.Texts(UserCall::kError),
            (std::vector<std::string>{InstallErrorMessage(ERROR_FILE_TOO_LARGE, licence),
                                      StartupFailureMessage(ERROR_FILE_TOO_LARGE)}));
  // The oversized licence is refused before its file is created.
  EXPECT_FALSE(FileExists(licence));
  EXPECT_EQ(window.calls.back(), "close " + std::to_string(ERROR_FILE_TOO_LARGE));
}

// The parameter's value names the instances "Stored" and "Imploded".
INSTANTIATE_TEST_SUITE_P(Storage, OversizedLicence, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Imploded" : "Stored");
                         });

// Each case names the test, picks the slot to empty, and sets the one option that needs that slot.
struct EmptyEntry {
  const char* name;
  std::size_t slot;
  bool openCompanion, requireFlash, showLicense;
};

class EmptyRequiredEntry : public Startup, public testing::WithParamInterface<EmptyEntry> {};

// An option that needs an entry the package does not carry ends the startup
// with the failure message alone, before any preview.
TEST_P(EmptyRequiredEntry, EndsTheStartupWithMinus531) {
  const EmptyEntry& e = GetParam();
  PackageFixture package = Interactive();
  package.openCompanion = e.openCompanion;
  package.requireFlash = e.requireFlash;
  package.showLicense = e.showLicense;
  package.slots[e.slot].reset();
  // Every case ends with the same status and the same single message, whichever entry is missing.
  EXPECT_EQ(Run(package), -531);
  EXPECT_EQ(user.Texts(UserCall::kError),
            std::vector<std::string>{"Installer file is corrupted. Halcyra Error: -531. "});
  // rfind with position 0 only matches at the start, so this checks that no recorded call begins
  // with "picture".
  for (const std::string& call : window.calls) EXPECT_NE(call.rfind("picture", 0), 0u) << call;
  EXPECT_EQ(window.calls.back(), "close -531");
}

// The Preview case sets no option, because a type 1 package needs its preview in slot 3 anyway.
INSTANTIATE_TEST_SUITE_P(
    Options, EmptyRequiredEntry,
    testing::Values(EmptyEntry{"Companion", 5, true, false, false},
                    EmptyEntry{"FlashInstaller", 2, false, true, false},
                    EmptyEntry{"Licence", 4, false, false, true},
                    EmptyEntry{"Preview", 3, false, false, false}),
    [](const testing::TestParamInfo<EmptyEntry>& info) { return std::string(info.param.name); });

TEST_F(Startup, InstallerEndingInsideItsHeaderIsMinus31) {
  Interactive().Write(installer);
  // Cut the file in the middle of the header.
  std::string bytes = ReadTestFile(installer);
  // This keeps the stub and only the first 1000 bytes after it.
  bytes.resize(static_cast<std::size_t>(format::StubSize) + 1000);
  WriteTestFile(installer, bytes);

  EXPECT_EQ(InitializeInstaller(context, window, installer), -31);
  // The first message names the work copy, because the header is read from the copy and not from
  // the installer.
  EXPECT_EQ(user.Texts(UserCall::kError),
            (std::vector<std::string>{InstallErrorMessage(-31, temp / "HCFD\\temp.dat"),
                                      "Installer file is corrupted. Halcyra Error: -31. "}));
  // Nothing is asked of the window except the cursor and the close.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"wait cursor", "cursor back", "close -31"}));
  // The copy was made, so closing removes the work folder.
  EXPECT_EQ(context.workFolder, temp / "HCFD\\");
}

TEST_F(Startup, FailedSelfCopyShowsTwoMessages) {
  // The installer does not exist, so the self copy fails. Its message carries -523 while the
  // returned status, 2, is the one in the second message.
  EXPECT_EQ(InitializeInstaller(context, window, temp / "no such installer.exe"), 2);
  EXPECT_EQ(user.Texts(UserCall::kError),
            (std::vector<std::string>{InstallErrorMessage(-523, temp / "HCFD\\temp.dat"),
                                      "Installer file is corrupted. Halcyra Error: 2. "}));
  EXPECT_EQ(window.calls.back(), "close 2");
}

// A damaged or hostile header is refused before anything leaves the work folder.
TEST_F(Startup, HostileHeaderIsRefusedBeforeAnythingIsWritten) {
  PackageFixture package = Interactive();
  package.title = "..\\..\\Startup Test Fish";
  // The codec is removed first, so its absence afterwards shows the startup never wrote it.
  // TearDown puts it back.
  RemoveCodecLibrary();
  const StatusCode code = Run(package);
  EXPECT_EQ(code, status::kUnsafeTitle);
  EXPECT_EQ(user.Texts(UserCall::kError),
            std::vector<std::string>{StartupFailureMessage(status::kUnsafeTitle)});
  EXPECT_FALSE(FileExists(WindowsFolder() + "impborl.dll"));
  // No folder is made from the title with its parent-folder parts.
  EXPECT_FALSE(DirectoryExists(WindowsFolder() + package.title + " dir\\"));
  EXPECT_EQ(window.calls.back(), "close " + std::to_string(status::kUnsafeTitle));
}

TEST_F(Startup, SixtyFourCharacterTitleIsTakenWhole) {
  PackageFixture package = Interactive();
  package.title = std::string("Startup Test Fish Saver") + std::string(41, 'x');
  ASSERT_EQ(package.title.size(), 64u);
  ASSERT_EQ(Run(package), 0);
  EXPECT_EQ(context.title, package.title);
  // The title contains "Saver", so the caption uses the short "Install: " form.
  EXPECT_EQ(window.calls.at(1), "caption Install: " + package.title);
  // This title is not one of the two TearDown removes, so its install folder is deleted here.
  DeleteFolderTree(context.installFolder);
}

// The work folder: a new numbered folder under TEMP, never one that exists.
class WorkFolder : public Startup {
 protected:
  // Runs only the work-path step, without copying or reading the installer.
  StatusCode Prepare() { return PrepareWorkPaths(context, installer); }
};

TEST_F(WorkFolder, TakesTheFirstFreeNumber) {
  // With "HCFD" and "HCFD1" taken, the search goes on to number 2.
  for (const char* taken : {"HCFD", "HCFD1"}) ASSERT_TRUE(CreateDirectoryA((temp / taken).c_str(), nullptr));
  EXPECT_EQ(Prepare(), 0);
  EXPECT_EQ(context.workFolder, temp / "HCFD2\\");
  EXPECT_EQ(context.workCopyPath, temp / "HCFD2\\temp.dat");
  EXPECT_TRUE(DirectoryExists(context.workFolder));
}

TEST_F(WorkFolder, AllFiftyNamesTakenFailsAndTouchesNone) {
  std::vector<std::string> taken{temp / "HCFD"};
  // The names tried are "HCFD" and "HCFD1" to "HCFD49", fifty in all, and all are taken.
  for (int i = 1; i < 50; ++i) taken.push_back(temp / ("HCFD" + std::to_string(i)));
  for (const std::string& folder : taken) ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  // A file inside the first folder shows that none of the existing folders is emptied or replaced.
  WriteTestFile(temp / "HCFD\\mine.txt", "an earlier run's");

  Interactive().Write(installer);
  EXPECT_EQ(InitializeInstaller(context, window, installer), kAllFolderNamesTaken);
  EXPECT_EQ(user.Texts(UserCall::kError),
            std::vector<std::string>{StartupFailureMessage(kAllFolderNamesTaken)});
  // An empty work folder means closing has nothing to remove, so earlier runs' folders are left
  // alone.
  EXPECT_TRUE(context.workFolder.empty());  // so closing removes nothing
  EXPECT_FALSE(DirectoryExists(temp / "HCFD50"));
  for (const std::string& folder : taken) EXPECT_TRUE(DirectoryExists(folder)) << folder;
  EXPECT_EQ(ReadTestFile(temp / "HCFD\\mine.txt"), "an earlier run's");
}

TEST_F(WorkFolder, AFileNamedLikeTheFolderFailsWithoutTryingTheNext) {
  WriteTestFile(temp / "HCFD", "a plain file");
  // A plain file with the name stops the search with ERROR_ALREADY_EXISTS rather than moving on to
  // "HCFD1".
  EXPECT_EQ(Prepare(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(context.workFolder.empty());
  EXPECT_FALSE(DirectoryExists(temp / "HCFD1"));
}

TEST_F(WorkFolder, TempEndingInABackslashGivesNoDoubleOne) {
  const std::string withSlash = temp.Path();  // ends with "\"
  // The first run, with the backslash, makes "HCFD"; the second, without it, makes "HCFD1" under
  // the same path, so both forms give a single backslash.
  SetEnvironmentVariableA("TEMP", withSlash.c_str());
  ASSERT_EQ(Prepare(), 0);
  EXPECT_EQ(context.workFolder, withSlash + "HCFD\\");
  std::string withoutSlash = withSlash;
  withoutSlash.pop_back();
  SetEnvironmentVariableA("TEMP", withoutSlash.c_str());
  ASSERT_EQ(Prepare(), 0);
  EXPECT_EQ(context.workFolder, withSlash + "HCFD1\\");
}

TEST_F(WorkFolder, UnsetOrEmptyTempFailsCleanly) {
  Interactive().Write(installer);
  // nullptr removes the variable and "" sets it empty; both fail with kTempNotSet before any
  // folder is made.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SetEnvironmentVariableA("TEMP", value);
    user.calls.clear();
    window.calls.clear();
    EXPECT_EQ(InitializeInstaller(context, window, installer), kTempNotSet);
    EXPECT_TRUE(context.workFolder.empty());
    EXPECT_EQ(user.Texts(UserCall::kError), std::vector<std::string>{StartupFailureMessage(kTempNotSet)});
    EXPECT_EQ(window.calls.back(), "close " + std::to_string(kTempNotSet));
  }
}

TEST_F(WorkFolder, ReadOnlyCopyLeftBehindIsReplaced) {
  ASSERT_EQ(Prepare(), 0);
  // The left-behind copy is made longer than the new installer and read-only.
  WriteTestFile(context.workCopyPath, "an older, longer copy of some installer");
  ASSERT_TRUE(SetFileAttributesA(context.workCopyPath.c_str(), FILE_ATTRIBUTE_READONLY));
  WriteTestFile(installer, "this installer");
  // The copy must replace the read-only file and leave nothing of its longer content, with no
  // message to the user.
  EXPECT_EQ(CopySelfToWorkFolder(context), 0);
  EXPECT_EQ(ReadTestFile(context.workCopyPath), "this installer");
  EXPECT_TRUE(user.calls.empty());
}

TEST(InstallCaption, SaysScreenSaverOnlyWhenTheTitleDoesNot) {
  const std::pair<const char*, const char*> cases[] = {
      {"Aquarium", "Install Screen Saver: Aquarium"},
      {"Aquarium SAVER", "Install: Aquarium SAVER"},
      {"My ScreenSaver", "Install: My ScreenSaver"},
      {"Screen Saver of fish", "Install: Screen Saver of fish"},
      {"Lifesavers", "Install: Lifesavers"},
      {"Sav er", "Install Screen Saver: Sav er"},
      {"", "Install Screen Saver: "},
  };
  // "Screen Saver" is added only when the title lacks "saver" in any case, even inside a word
  // ("Lifesavers", "ScreenSaver"). A split "Sav er" does not count, and an empty title still gets
  // the prefix.
  for (const auto& [title, caption] : cases) EXPECT_EQ(InstallCaption(title), caption) << title;
}

TEST(PreviewName, TypesOneAndEightSetTheExtension) {
  struct Case {
    std::uint8_t type;
    const char* stored;
    const char* written;
  };
  const Case cases[] = {
      {1, "fish.bmp", "fish.BMP"},   {1, "fish.jpg", "fish.BMP"},  {1, "fish", "fish.BMP"},
      {1, "a.b.c", "a.b.BMP"},       {8, "fish", "fish.jpg"},      {8, "fish.JPEG", "fish.jpg"},
      {3, "fish.jpeg", "fish.jpeg"}, {2, "movie.swf", "movie.swf"}, {0, "x.bmp", "x.bmp"},
  };
  // Type 1 replaces only the last extension with ".BMP", or appends it when there is none ("a.b.c"
  // gives "a.b.BMP"). Type 8 does the same with ".jpg". Other types keep the name as stored.
  for (const Case& c : cases) EXPECT_EQ(format::PreviewName(c.type, c.stored), c.written) << c.stored;
  // Never longer than a header name can be.
  EXPECT_EQ(format::PreviewName(1, std::string(254, 'n')).size(), 255u);
}

TEST(LicenseText, EveryLineEndBecomesALine) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb", "a\r\nb"},
      {"a\r\nb", "a\r\nb"},
      {"a\rb", "a\r\nb"},
      {"a\n\rb", "a\r\n\r\nb"},
      {"a\r\r\nb\n", "a\r\n\r\nb\r\n"},
      {std::string("a\0b", 3), "a b"},
  };
  // LF, CR and CRLF each become one CRLF. "\n\r" counts as two line ends, "\r\r\n" also gives two,
  // and a NUL byte is shown as a space.
  for (const auto& [file, shown] : cases) EXPECT_EQ(LicenseText(file), shown);
}

}  // namespace
