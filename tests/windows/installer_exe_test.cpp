// install.exe as a user meets it: installer files built by scrpack.exe from
// sample inputs, started as programs, their windows read and their buttons
// pressed from outside by the driver, under Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/installer_form.h"
#include "support/flash_fixtures.h"
#include "support/installer_driver.h"
#include "support/package_fixture.h"
#include "support/pictures.h"
#include "support/swf_movies.h"
#include "support/system_state.h"
#include "support/temp_folder.h"
#include "system/file_utils.h"

namespace {


struct Options {
  std::string title = "Driven Fish";
  std::string type = "bitmap";
  std::string preview = "p.bmp";
  std::string previewContent = BitmapFile(kQuadrants);
  std::string licence;  // none when empty
  bool offerDisplayPanel = false;
  bool media = false;  // two media files, one in a sub-folder
  bool requireFlash = false;  // with the stand-in Flash installer as "flashax.exe"
  bool implodeEngines = false;
  std::string companion;  // the companion file's name, none when empty
};

class InstallerExe : public testing::Test {
 protected:
  TempFolder temp;
  std::string title;

  void SetUp() override {
    for (const char* folder : {"in", "stubs", "tmp"})
      ASSERT_TRUE(CreateDirectoryA((temp / folder).c_str(), nullptr)) << folder;
    ASSERT_TRUE(CopyFileA(BuildTreeFile(INSTALLER_PATH).c_str(), (temp / ("stubs\\install-" + std::string(kBuildArch) + ".exe")).c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(BuildTreeFile(IMPBORL_PATH).c_str(), (temp / ("stubs\\impborl-" + std::string(kBuildArch) + ".dll")).c_str(), FALSE));
    WriteTestFile(temp / "in\\Driven.scr", "the screen saver program");
    WriteTestFile(temp / "in\\one.dat", "one");
    WriteTestFile(temp / "in\\two.dat", "two");
    WriteTestFile(temp / "in\\three.dat", "three");
  }

  void TearDown() override {
    if (title.empty()) return;
    DeleteFolderTree(WindowsFolder() + title + " dir\\");
    DeleteFileA((WindowsFolder() + "Driven.scr").c_str());
    DeleteKeyWithSubkeys(HKEY_LOCAL_MACHINE, UninstallKey(title));
  }

  // What a successful installation of the "Driven Fish" package leaves.
  void CheckInstalled() {
    const std::string install = WindowsFolder() + "Driven Fish dir\\";
    const std::string saver = WindowsFolder() + "Driven.scr";
    EXPECT_EQ(ReadTestFile(saver), "the screen saver program");
    EXPECT_EQ(ReadTestFile(install + "one.dat"), "one");
    EXPECT_EQ(ReadTestFile(install + "three.dat"), "three");
    EXPECT_EQ(ReadTestFile(install + "fish.bmp"), "BM a fish");
    EXPECT_EQ(ReadTestFile(install + "music\\song.mid"), std::string(3000, 's'));
    // The settings block as scrpack made it: zeros, and the count of the two media files.
    std::string settings(1240, '\0');
    settings[212] = 2;
    EXPECT_TRUE(ReadTestFile(install + "saver.dat") == settings);
    EXPECT_FALSE(FileExists(install + "driven.sdt"));
    char shortPath[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameA(saver.c_str(), shortPath, sizeof shortPath), 0u);
    EXPECT_EQ(BootValue("SCRNSAVE.EXE"), std::string(shortPath));
    const std::string key = UninstallKey("Driven Fish");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "DisplayName"), "Driven Fish  Screen Saver");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "UninstallString"),
              "\"" + WindowsFolder() + "Driven Fish.scr\" /u");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, key));
    // On 64-bit Windows the Programs list finds a 32-bit program's entry in
    // the 32-bit registry view: the installer writes only the view of its
    // own bitness (this test program's).
    const bool is64 = sizeof(void*) == 8;
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, key, is64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, key, is64 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY));
    EXPECT_TRUE(FolderNames(Tmp()).empty());  // the work folder is gone
  }

  // Builds the installer file with scrpack.exe; its path.
  std::string Build(const Options& options) {
    title = options.title;
    if (!options.preview.empty()) WriteTestFile(temp / ("in\\" + options.preview), options.previewContent);
    std::string manifest = "title = \"" + options.title + "\"\ntype = \"" + options.type +
                           "\"\narch = \"" + kBuildArch + "\"\n";
    manifest += "[options]\n";
    if (!options.licence.empty()) manifest += "show_license = true\n";
    if (options.offerDisplayPanel) manifest += "offer_display_panel = true\n";
    if (!options.companion.empty()) manifest += "open_companion = true\n";
    if (options.requireFlash) {
      EXPECT_TRUE(CopyFileA(BuildTreeFile(FLASH_INSTALLER_STANDIN_PATH).c_str(),
                            (temp / "in\\flashax.exe").c_str(), FALSE));
      manifest += "require_flash = true\n[flash]\nfile = \"flashax.exe\"\n";
    }
    if (!options.licence.empty()) {
      WriteTestFile(temp / "in\\licence.txt", options.licence);
      manifest += "[license]\nfile = \"licence.txt\"\nmode = \"binary\"\n";
    }
    if (!options.preview.empty()) manifest += "[preview]\nfile = \"" + options.preview + "\"\n";
    if (!options.companion.empty()) {
      WriteTestFile(temp / ("in\\" + options.companion), "the companion");
      manifest += "[companion]\nfile = \"" + options.companion + "\"\n";
    }
    manifest += "[saver]\nfile = \"Driven.scr\"\n";
    for (const char* engine : {"one.dat", "two.dat", "three.dat"})
      manifest += std::string("[[engine]]\nfile = \"") + engine + "\"\n" +
                  (options.implodeEngines ? "method = \"implode\"\n" : "");
    manifest += "[data]\nname = \"driven.sdt\"\n";
    if (options.media) {
      WriteTestFile(temp / "in\\fish.bmp", "BM a fish");
      WriteTestFile(temp / "in\\song.mid", std::string(3000, 's'));
      manifest += "[[data.media]]\nfile = \"fish.bmp\"\n"
                  "[[data.media]]\nfile = \"song.mid\"\npath = 'music\\song.mid'\n";
    }
    WriteTestFile(temp / "in\\m.toml", manifest);

    const std::string command = "\"" + BuildTreeFile(SCRPACK_PATH) + "\" build in\\m.toml -o test.exe --stubs stubs";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string line = command;
    DWORD code = 1;
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                       temp.Path().c_str(), &startup, &process)) {
      WaitForSingleObject(process.hProcess, INFINITE);
      GetExitCodeProcess(process.hProcess, &code);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
    EXPECT_EQ(code, 0u) << command;
    return temp / "test.exe";
  }

  std::string Tmp() const { return temp / "tmp\\"; }

  // A picture package whose preview has an extension no decoder knows.
  static Options UnknownPicture() {
    Options options;
    options.type = "picture";
    options.preview = "p.png";
    return options;
  }

  // Pixel colours at the centre of each quarter of the preview area, which
  // starts at client (1, 0): the content panel sits one pixel above the client
  // area and the picture one pixel inside its bevel.
  static std::vector<COLORREF> PreviewQuarters(const InstallerProcess& installer) {
    std::vector<COLORREF> colours;
    for (const int y : {37, 112})
      for (const int x : {88, 263}) colours.push_back(installer.Pixel(x, y));
    return colours;
  }

  static void SaveScreenshot(const InstallerProcess& installer, const std::string& name) {
    CreateDirectoryA(BuildTreeFile(SCREENSHOT_DIR).c_str(), nullptr);
    EXPECT_TRUE(installer.SaveScreenshot(BuildTreeFile(SCREENSHOT_DIR) + "\\" + name));
  }

  // Cancel ends the program and removes its work folder.
  void CancelAndCheckCleanUp(InstallerProcess& installer) {
    installer.Press(control_id::kCancelBtn);
    EXPECT_EQ(installer.WaitForExit(), 0u);
    EXPECT_TRUE(FolderNames(Tmp()).empty());
  }
};

TEST_F(InstallerExe, PlainLayoutShowsTheBitmap) {
  InstallerProcess installer(Build({}), Tmp());
  ASSERT_NE(installer.WaitForWindow(), nullptr);
  EXPECT_EQ(FolderNames(Tmp()), std::vector<std::string>{"HCFD"});
  EXPECT_EQ(FolderNames(Tmp() + "HCFD\\"), std::vector<std::string>{"temp.dat"});

  EXPECT_EQ(installer.Caption(), "Install Screen Saver: Driven Fish");
  const RECT bounds = installer.WindowBounds();
  EXPECT_EQ(bounds.right - bounds.left, 359);
  EXPECT_EQ(installer.ClientSize().cy, 214);
  EXPECT_EQ(GetWindowLongPtrA(installer.WaitForWindow(), GWL_STYLE) & WS_THICKFRAME, 0);
  EXPECT_NE(GetWindowLongPtrA(installer.WaitForWindow(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  // Centred on the screen.
  EXPECT_LE(std::abs((bounds.left + bounds.right) / 2 - GetSystemMetrics(SM_CXSCREEN) / 2), 1);
  EXPECT_LE(std::abs((bounds.top + bounds.bottom) / 2 - GetSystemMetrics(SM_CYSCREEN) / 2), 1);
  EXPECT_EQ(installer.Text(control_id::kInstallBtn), "&Install");
  const RECT install = installer.Bounds(control_id::kInstallBtn);
  const RECT cancel = installer.Bounds(control_id::kCancelBtn);
  EXPECT_EQ(install.right - install.left, 80);
  EXPECT_EQ(cancel.left - install.right, 6);
  EXPECT_EQ(installer.Text(control_id::kCancelBtn), "Cancel");
  EXPECT_FALSE(installer.Visible(control_id::kLicenseScrollBox));
  EXPECT_FALSE(installer.Visible(control_id::kLabCopying));
  EXPECT_FALSE(installer.Visible(control_id::kDoneBtn));

  Sleep(300);  // painted
  const std::vector<COLORREF> seen = PreviewQuarters(installer);
  const COLORREF expected[] = {kRed, kGreen, kBlue, kYellow};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(seen[i], expected[i])) << i << ": " << std::hex << seen[i];
  SaveScreenshot(installer, "installer-plain.png");

  // The install folder is made at startup, before anyone agreed to install.
  EXPECT_TRUE(DirectoryExists(WindowsFolder() + "Driven Fish dir\\"));
  CancelAndCheckCleanUp(installer);
}

std::string LongLicence() {
  // Every kind of line end, and far more text than an edit box holds by default.
  std::string text;
  const char* ends[] = {"\n", "\r\n", "\r"};
  for (int line = 0; line < 6000; ++line)
    text += "Line " + std::to_string(line) + " of a licence that goes on and on." + ends[line % 3];
  return text;
}

TEST_F(InstallerExe, LicenceLayoutShowsTheWholeTextAndTheJpeg) {
  Options options;
  options.title = "Driven Fish Saver";
  options.type = "jpeg";
  options.preview = "p";  // the installer names it p.jpg
  options.previewContent = JpegFile(kQuadrants);
  options.licence = LongLicence();
  InstallerProcess installer(Build(options), Tmp());
  ASSERT_NE(installer.WaitForWindow(), nullptr);

  EXPECT_EQ(installer.Caption(), "Install: Driven Fish Saver");
  RECT bounds = installer.WindowBounds();
  EXPECT_EQ(bounds.right - bounds.left, 359);
  EXPECT_EQ(installer.ClientSize().cy, 321);
  EXPECT_NE(GetWindowLongPtrA(installer.WaitForWindow(), GWL_STYLE) & WS_THICKFRAME, 0);
  EXPECT_EQ(installer.Text(control_id::kInstallBtn), "Accept and &Install");
  const RECT install = installer.Bounds(control_id::kInstallBtn);
  const RECT cancel = installer.Bounds(control_id::kCancelBtn);
  EXPECT_EQ(install.right - install.left, 115);
  EXPECT_EQ(cancel.left - install.right, 6);

  ASSERT_TRUE(installer.Visible(control_id::kLicenseScrollBox));
  HWND box = installer.Control(control_id::kLicenseScrollBox);
  EXPECT_EQ(SendMessageA(box, EM_GETLINECOUNT, 0, 0), 6001);  // the last line is empty
  const std::string last = "Line 5999 of a licence that goes on and on.\r\n";
  const std::string shown = installer.Text(control_id::kLicenseScrollBox);
  // LF and lone CR (2000 lines each) became CR LF.
  EXPECT_EQ(shown.size(), LongLicence().size() + 4000);
  EXPECT_EQ(shown.substr(shown.size() - last.size()), last);

  Sleep(300);
  const std::vector<COLORREF> seen = PreviewQuarters(installer);
  const COLORREF expected[] = {kRed, kGreen, kBlue, kYellow};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(seen[i], expected[i])) << i << ": " << std::hex << seen[i];
  SaveScreenshot(installer, "installer-licence.png");

  // Enlarged, the licence box takes the extra height; the preview and the
  // button strip keep theirs.
  installer.Resize(500, 600);
  Sleep(200);
  const SIZE client = installer.ClientSize();
  const RECT content = installer.Bounds(control_id::kContentPanel);
  const RECT strip = installer.Bounds(control_id::kButtonPanel);
  const RECT licence = installer.Bounds(control_id::kLicenseScrollBox);
  EXPECT_EQ(content.bottom - content.top, 152);
  EXPECT_EQ(strip.bottom - strip.top, 63);
  EXPECT_EQ(strip.top, client.cy - 63);
  EXPECT_EQ(licence.top, 153);
  EXPECT_EQ(licence.bottom, strip.top - 4);
  EXPECT_EQ(licence.right - licence.left, client.cx);
  EXPECT_EQ(installer.Bounds(control_id::kCancelBtn).right, client.cx - 2);

  // It cannot be made smaller than 359 x 340.
  installer.Resize(200, 150);
  Sleep(200);
  bounds = installer.WindowBounds();
  EXPECT_EQ(bounds.right - bounds.left, 359);
  EXPECT_EQ(bounds.bottom - bounds.top, 340);
  const RECT small = installer.Bounds(control_id::kLicenseScrollBox);
  EXPECT_EQ(small.bottom - small.top, 103);

  CancelAndCheckCleanUp(installer);
}

TEST_F(InstallerExe, UnknownPictureExtensionSaysCorruptFileAndStillOpens) {
  InstallerProcess installer(Build(UnknownPicture()), Tmp());
  const DrivenBox box = installer.WaitForBox();
  ASSERT_NE(box.handle, nullptr);
  EXPECT_EQ(box.text, "CorruptFile: ");
  EXPECT_EQ(box.caption, "Error");
  InstallerProcess::Answer(box, IDABORT);
  ASSERT_NE(installer.WaitForWindow(), nullptr);
  Sleep(300);
  // The picture area stays empty.
  for (const COLORREF colour : PreviewQuarters(installer)) EXPECT_FALSE(Near(colour, kRed) || Near(colour, kBlue));
  CancelAndCheckCleanUp(installer);
}

TEST_F(InstallerExe, DamagedInstallerIsRefusedAndLeavesNoWorkFolder) {
  const std::string path = Build({});
  std::string bytes = ReadTestFile(path);
  bytes.resize(static_cast<std::size_t>(667136 + 100));  // ends inside its header
  WriteTestFile(path, bytes);

  InstallerProcess installer(path, Tmp());
  DrivenBox box = installer.WaitForBox();
  ASSERT_NE(box.handle, nullptr);
  EXPECT_EQ(box.text, "Installation Error: \r\n\r\nProblem with file " + Tmp() + "HCFD\\temp.dat. ");
  InstallerProcess::Answer(box, IDABORT);
  box = installer.WaitForBox();
  ASSERT_NE(box.handle, nullptr);
  EXPECT_EQ(box.text, "Installer file is corrupted. Halcyra Error: -31. ");
  InstallerProcess::Answer(box, IDABORT);

  EXPECT_EQ(static_cast<int>(installer.WaitForExit()), -31);
  EXPECT_TRUE(FolderNames(Tmp()).empty());
  EXPECT_FALSE(DirectoryExists(WindowsFolder() + "Driven Fish dir\\"));
}

// Installers run from download folders: a DLL planted there under a system
// DLL's name must not be loaded. Wine itself ignores such files unless told to
// prefer them; the test's environment (set by CTest) tells it to, as Windows
// would.
TEST_F(InstallerExe, DllsPlantedBesideTheInstallerAreNotLoaded) {
  ASSERT_TRUE(CreateDirectoryA((temp / "downloads").c_str(), nullptr));
  const std::string installerPath = temp / "downloads\\setup.exe";
  ASSERT_TRUE(MoveFileA(Build({}).c_str(), installerPath.c_str()));
  const char* planted[] = {"oleaut32", "ole32", "comctl32"};
  for (const char* name : planted)
    ASSERT_TRUE(CopyFileA(BuildTreeFile(PLANTED_DLL_PATH).c_str(),
                          (temp / "downloads\\" + std::string(name) + ".dll").c_str(), FALSE));

  char overrides[256] = {};
  GetEnvironmentVariableA("WINEDLLOVERRIDES", overrides, sizeof overrides);
  ASSERT_NE(std::string(overrides).find("oleaut32,ole32,comctl32=n"), std::string::npos)
      << "run through CTest, which sets the DLL overrides";
  InstallerProcess installer(installerPath, Tmp());
  ASSERT_NE(installer.WaitForWindow(), nullptr);
  Sleep(300);
  // The picture came through the system's decoder.
  EXPECT_TRUE(Near(PreviewQuarters(installer)[0], kRed));
  for (const char* name : planted)
    EXPECT_FALSE(FileExists(temp / "downloads\\" + std::string(name) + ".dll.loaded")) << name;
  CancelAndCheckCleanUp(installer);
}

TEST_F(InstallerExe, ASecondInstallerRunningAtTheSameTimeTakesTheNextWorkFolder) {
  const std::string path = Build({});
  InstallerProcess first(path, Tmp());
  ASSERT_NE(first.WaitForWindow(), nullptr);
  InstallerProcess second(path, Tmp());
  ASSERT_NE(second.WaitForWindow(), nullptr);
  EXPECT_EQ(FolderNames(Tmp()), (std::vector<std::string>{"HCFD", "HCFD1"}));
  second.Press(control_id::kCancelBtn);
  EXPECT_EQ(second.WaitForExit(), 0u);
  EXPECT_EQ(FolderNames(Tmp()), std::vector<std::string>{"HCFD"});
  CancelAndCheckCleanUp(first);
}

TEST_F(InstallerExe, AllWorkFolderNamesTakenIsRefusedAndNoneIsRemoved) {
  const std::string path = Build({});
  std::vector<std::string> taken{"HCFD"};
  for (int i = 1; i < 50; ++i) taken.push_back("HCFD" + std::to_string(i));
  for (const std::string& name : taken) ASSERT_TRUE(CreateDirectoryA((Tmp() + name).c_str(), nullptr));

  InstallerProcess installer(path, Tmp());
  const DrivenBox box = installer.WaitForBox();
  ASSERT_NE(box.handle, nullptr);
  EXPECT_EQ(box.text, "Installer file is corrupted. Halcyra Error: 183. ");
  InstallerProcess::Answer(box, IDABORT);
  EXPECT_EQ(installer.WaitForExit(), 183u);
  std::vector<std::string> left = FolderNames(Tmp());
  std::sort(left.begin(), left.end());
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(left, taken);
}

// A title that would put the install folder outside the Windows folder: the
// startup refuses it before it writes anything outside its work folder.
TEST_F(InstallerExe, HostileInstallerIsRefusedBeforeWritingAnything) {
  const std::string path = Build({});
  std::string bytes = ReadTestFile(path);
  const std::string hostile = "..\\Escaped Fish";
  bytes.replace(static_cast<std::size_t>(667136 + 6), 64, hostile + std::string(64 - hostile.size(), '\0'));
  WriteTestFile(path, bytes);
  RemoveCodecLibrary();

  InstallerProcess installer(path, Tmp());
  const DrivenBox box = installer.WaitForBox();
  ASSERT_NE(box.handle, nullptr);
  EXPECT_EQ(box.text, "Installer file is corrupted. Halcyra Error: -605. ");
  InstallerProcess::Answer(box, IDABORT);
  EXPECT_EQ(static_cast<int>(installer.WaitForExit()), -605);
  EXPECT_TRUE(FolderNames(Tmp()).empty());
  EXPECT_FALSE(FileExists(WindowsFolder() + "impborl.dll"));
  EXPECT_FALSE(DirectoryExists(WindowsFolder() + hostile + " dir\\"));
  InstallCodecLibrary();
}

// Silent: nothing shown, the same installation, and the Display control panel
// started afterwards; there is none under Wine, so its bounded look-up ends.
TEST_F(InstallerExe, SilentInstallerInstallsWithoutAWindowAndLeavesNoWorkFolder) {
  SavedScreenSaverEntry savedEntry;
  Options options;
  options.type = "silent";
  options.preview.clear();
  options.offerDisplayPanel = true;
  options.media = true;
  InstallerProcess installer(Build(options), Tmp());
  // A box would wait for its Abort: the program would not end.
  EXPECT_EQ(installer.WaitForExit(), 0u);
  CheckInstalled();
}

// A silent run that fails with an internal code shows nothing (the size check
// after an explode reports nothing once the retrying delete has looked at the
// file): the exit code is what tells a deployment script, and the run is
// rolled back as an interactive one is.
TEST_F(InstallerExe, FailedSilentRunRollsBackAndExitsWithItsCode) {
  SavedScreenSaverEntry savedEntry;
  SetBootValue("SCRNSAVE.EXE", "C:\\WINDOWS\\OLD.SCR");
  Options options;
  options.type = "silent";
  options.preview.clear();
  options.implodeEngines = true;
  const std::string path = Build(options);
  // The last engine file (slot 11) records one byte more than it explodes to.
  std::string bytes = ReadTestFile(path);
  const std::size_t unpacked = 667136 + 72 + 280 * 11 + 276;
  ASSERT_EQ(bytes[unpacked], 5);  // "three"
  bytes[unpacked] = 6;
  WriteTestFile(path, bytes);

  InstallerProcess installer(path, Tmp());
  EXPECT_EQ(static_cast<int>(installer.WaitForExit()), -13);
  EXPECT_FALSE(DirectoryExists(WindowsFolder() + "Driven Fish dir\\"));
  EXPECT_FALSE(FileExists(WindowsFolder() + "Driven.scr"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, UninstallKey("Driven Fish")));
  EXPECT_EQ(BootValue("SCRNSAVE.EXE"), "C:\\WINDOWS\\OLD.SCR");
  EXPECT_TRUE(FolderNames(Tmp()).empty());
}

// Install pressed, the success question answered No: the program ends, the
// installation is complete. Closing is refused while the question is up.
TEST_F(InstallerExe, InteractiveInstallAsAUserDoesIt) {
  SavedScreenSaverEntry savedEntry;
  Options options;
  options.offerDisplayPanel = true;
  options.media = true;
  InstallerProcess installer(Build(options), Tmp());
  HWND window = installer.WaitForWindow();
  ASSERT_NE(window, nullptr);
  const DWORD start = GetTickCount();
  installer.Press(control_id::kInstallBtn);

  const DrivenBox question = installer.WaitForBox(30000);
  ASSERT_NE(question.handle, nullptr);
  const DWORD seconds = (GetTickCount() - start) / 1000;
  EXPECT_EQ(question.caption, "Installation Successful.");
  EXPECT_EQ(question.text,
            "The installation of the screen saver was successful.\r\n\r\nWould you like to open "
            "the screen saver control panel?");
  EXPECT_EQ(installer.Text(control_id::kLabCopying), "Screen Saver Installation and Setup Complete.");
  EXPECT_TRUE(installer.Visible(control_id::kDoneBtn));
  EXPECT_FALSE(installer.Visible(control_id::kInstallBtn));
  EXPECT_FALSE(installer.Visible(control_id::kCancelBtn));
  PostMessageA(window, WM_CLOSE, 0, 0);
  Sleep(300);
  EXPECT_TRUE(IsWindow(window));
  // Paced: one step to prepare, one per entry (5), one for the media, two at the end.
  EXPECT_GE(seconds, 8u);

  InstallerProcess::Answer(question, IDNO);
  EXPECT_EQ(installer.WaitForExit(), 0u);
  CheckInstalled();
}

// Cancel while the entries are written: the run stops at its next check, the
// rollback removes what was written and the program ends.
TEST_F(InstallerExe, CancelDuringTheRunRollsBackAndEnds) {
  SavedScreenSaverEntry savedEntry;
  SetBootValue("SCRNSAVE.EXE", "C:\\WINDOWS\\OLD.SCR");
  InstallerProcess installer(Build({}), Tmp());
  ASSERT_NE(installer.WaitForWindow(), nullptr);
  installer.Press(control_id::kInstallBtn);
  for (int i = 0; i < 100 && installer.Text(control_id::kLabCopying) != "Writing screen saver files..."; ++i)
    Sleep(50);
  ASSERT_EQ(installer.Text(control_id::kLabCopying), "Writing screen saver files...");
  installer.Press(control_id::kCancelBtn);

  EXPECT_EQ(installer.WaitForExit(), 0u);
  EXPECT_FALSE(DirectoryExists(WindowsFolder() + "Driven Fish dir\\"));
  EXPECT_FALSE(FileExists(WindowsFolder() + "Driven.scr"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, UninstallKey("Driven Fish")));
  EXPECT_EQ(BootValue("SCRNSAVE.EXE"), "C:\\WINDOWS\\OLD.SCR");
  EXPECT_TRUE(FolderNames(Tmp()).empty());
}

// The install folder existed (a folder stands where an engine file goes):
// the folder prompt, closing refused while it is up, the write fails and the
// rollback removes everything, the folder's earlier content included.
TEST_F(InstallerExe, FailingEntryIsRolledBackAndInstallStaysDisabled) {
  SavedScreenSaverEntry savedEntry;
  SetBootValue("SCRNSAVE.EXE", "C:\\WINDOWS\\OLD.SCR");
  const std::string path = Build({});
  const std::string install = WindowsFolder() + "Driven Fish dir\\";
  CreateFolderPath(install + "one.dat\\");
  WriteTestFile(install + "older.txt", "there before");

  InstallerProcess installer(path, Tmp());
  HWND window = installer.WaitForWindow();
  ASSERT_NE(window, nullptr);
  installer.Press(control_id::kInstallBtn);
  DrivenBox box = installer.WaitForBox();
  ASSERT_NE(box.handle, nullptr);
  EXPECT_EQ(box.text, "Overwrite existing folder: \r\n\r\n\t" + WindowsFolder() + "Driven Fish dir");
  PostMessageA(window, WM_CLOSE, 0, 0);
  Sleep(300);
  EXPECT_TRUE(IsWindow(window));
  InstallerProcess::Answer(box, IDOK);

  box = installer.WaitForBox(30000);
  ASSERT_NE(box.handle, nullptr);
  EXPECT_NE(box.text.find("Problem with file " + install + "one.dat. "), std::string::npos) << box.text;
  InstallerProcess::Answer(box, IDABORT);
  for (int i = 0; i < 100 && installer.Text(control_id::kLabCopying).rfind("Install failed", 0) != 0; ++i)
    Sleep(100);
  EXPECT_EQ(installer.Text(control_id::kLabCopying), "Install failed. Error: 5");
  EXPECT_FALSE(IsWindowEnabled(installer.Control(control_id::kInstallBtn)));
  EXPECT_FALSE(DirectoryExists(install));
  EXPECT_FALSE(FileExists(WindowsFolder() + "Driven.scr"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, UninstallKey("Driven Fish")));
  EXPECT_EQ(BootValue("SCRNSAVE.EXE"), "C:\\WINDOWS\\OLD.SCR");

  CancelAndCheckCleanUp(installer);
}

// The program carries its manifest, version and icon.
TEST_F(InstallerExe, ProgramHasItsManifestVersionAndIcon) {
  const std::string program = BuildTreeFile(INSTALLER_PATH);
  HMODULE image = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr);
  HRSRC manifest = FindResourceA(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  ASSERT_NE(manifest, nullptr);
  const std::string text(static_cast<const char*>(LockResource(LoadResource(image, manifest))),
                         SizeofResource(image, manifest));
  EXPECT_NE(text.find("level=\"requireAdministrator\""), std::string::npos) << text;
  EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos)
      << text;
  // Declared compatible from Vista (its id first) to Windows 10 and 11 (last),
  // DPI aware: per-monitor v2 where the system has it, system-aware below.
  for (const char* part : {"<supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>",
                           "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
                           ">PerMonitorV2, System</dpiAwareness>", ">true</dpiAware>"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  EXPECT_NE(FindResourceA(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(14)), nullptr);  // RT_GROUP_ICON
  FreeLibrary(image);
  DWORD unused = 0;
  EXPECT_GT(GetFileVersionInfoSizeA(program.c_str(), &unused), 0u);
}

// At 150 % (144 DPI) every design value is 1.5 times as large, give or take
// the rounding of one pixel; the picture is decoded at the larger size.
class InstallerExeAt150 : public InstallerExe {
 protected:
  DisplayScale scale{144};
  PerMonitorDpiThread pixels;

  static void ExpectScaled(double seen, double design, const char* what) {
    EXPECT_NEAR(seen, design * 1.5, 1.0) << what;
  }
  // The button strip and its buttons as the window shows them.
  static void ExpectButtons(const InstallerProcess& installer, int installWidth) {
    const SIZE client = installer.ClientSize();
    const RECT strip = installer.Bounds(control_id::kButtonPanel);
    const RECT install = installer.Bounds(control_id::kInstallBtn);
    const RECT cancel = installer.Bounds(control_id::kCancelBtn);
    ExpectScaled(strip.bottom - strip.top, 63, "strip height");
    EXPECT_EQ(strip.bottom, client.cy);
    ExpectScaled(install.right - install.left, installWidth, "Install width");
    ExpectScaled(install.bottom - install.top, 25, "Install height");
    ExpectScaled(install.top - strip.top, 36, "Install top");
    ExpectScaled(cancel.left - install.right, 6, "button gap");
    ExpectScaled(cancel.right - cancel.left, 80, "Cancel width");
    ExpectScaled(client.cx - cancel.right, 2, "Cancel to the right edge");
    EXPECT_EQ(cancel.top, install.top);
  }
};

TEST_F(InstallerExeAt150, PlainLayoutIsScaledAndThePictureFillsTheLargerArea) {
  InstallerProcess installer(Build({}), Tmp());
  ASSERT_NE(installer.WaitForWindow(), nullptr);
  const RECT bounds = installer.WindowBounds();
  ExpectScaled(bounds.right - bounds.left, 359, "window width");
  ExpectScaled(installer.ClientSize().cy, 214, "client height");
  const RECT content = installer.Bounds(control_id::kContentPanel);
  ExpectScaled(content.bottom - content.top, 152, "preview height");
  ExpectButtons(installer, 80);

  Sleep(300);
  // The quarters at the 1.5-times points of the 100 % test, and the picture
  // reaching the corners of its 525 x 225 area, which starts at client (2, 0).
  const std::vector<COLORREF> seen = {installer.Pixel(132, 55), installer.Pixel(394, 55),
                                      installer.Pixel(132, 168), installer.Pixel(394, 168),
                                      installer.Pixel(3, 1), installer.Pixel(2 + 522, 222)};
  const COLORREF expected[] = {kRed, kGreen, kBlue, kYellow, kRed, kYellow};
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(Near(seen[i], expected[i])) << i << ": " << std::hex << seen[i];
  // Nothing of it beyond that area.
  EXPECT_FALSE(Near(installer.Pixel(2 + 522, 228), kYellow));
  SaveScreenshot(installer, "installer-plain-150.png");
  CancelAndCheckCleanUp(installer);
}

TEST_F(InstallerExeAt150, LicenceLayoutIsScaledWithItsMinimumSize) {
  Options options;
  options.licence = "The licence.\r\nSecond line.";
  InstallerProcess installer(Build(options), Tmp());
  ASSERT_NE(installer.WaitForWindow(), nullptr);
  RECT bounds = installer.WindowBounds();
  ExpectScaled(bounds.right - bounds.left, 359, "window width");
  ExpectScaled(installer.ClientSize().cy, 321, "client height");
  const RECT licence = installer.Bounds(control_id::kLicenseScrollBox);
  ExpectScaled(licence.bottom - licence.top, 103, "licence height");
  ExpectButtons(installer, 115);
  Sleep(300);
  SaveScreenshot(installer, "installer-licence-150.png");

  installer.Resize(200, 150);
  Sleep(200);
  bounds = installer.WindowBounds();
  ExpectScaled(bounds.right - bounds.left, 359, "smallest width");
  ExpectScaled(bounds.bottom - bounds.top, 340, "smallest height");
  CancelAndCheckCleanUp(installer);
}

// Our own error box scales too, and Enter answers it as in the system's boxes.
TEST_F(InstallerExeAt150, ErrorBoxIsScaledAndEnterAnswersIt) {
  InstallerProcess installer(Build(UnknownPicture()), Tmp());
  const DrivenBox box = installer.WaitForBox();
  ASSERT_NE(box.handle, nullptr);
  RECT button{};
  GetWindowRect(GetDlgItem(box.handle, IDABORT), &button);
  ExpectScaled(button.right - button.left, 75, "Abort width");
  ExpectScaled(button.bottom - button.top, 23, "Abort height");
  SetForegroundWindow(box.handle);
  PressKey(VK_RETURN);
  for (int i = 0; i < 100 && IsWindow(box.handle); ++i) Sleep(50);
  EXPECT_FALSE(IsWindow(box.handle));
  ASSERT_NE(installer.WaitForWindow(), nullptr);
  CancelAndCheckCleanUp(installer);
}

// The keyboard, as a person uses it: keys go to the window that has the focus.
TEST_F(InstallerExe, KeyboardMovesInDesignOrderScrollsTheLicenceAndEscCancels) {
  Options options;
  options.licence = LongLicence();
  InstallerProcess installer(Build(options), Tmp());
  HWND window = installer.WaitForWindow();
  ASSERT_NE(window, nullptr);
  SetForegroundWindow(window);
  Sleep(200);
  HWND install = installer.Control(control_id::kInstallBtn);
  HWND cancel = installer.Control(control_id::kCancelBtn);
  HWND licence = installer.Control(control_id::kLicenseScrollBox);
  EXPECT_EQ(installer.Focus(), install);
  const struct {
    WORD modifier;
    HWND then;
  } steps[] = {{0, cancel}, {0, licence}, {0, install}, {VK_SHIFT, licence}};
  for (const auto& step : steps) {
    PressKey(VK_TAB, step.modifier);
    Sleep(150);
    EXPECT_EQ(installer.Focus(), step.then) << (step.modifier != 0 ? "Shift+Tab" : "Tab");
  }
  EXPECT_EQ(SendMessageA(licence, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  PressKey(VK_NEXT);
  PressKey(VK_NEXT);
  Sleep(150);
  EXPECT_GT(SendMessageA(licence, EM_GETFIRSTVISIBLELINE, 0, 0), 5);
  // Esc from inside the licence text is Cancel: the program ends.
  PressKey(VK_ESCAPE);
  EXPECT_EQ(installer.WaitForExit(), 0u);
  EXPECT_TRUE(FolderNames(Tmp()).empty());
}

// Enter (Install is the default) or the accelerator Alt+I starts the run; a
// second Enter while Install is disabled does nothing; Esc aborts the run by
// Cancel's path and the rollback removes everything.
TEST_F(InstallerExe, EnterOrAltIInstallsAndEscAbortsTheRun) {
  const struct {
    WORD key, modifier;
    const char* name;
  } starts[] = {{VK_RETURN, 0, "Enter"}, {'I', VK_MENU, "Alt+I"}};
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    SavedScreenSaverEntry savedEntry;
    InstallerProcess installer(Build({}), Tmp());
    HWND window = installer.WaitForWindow();
    ASSERT_NE(window, nullptr);
    SetForegroundWindow(window);
    Sleep(200);
    PressKey(start.key, start.modifier);
    for (int i = 0; i < 100 && installer.Text(control_id::kLabCopying) != "Writing screen saver files..."; ++i)
      Sleep(50);
    ASSERT_EQ(installer.Text(control_id::kLabCopying), "Writing screen saver files...");
    PressKey(VK_RETURN);
    Sleep(300);
    EXPECT_NE(installer.Text(control_id::kLabCopying), "Installation Aborted. Cleaning up files...");
    PressKey(VK_ESCAPE);
    EXPECT_EQ(installer.WaitForExit(), 0u);
    EXPECT_FALSE(DirectoryExists(WindowsFolder() + "Driven Fish dir\\"));
    EXPECT_FALSE(FileExists(WindowsFolder() + "Driven.scr"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, UninstallKey("Driven Fish")));
    EXPECT_TRUE(FolderNames(Tmp()).empty());
  }
}

// The Display control panel, which Wine lacks, stood in for by a "desk.cpl" of
// ours in the system folder: the system's rundll32 opens it and it records the
// page it was asked for.
class InstallerExeDisplayPanel : public InstallerExe {
 protected:
  void SetUp() override {
    InstallerExe::SetUp();
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, sizeof system);
    panel_ = std::string(system) + "\\desk.cpl";
    ASSERT_FALSE(FileExists(panel_)) << "the prefix has a Display control panel of its own";
    ASSERT_TRUE(CopyFileA(BuildTreeFile(DESK_CPL_STANDIN_PATH).c_str(), panel_.c_str(), TRUE));
    SetEnvironmentVariableA("DESK_STANDIN_LOG", PanelLog().c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableA("DESK_STANDIN_LOG", nullptr);
    // rundll32 may still hold the panel for a moment after it logged.
    for (int i = 0; i < 100 && FileExists(panel_) && !DeleteFileA(panel_.c_str()); ++i) Sleep(50);
    InstallerExe::TearDown();
  }
  std::string PanelLog() const { return temp / "desk.log"; }

  // What a file that another process writes holds once it is there; empty
  // when it does not come within ten seconds.
  static std::string Awaited(const std::string& path) {
    for (int i = 0; i < 200 && !FileExists(path); ++i) Sleep(50);
    Sleep(100);  // written whole
    return FileExists(path) ? ReadTestFile(path) : std::string();
  }

 private:
  std::string panel_;
};

// Installers are started from download folders, where a program may lie under
// the name of a system program. The installer runs as administrator, and
// Windows looks for a program started by its bare name in the installer's
// folder first: rundll32, which opens the Display control panel, is started
// from the system folder instead.
TEST_F(InstallerExeDisplayPanel, ProgramPlantedBesideTheInstallerIsNotRun) {
  SavedScreenSaverEntry savedEntry;
  Options options;
  options.type = "silent";
  options.preview.clear();
  options.offerDisplayPanel = true;
  ASSERT_TRUE(CreateDirectoryA((temp / "downloads").c_str(), nullptr));
  const std::string installerPath = temp / "downloads\\setup.exe";
  ASSERT_TRUE(MoveFileA(Build(options).c_str(), installerPath.c_str()));
  ASSERT_TRUE(CopyFileA(BuildTreeFile(PLANTED_PROGRAM_PATH).c_str(), (temp / "downloads\\rundll32.exe").c_str(),
                        FALSE));

  InstallerProcess installer(installerPath, Tmp());
  EXPECT_EQ(installer.WaitForExit(), 0u);

  EXPECT_EQ(Awaited(PanelLog()), "open 1\n");
  EXPECT_FALSE(FileExists(temp / "downloads\\rundll32.exe.ran"));
}

// What the real program opens after a successful silent run: the companion
// file with the program registered for its type (a stand-in that records its
// command line), and the Display control panel on its screen saver page.
TEST_F(InstallerExeDisplayPanel, SilentRunOpensTheCompanionFileAndTheDisplayControlPanel) {
  SavedScreenSaverEntry savedEntry;
  const std::string handler = temp / "handler.exe";
  ASSERT_TRUE(CopyFileA(BuildTreeFile(PLANTED_PROGRAM_PATH).c_str(), handler.c_str(), FALSE));
  CreateKey(HKEY_CLASSES_ROOT, ".drivencompanion");
  CreateKey(HKEY_CLASSES_ROOT, "DrivenCompanionFile\\shell\\open\\command");
  const std::string command = "\"" + handler + "\" \"%1\"";
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ".drivencompanion", REG_SZ, "DrivenCompanionFile", 0), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "DrivenCompanionFile\\shell\\open\\command", REG_SZ,
                         command.c_str(), 0),
            ERROR_SUCCESS);
  Options options;
  options.type = "silent";
  options.preview.clear();
  options.offerDisplayPanel = true;
  options.companion = "read me.drivencompanion";

  InstallerProcess installer(Build(options), Tmp());
  EXPECT_EQ(installer.WaitForExit(), 0u);

  const std::string opened = Awaited(handler + ".ran");
  EXPECT_NE(opened.find(WindowsFolder() + "Driven Fish dir\\read me.drivencompanion"), std::string::npos)
      << opened;
  EXPECT_EQ(Awaited(PanelLog()), "open 1\n");
  DeleteKeyWithSubkeys(HKEY_CLASSES_ROOT, ".drivencompanion");
  DeleteKeyWithSubkeys(HKEY_CLASSES_ROOT, "DrivenCompanionFile");
}

// The movie preview and the Flash check with the stand-ins: the control
// registered in the prefix (or registered late by the stand-in Flash
// installer) writes what it receives to a log named in the environment the
// installer inherits.
class InstallerExeFlash : public InstallerExe {
 protected:
  void SetUp() override {
    InstallerExe::SetUp();
    SetEnvironmentVariableA("FLASH_STANDIN_LOG", Log().c_str());
  }
  void TearDown() override {
    UnregisterFlashStandIn();
    for (const char* name : {"FLASH_STANDIN_LOG", "FLASH_STANDIN_REGISTER", "FLASH_STANDIN_REGISTER_DELAY"})
      SetEnvironmentVariableA(name, nullptr);
    for (const char* name : {"flashax.exe", "flashax.log"})
      DeleteFileA((WindowsFolder() + name).c_str());
    InstallerExe::TearDown();
  }
  std::string Log() const { return temp / "control.log"; }
};

TEST_F(InstallerExeFlash, MoviePreviewPlaysOnTheStageColour) {
  RegisterFlashStandIn();
  SwfMovie movie;
  movie.colour = 0x996633;  // red 0x33, green 0x66, blue 0x99
  Options options;
  options.type = "flash";
  options.preview = "fish.swf";
  options.previewContent = movie.Bytes();
  InstallerProcess installer(Build(options), Tmp());
  ASSERT_NE(installer.WaitForWindow(), nullptr);
  EXPECT_TRUE(installer.Visible(control_id::kMoviePanel));

  const std::string path = WindowsFolder() + "Driven Fish dir\\fish.swf";
  // The movie has the keyboard focus once the window shows, which is also
  // when the movie is focused.
  for (int i = 0; i < 100 && ReadTestFile(Log()).find("focus\n") == std::string::npos; ++i) Sleep(50);
  const std::string log = ReadTestFile(Log());
  const std::string calls[] = {"DoVerb -5 0,0,350,150", "put Movie " + path, "Play",
                               "DoVerb -1 0,0,350,150", "focus"};
  std::size_t at = 0;
  for (const std::string& line : calls) {
    at = log.find(line + "\n", at);
    EXPECT_NE(at, std::string::npos) << line << " in order in\n" << log;
    if (at == std::string::npos) break;
  }

  // The stand-in paints the stage colour, with a band across the middle in
  // the inverse colour while it plays.
  Sleep(300);
  const std::vector<COLORREF> corners = {installer.Pixel(10, 10), installer.Pixel(340, 140)};
  for (const COLORREF seen : corners) EXPECT_TRUE(Near(seen, 0x996633)) << std::hex << seen;
  const COLORREF band = installer.Pixel(176, 75);
  EXPECT_TRUE(Near(band, 0x996633 ^ 0xFFFFFF)) << std::hex << band;
  SaveScreenshot(installer, "installer-movie.png");

  DeleteFileA(Log().c_str());
  CancelAndCheckCleanUp(installer);
  // Closing stopped the movie and let go of the control.
  EXPECT_EQ(ReadTestFile(Log()), "StopPlay\nClose\nSetClientSite null\ndestroyed\n");
}

// A right-button press never reaches a window of the installer (here the
// movie, where the Flash player opens its menu); the release does, so the
// click itself arrived.
TEST_F(InstallerExeFlash, RightButtonPressNeverReachesTheMovie) {
  RegisterFlashStandIn();
  Options options;
  options.type = "flash";
  options.preview = "fish.swf";
  options.previewContent = SwfMovie{}.Bytes();
  InstallerProcess installer(Build(options), Tmp());
  ASSERT_NE(installer.WaitForWindow(), nullptr);
  Sleep(300);
  DeleteFileA(Log().c_str());

  installer.RightClick(176, 75);  // the middle of the movie
  for (int i = 0; i < 100 && ReadTestFile(Log()).find("right button up") == std::string::npos; ++i) Sleep(50);

  const std::string log = ReadTestFile(Log());
  EXPECT_NE(log.find("right button up\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("right button down"), std::string::npos) << log;
  CancelAndCheckCleanUp(installer);
}

TEST_F(InstallerExeFlash, RequiredFlashIsInstalledByItsInstallerAndTheInstallerStarts) {
  // No control file and no control: the upgrade path without a prompt; the
  // stand-in Flash installer registers the control while the probe tries.
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, sizeof system);
  for (const char* name : {"\\Macromed\\Flash\\Flash.ocx", "\\Macromed\\Flash\\swflash.ocx"})
    ASSERT_FALSE(FileExists(std::string(system) + name)) << name;
  SetEnvironmentVariableA("FLASH_STANDIN_REGISTER", BuildTreeFile(FLASH_CONTROL_STANDIN_PATH).c_str());
  SetEnvironmentVariableA("FLASH_STANDIN_REGISTER_DELAY", "50");
  Options options;
  options.requireFlash = true;
  InstallerProcess installer(Build(options), Tmp());
  ASSERT_NE(installer.WaitForWindow(), nullptr);
  EXPECT_EQ(ReadTestFile(WindowsFolder() + "flashax.log"), "/Q\n");
  EXPECT_EQ(ReadTestFile(Log()), "create\nFlashVersion\ndestroyed\n");
  CancelAndCheckCleanUp(installer);
}

}  // namespace
