// The slideshow screen saver as a user meets it: made from a folder of
// pictures by scrpack.exe, installed by the real installer, started as
// Windows starts a screen saver, its settings changed in its dialog, and
// removed through the command of its uninstall entry. Everything is driven
// from outside, under Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "app/installer_form.h"
#include "support/installer_driver.h"
#include "support/pictures.h"
#include "support/prefix_snapshot.h"
#include "support/system_state.h"
#include "support/temp_folder.h"
#include "system/file_utils.h"

namespace {

// The settings dialog's controls (src/saver/resource.h).
constexpr int kSecondsEdit = 101;
constexpr int kShuffleBox = 103;
constexpr int kFitButton = 104;
constexpr int kFillButton = 105;
constexpr int kBackgroundButton = 106;
constexpr int kSwatch = 107;

std::int32_t I32At(const std::string& bytes, std::size_t offset) {
  return static_cast<std::int32_t>(static_cast<unsigned char>(bytes[offset]) |
                                   static_cast<unsigned char>(bytes[offset + 1]) << 8 |
                                   static_cast<unsigned char>(bytes[offset + 2]) << 16 |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + 3])) << 24);
}

// A settings block of our layout, version 1, with this time per picture.
std::string OurBlock(std::int32_t seconds, std::int32_t mediaCount) {
  std::string block(1240, '\0');
  block.replace(0, 4, "SLSH");
  block[4] = 1;
  for (int i = 0; i < 4; ++i) {
    block[8 + i] = static_cast<char>(static_cast<std::uint32_t>(seconds) >> (8 * i));
    block[212 + i] = static_cast<char>(static_cast<std::uint32_t>(mediaCount) >> (8 * i));
  }
  return block;
}

// The same as version 2: fit or fill, shuffled or not, on this background.
std::string OurBlock(std::int32_t seconds, std::int32_t mediaCount, bool fill, bool shuffle, COLORREF background) {
  std::string block = OurBlock(seconds, mediaCount);
  block[4] = 2;
  block[12] = fill ? 1 : 0;
  block[13] = shuffle ? 1 : 0;
  block[16] = static_cast<char>(GetRValue(background));
  block[17] = static_cast<char>(GetGValue(background));
  block[18] = static_cast<char>(GetBValue(background));
  return block;
}

constexpr const char* kSessionManager = "System\\CurrentControlSet\\Control\\Session Manager";

// Whether the system deletes `path` at its next restart (MoveFileEx with
// MOVEFILE_DELAY_UNTIL_REBOOT records it in PendingFileRenameOperations).
bool DeletedAtRestart(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  std::string value(65536, '\0');
  DWORD size = static_cast<DWORD>(value.size());
  const LONG read = RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr,
                                     reinterpret_cast<BYTE*>(value.data()), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS) return false;
  value.resize(size);
  // Pairs of names: the file, then an empty target for a deletion.
  return value.find("\\??\\" + path + std::string(2, '\0')) != std::string::npos;
}

// The prefix never restarts during the run: the pending deletion is done here.
void FinishPendingDeletion(const std::string& path) {
  DeleteFileA(path.c_str());
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegDeleteValueA(key, "PendingFileRenameOperations");
    RegCloseKey(key);
  }
}

class SlideshowSaver : public testing::Test {
 protected:
  TempFolder temp;
  std::string title = "Quarter Slides";

  void SetUp() override {
    for (const char* folder : {"pics", "pics\\more", "stubs", "tmp"})
      ASSERT_TRUE(CreateDirectoryA((temp / folder).c_str(), nullptr)) << folder;
    ASSERT_TRUE(CopyFileA(BuildTreeFile(INSTALLER_PATH).c_str(), (temp / ("stubs\\install-" + std::string(kBuildArch) + ".exe")).c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(BuildTreeFile(IMPBORL_PATH).c_str(), (temp / ("stubs\\impborl-" + std::string(kBuildArch) + ".dll")).c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(BuildTreeFile(SLIDESHOW_PATH).c_str(), (temp / ("stubs\\slideshow-" + std::string(kBuildArch) + ".scr")).c_str(), FALSE));
    WriteTestFile(temp / "pics\\a.bmp", BitmapFile(kQuadrants));
    WriteTestFile(temp / "pics\\more\\b.jpg", JpegFile({{kYellow, kYellow}, {kYellow, kYellow}}));
    WriteTestFile(temp / "pics\\notes.txt", "not a picture");
  }

  void TearDown() override {
    DeleteFolderTree(InstallFolder());
    DeleteFileA(Saver().c_str());
    DeleteKeyWithSubkeys(HKEY_LOCAL_MACHINE, UninstallKey(title));
  }

  std::string InstallFolder() const { return WindowsFolder() + title + " dir\\"; }
  std::string Saver() const { return WindowsFolder() + title + ".scr"; }

  // Runs scrpack.exe; its exit code.
  DWORD Scrpack(const std::string& arguments) {
    InstallerProcess::CommandLine command{"\"" + BuildTreeFile(SCRPACK_PATH) + "\" " + arguments};
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    DWORD code = 1;
    if (CreateProcessA(nullptr, command.text.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                       temp.Path().c_str(), &startup, &process)) {
      WaitForSingleObject(process.hProcess, INFINITE);
      GetExitCodeProcess(process.hProcess, &code);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
    return code;
  }

  std::string BuildInstaller(const std::string& extra = "") {
    EXPECT_EQ(Scrpack("slideshow pics --title \"" + title + "\" -o slides.exe --arch " + kBuildArch + " --stubs stubs --seconds 5 " +
                      extra),
              0u);
    return temp / "slides.exe";
  }

  // Runs the uninstall entry's command and answers its question; the process
  // for what follows.
  std::unique_ptr<InstallerProcess> StartUninstall() {
    const auto command = RegistryText(HKEY_LOCAL_MACHINE, UninstallKey(title), "UninstallString");
    EXPECT_TRUE(command.has_value());
    auto process = std::make_unique<InstallerProcess>(InstallerProcess::CommandLine{command.value_or("")});
    const DrivenBox question = process->WaitForBox();
    EXPECT_EQ(question.caption, "Uninstall " + title);
    EXPECT_EQ(question.text, "Remove the screen saver \"" + title +
                                 "\" with its pictures and settings from this computer?");
    InstallerProcess::Answer(question, IDYES);
    return process;
  }

  // The screen saver put in place as the installer puts it, without the run.
  void PlaceSaver(const std::string& settings) {
    ASSERT_TRUE(CopyFileA(BuildTreeFile(SLIDESHOW_PATH).c_str(), Saver().c_str(), FALSE));
    CreateFolderPath(InstallFolder());
    WriteTestFile(InstallFolder() + "a.bmp", BitmapFile(kQuadrants));
    if (!settings.empty()) WriteTestFile(InstallFolder() + "saver.dat", settings);
  }
};

// Colours at the centre of each quarter of a rectangle on the screen.
std::vector<COLORREF> ScreenQuarters(const RECT& area) {
  std::vector<COLORREF> colours;
  HDC screen = GetDC(nullptr);
  const int width = area.right - area.left, height = area.bottom - area.top;
  for (const int y : {height / 4, height * 3 / 4})
    for (const int x : {width / 4, width * 3 / 4}) colours.push_back(GetPixel(screen, area.left + x, area.top + y));
  ReleaseDC(nullptr, screen);
  return colours;
}

bool ShowsQuadrants(const RECT& area) {
  const std::vector<COLORREF> seen = ScreenQuarters(area);
  const COLORREF expected[] = {kRed, kGreen, kBlue, kYellow};
  for (int i = 0; i < 4; ++i)
    if (!Near(seen[i], expected[i])) return false;
  return true;
}

bool WaitForQuadrants(const RECT& area) {
  for (int i = 0; i < 100; ++i) {
    if (ShowsQuadrants(area)) return true;
    Sleep(50);
  }
  return false;
}

// Opens the settings dialog of `saver`, reads the seconds it shows, enters
// `seconds` and presses OK.
std::string ChangeSeconds(const std::string& saver, const std::string& seconds) {
  InstallerProcess dialog(InstallerProcess::CommandLine{"\"" + saver + "\" /c"});
  DrivenBox box;
  box.handle = dialog.WaitForWindow(20000, "#32770");
  EXPECT_EQ(dialog.Caption(), "Slideshow Settings");
  HWND edit = dialog.Control(kSecondsEdit);
  char shown[16] = {};
  SendMessageA(edit, WM_GETTEXT, sizeof shown, reinterpret_cast<LPARAM>(shown));
  SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(seconds.c_str()));
  InstallerProcess::Answer(box, IDOK);
  EXPECT_EQ(dialog.WaitForExit(), 0u);
  return shown;
}

TEST_F(SlideshowSaver, WholeLifeFromPicturesToRemoval) {
  SavedScreenSaverEntry savedEntry;
  SetBootValue("SCRNSAVE.EXE", std::nullopt);
  const std::string installerFile = BuildInstaller();
  const PrefixSnapshot before = PrefixSnapshot::Take();

  {
    InstallerProcess installer(installerFile, temp / "tmp\\");
    ASSERT_NE(installer.WaitForWindow(), nullptr);
    installer.Press(control_id::kInstallBtn);
    // A successful run closes the window by itself.
    EXPECT_EQ(installer.WaitForExit(60000), 0u);
  }
  EXPECT_EQ(ReadTestFile(InstallFolder() + "pictures.lst"), "a.bmp\r\nmore\\b.jpg\r\n");
  EXPECT_FALSE(FileExists(InstallFolder() + "notes.txt"));

  // Started as Windows starts it: the 8.3 path of "system.ini", then /s.
  const auto entry = BootValue("SCRNSAVE.EXE");
  ASSERT_TRUE(entry.has_value());
  {
    InstallerProcess show(InstallerProcess::CommandLine{*entry + " /s"});
    HWND window = show.WaitForWindow(20000, "SlideshowScreenSaver");
    ASSERT_NE(window, nullptr);
    RECT area;
    GetWindowRect(window, &area);
    EXPECT_EQ(area.right - area.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(area.bottom - area.top, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_TRUE(WaitForQuadrants(area));
    CreateDirectoryA(BuildTreeFile(SCREENSHOT_DIR).c_str(), nullptr);
    EXPECT_TRUE(show.SaveScreenshot(BuildTreeFile(SCREENSHOT_DIR) + "\\slideshow-full-screen.png"));
    EXPECT_EQ(show.WaitForExit(300), STILL_ACTIVE);
    SetForegroundWindow(window);
    PressKey(VK_SPACE);
    EXPECT_EQ(show.WaitForExit(5000), 0u);
  }

  EXPECT_EQ(ChangeSeconds(Saver(), "42"), "5");
  const std::string settings = ReadTestFile(InstallFolder() + "saver.dat");
  ASSERT_EQ(settings.size(), 1240u);
  EXPECT_EQ(settings.substr(0, 4), "SLSH");
  EXPECT_EQ(I32At(settings, 8), 42);
  EXPECT_EQ(I32At(settings, 212), 2);  // the media count stays

  auto uninstall = StartUninstall();
  const DrivenBox done = uninstall->WaitForBox();
  // Wine, like Windows, keeps a running program's file: it goes at the next restart.
  EXPECT_EQ(done.text, "The screen saver \"" + title + "\" was removed. Its file " + Saver() +
                           " goes when Windows restarts.");
  InstallerProcess::Answer(done, IDOK);
  EXPECT_EQ(uninstall->WaitForExit(), 0u);
  EXPECT_TRUE(DeletedAtRestart(Saver()));
  FinishPendingDeletion(Saver());
  EXPECT_EQ(before.ChangesTo(PrefixSnapshot::Take()), std::vector<std::string>{});
}

// A picture held open by another program: the removal names it and takes
// nothing else; once it is free, a second removal finishes.
TEST_F(SlideshowSaver, PictureInUseStopsTheRemovalAndASecondOneFinishes) {
  SavedScreenSaverEntry savedEntry;
  SetBootValue("SCRNSAVE.EXE", std::nullopt);
  const std::string installerFile = BuildInstaller("--silent");
  const PrefixSnapshot before = PrefixSnapshot::Take();
  {
    InstallerProcess installer(installerFile, temp / "tmp\\");
    EXPECT_EQ(installer.WaitForExit(30000), 0u);
  }
  ASSERT_TRUE(FileExists(Saver()));
  const std::string busy = InstallFolder() + "more\\b.jpg";
  {
    FileLock lock(busy);
    auto uninstall = StartUninstall();
    const DrivenBox refusal = uninstall->WaitForBox();
    EXPECT_NE(refusal.text.find("the file " + busy + "\r\n\r\nis in use."), std::string::npos) << refusal.text;
    InstallerProcess::Answer(refusal, IDOK);
    EXPECT_EQ(uninstall->WaitForExit(), 2u);
    EXPECT_TRUE(FileExists(Saver()));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, UninstallKey(title)));
    EXPECT_TRUE(BootValue("SCRNSAVE.EXE").has_value());
  }
  auto uninstall = StartUninstall();
  InstallerProcess::Answer(uninstall->WaitForBox(), IDOK);
  EXPECT_EQ(uninstall->WaitForExit(), 0u);
  EXPECT_TRUE(DeletedAtRestart(Saver()));
  FinishPendingDeletion(Saver());
  EXPECT_EQ(before.ChangesTo(PrefixSnapshot::Take()), std::vector<std::string>{});
}

// The Display control panel's small preview: the saver puts its window into
// the window it is given, over all of it, and ends when that window goes.
// Under Wine, what a child window of another process draws does not reach
// what a screen DC reads (measured: the parent's pixels stay as they were
// while the child is shown), so the drawing is checked by the full-screen
// test, which runs the same code.
TEST_F(SlideshowSaver, PreviewLivesInTheGivenWindow) {
  PlaceSaver("");
  WNDCLASSA panelClass{};
  panelClass.lpfnWndProc = DefWindowProcA;
  panelClass.hInstance = GetModuleHandleA(nullptr);
  panelClass.lpszClassName = "PreviewPanel";
  RegisterClassA(&panelClass);
  HWND panel = CreateWindowExA(0, "PreviewPanel", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100, 200, 150,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(panel, nullptr);
  InstallerProcess preview(InstallerProcess::CommandLine{"\"" + Saver() + "\" /p " +
                                                         std::to_string(reinterpret_cast<std::uintptr_t>(panel))});
  HWND child = nullptr;
  for (int i = 0; i < 200 && (child == nullptr || !IsWindowVisible(child)); ++i) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    child = FindWindowExA(panel, nullptr, "SlideshowScreenSaver", nullptr);
    Sleep(50);
  }
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(IsWindowVisible(child));
  DWORD owner = 0;
  GetWindowThreadProcessId(child, &owner);
  EXPECT_EQ(owner, preview.Id());
  RECT panelArea, childArea;
  GetWindowRect(panel, &panelArea);
  GetWindowRect(child, &childArea);
  EXPECT_TRUE(EqualRect(&panelArea, &childArea));
  EXPECT_EQ(preview.WaitForExit(300), STILL_ACTIVE);

  DestroyWindow(panel);
  EXPECT_EQ(preview.WaitForExit(5000), 0u);
}

// The screen as a top-down array of colours, read once.
class ScreenPixels {
 public:
  ScreenPixels() : width_(GetSystemMetrics(SM_CXSCREEN)), height_(GetSystemMetrics(SM_CYSCREEN)) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width_, height_, screen, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int i = 0; i < width_ * height_; ++i)  // 0x00RRGGBB to a COLORREF
      colours_.push_back(RGB((pixels[i] >> 16) & 0xFF, (pixels[i] >> 8) & 0xFF, pixels[i] & 0xFF));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
  }
  COLORREF At(int x, int y) const { return colours_[static_cast<std::size_t>(y) * width_ + x]; }

 private:
  int width_, height_;
  std::vector<COLORREF> colours_;
};

// A pixel of the 1024 x 768 screen and the colour it must show.
struct Expected {
  int x, y;
  COLORREF colour;
  const char* what;
};

std::string Hex(COLORREF colour) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X%02X%02X", GetRValue(colour), GetGValue(colour), GetBValue(colour));
  return text;
}

// The points that do not show their colour, one line each; empty when all do.
std::string Mismatches(const ScreenPixels& screen, const std::vector<Expected>& points) {
  std::string wrong;
  for (const Expected& point : points) {
    const COLORREF seen = screen.At(point.x, point.y);
    if (!Near(seen, point.colour))
      wrong += std::string(point.what) + " at " + std::to_string(point.x) + "," + std::to_string(point.y) +
               ": " + Hex(seen) + " instead of " + Hex(point.colour) + "\n";
  }
  return wrong;
}

// Corners and the middles of the quarters of the whole screen: the four
// colours of a picture in quarters that covers the screen, no bars.
std::vector<Expected> WholeScreenQuadrants() {
  return {{4, 4, kRed, "top left corner"},         {1019, 4, kGreen, "top right corner"},
          {4, 763, kBlue, "bottom left corner"},   {1019, 763, kYellow, "bottom right corner"},
          {256, 192, kRed, "top left quarter"},    {768, 192, kGreen, "top right quarter"},
          {256, 576, kBlue, "bottom left quarter"}, {768, 576, kYellow, "bottom right quarter"}};
}

constexpr COLORREF kWhite = RGB(250, 250, 250);
constexpr COLORREF kMagenta = RGB(160, 0, 160);

class SlideshowPictures : public SlideshowSaver {
 protected:
  // Shows the placed saver full screen until the points show their colours
  // (a few seconds at most); what still differs then, empty when nothing.
  // A screenshot is saved under `screenshot` when given. Ends the show with a
  // key as a user would.
  std::string ShowAndCheck(const std::vector<Expected>& points, const std::string& screenshot = "") {
    InstallerProcess show(InstallerProcess::CommandLine{"\"" + Saver() + "\" /s"});
    HWND window = show.WaitForWindow(20000, "SlideshowScreenSaver");
    if (window == nullptr) return "no screen saver window";
    std::string wrong;
    for (int attempt = 0; attempt < 60; ++attempt) {
      wrong = Mismatches(ScreenPixels(), points);
      if (wrong.empty()) break;
      Sleep(100);
    }
    if (!screenshot.empty()) {
      CreateDirectoryA(BuildTreeFile(SCREENSHOT_DIR).c_str(), nullptr);
      EXPECT_TRUE(show.SaveScreenshot(BuildTreeFile(SCREENSHOT_DIR) + "\\" + screenshot));
    }
    SetForegroundWindow(window);
    PressKey(VK_SPACE);
    EXPECT_EQ(show.WaitForExit(5000), 0u);
    return wrong;
  }

  void SetUp() override {
    SlideshowSaver::SetUp();
    ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024) << "the points below are for a 1024 x 768 screen";
    ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  }

  // The saver placed with one picture and these settings, as installed.
  void PlaceWith(const std::string& name, const std::string& content, const std::string& settings) {
    ASSERT_TRUE(CopyFileA(BuildTreeFile(SLIDESHOW_PATH).c_str(), Saver().c_str(), FALSE));
    CreateFolderPath(InstallFolder());
    WriteTestFile(InstallFolder() + name, content);
    WriteTestFile(InstallFolder() + "saver.dat", settings);
  }
};

// Every format, proportions kept on the background colour: fit shows the
// whole picture with bars, fill covers the screen with the edges cut, a JPEG
// stands as its EXIF orientation says, and transparency lets the background
// through. The pictures are small, so the saver enlarges them.
TEST_F(SlideshowPictures, PicturesKeepTheirShapeOnTheBackground) {
  const Pixels quarters = GridPixels(kQuadrants, 32, 24);  // 4:3, as the screen
  const Pixels otherFrame = GridPixels({{kYellow, kBlue}, {kGreen, kRed}}, 32, 24);
  // 2:1, 512 x 256: white strips at both ends, then the quarters' colours.
  const Pixels wide = GridPixels({{kWhite, kRed, kRed, kRed, kGreen, kGreen, kGreen, kWhite},
                                  {kWhite, kBlue, kBlue, kBlue, kYellow, kYellow, kYellow, kWhite}},
                                 64, 128);
  // Opaque red, clear green, half-clear white, opaque yellow.
  const Pixels clear = GridPixels({{kRed, kGreen}, {kWhite, kYellow}}, 32, 24, {{255, 0}, {128, 255}});
  constexpr COLORREF kNavy = RGB(0, 0, 160);

  // Fit: 2:1 on 4:3 is 1024 x 512 at y 128, twice the picture's size both ways.
  const std::vector<Expected> wideFitted = {
      {300, 60, kMagenta, "bar above"},         {300, 708, kMagenta, "bar below"},
      {300, 120, kMagenta, "just above the picture"}, {300, 136, kRed, "the picture's top row"},
      {300, 632, kBlue, "the picture's bottom row"},  {300, 648, kMagenta, "just below the picture"},
      {300, 376, kRed, "above the middle"},      {300, 392, kBlue, "below the middle"},
      {60, 256, kWhite, "left strip, whole"},   {116, 256, kWhite, "left strip's end"},
      {140, 256, kRed, "after the left strip"}, {964, 512, kWhite, "right strip, whole"}};
  // Fill: the picture's middle 341 x 256, three times its size: no bars, the
  // strips cut off, red meets green in the middle.
  std::vector<Expected> wideFilled = WholeScreenQuadrants();
  wideFilled.insert(wideFilled.end(), {{500, 200, kRed, "left of the middle"},
                                        {524, 200, kGreen, "right of the middle"},
                                        {4, 376, kRed, "above the middle"},
                                        {4, 392, kBlue, "below the middle"}});
  const std::vector<Expected> seeThrough = {{256, 192, kRed, "opaque quarter"},
                                            {768, 192, kNavy, "clear quarter"},
                                            {256, 576, RGB(125, 125, 205), "half-clear white over navy"},
                                            {768, 576, kYellow, "opaque quarter"}};
  struct Case {
    const char* what;
    const char* name;
    std::string content;
    bool fill;
    COLORREF background;
    std::vector<Expected> expected;
    const char* screenshot;
  };
  const Case cases[] = {
      {"bitmap", "a.bmp", BmpFile(quarters), false, kMagenta, WholeScreenQuadrants(), ""},
      {"JPEG", "a.jpg", JpegPhoto(quarters), false, kMagenta, WholeScreenQuadrants(), ""},
      {"PNG", "a.png", PngFile(quarters), false, kMagenta, WholeScreenQuadrants(), ""},
      {"GIF, first frame", "a.gif", GifFile({quarters, otherFrame}), false, kMagenta, WholeScreenQuadrants(), ""},
      {"TIFF", "a.tif", TiffFile(quarters), false, kMagenta, WholeScreenQuadrants(), ""},
      {"JPEG stored on its side, EXIF orientation 6", "a.jpg", JpegPhoto(TurnedLeft(quarters), 6), false,
       kMagenta, WholeScreenQuadrants(), ""},
      {"2:1 in fit: bars above and below", "wide.png", PngFile(wide), false, kMagenta, wideFitted,
       "slideshow-fit.png"},
      {"2:1 in fill: the sides cut off", "wide.png", PngFile(wide), true, kMagenta, wideFilled, ""},
      {"PNG with transparency", "clear.png", PngFile(clear), false, kNavy, seeThrough, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlaceWith(c.name, c.content, OurBlock(10, 1, c.fill, false, c.background));
    EXPECT_EQ(ShowAndCheck(c.expected, c.screenshot), "");
    TearDown();
  }
}

// A picture that cannot be read is named on the background, and the next one
// follows in its time; the change never passes through a blank screen.
TEST_F(SlideshowPictures, UnreadablePictureIsNamedAndTheShowGoesOn) {
  PlaceWith("a broken.png", "not a picture at all", OurBlock(1, 2, false, false, kMagenta));
  WriteTestFile(InstallFolder() + "b.bmp", BmpFile(GridPixels(kQuadrants, 32, 24)));
  InstallerProcess show(InstallerProcess::CommandLine{"\"" + Saver() + "\" /s"});
  ASSERT_NE(show.WaitForWindow(20000, "SlideshowScreenSaver"), nullptr);
  bool shown = false, named = false, followed = false, blank = false;
  for (int attempt = 0; attempt < 200 && !followed; ++attempt) {
    const ScreenPixels screen;
    const COLORREF corner = screen.At(4, 4);
    // From the first picture on screen to the second, nothing else.
    shown = shown || Near(corner, kMagenta);
    blank = blank || (shown && !(Near(corner, kMagenta) || Near(corner, kRed)));
    if (Near(corner, kMagenta) && !named) {
      // Light text in the middle of the screen.
      for (int y = 370; y < 400 && !named; ++y)
        for (int x = 212; x < 812 && !named; ++x) named = Near(screen.At(x, y), RGB(200, 200, 200), 40);
    }
    followed = named && Mismatches(screen, WholeScreenQuadrants()).empty();
    Sleep(20);
  }
  EXPECT_TRUE(named) << "no name on the background";
  EXPECT_TRUE(followed) << "the readable picture did not follow";
  EXPECT_FALSE(blank) << "a blank screen between the pictures";
  SetForegroundWindow(show.WaitForWindow(1000, "SlideshowScreenSaver"));
  PressKey(VK_SPACE);
  EXPECT_EQ(show.WaitForExit(5000), 0u);
}

struct OwnedDialogSearch {
  DWORD process;
  HWND owner;
  HWND found;
};

BOOL CALLBACK FindOwnedDialog(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<OwnedDialogSearch*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  if (process == search->process && IsWindowVisible(window) && GetWindow(window, GW_OWNER) == search->owner &&
      std::string(name) == "#32770")
    search->found = window;
  return search->found == nullptr;
}

// A visible dialog of `process` owned by `owner`: the colour dialog that the
// settings dialog opens.
HWND WaitForOwnedDialog(DWORD process, HWND owner) {
  OwnedDialogSearch search{process, owner, nullptr};
  for (int attempt = 0; attempt < 200 && search.found == nullptr; ++attempt) {
    EnumWindows(FindOwnedDialog, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) Sleep(50);
  }
  return search.found;
}

bool Checked(HWND button) { return SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The dialog reads a version 1 block with the defaults of what it lacks; the
// user picks fill, shuffle and a colour in the system's colour dialog, and OK
// writes a version 2 block with them, keeping the time and the media count.
TEST_F(SlideshowSaver, SettingsDialogSetsFillShuffleAndBackground) {
  PlaceSaver(OurBlock(7, 3));
  InstallerProcess dialog(InstallerProcess::CommandLine{"\"" + Saver() + "\" /c"});
  HWND settings = dialog.WaitForWindow(20000, "#32770");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(dialog.Text(kSecondsEdit), "7");
  EXPECT_TRUE(Checked(dialog.Control(kFitButton)));
  EXPECT_FALSE(Checked(dialog.Control(kFillButton)));
  EXPECT_FALSE(Checked(dialog.Control(kShuffleBox)));

  SendMessageA(dialog.Control(kFillButton), BM_CLICK, 0, 0);
  SendMessageA(dialog.Control(kShuffleBox), BM_CLICK, 0, 0);
  EXPECT_FALSE(Checked(dialog.Control(kFitButton)));
  dialog.Press(kBackgroundButton);
  const HWND colours = WaitForOwnedDialog(dialog.Id(), settings);
  ASSERT_NE(colours, nullptr) << "no colour dialog";
  // The colour dialog's red, green and blue boxes (COLOR_RED, COLOR_GREEN,
  // COLOR_BLUE of colordlg.h).
  const std::pair<int, const char*> channels[] = {{706, "40"}, {707, "150"}, {708, "90"}};
  for (const auto& [id, value] : channels) {
    HWND edit = GetDlgItem(colours, id);
    ASSERT_NE(edit, nullptr) << id;
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value));
  }
  DrivenBox colourBox;
  colourBox.handle = colours;
  InstallerProcess::Answer(colourBox, IDOK);
  ASSERT_FALSE(IsWindow(colours));

  // The swatch beside the button shows the colour.
  RECT swatch;
  GetWindowRect(dialog.Control(kSwatch), &swatch);
  COLORREF shown = 0;
  for (int attempt = 0; attempt < 50; ++attempt) {
    shown = ScreenPixels().At((swatch.left + swatch.right) / 2, (swatch.top + swatch.bottom) / 2);
    if (Near(shown, RGB(40, 150, 90), 4)) break;
    Sleep(50);
  }
  EXPECT_TRUE(Near(shown, RGB(40, 150, 90), 4)) << Hex(shown);

  DrivenBox box;
  box.handle = settings;
  InstallerProcess::Answer(box, IDOK);
  EXPECT_EQ(dialog.WaitForExit(), 0u);
  EXPECT_TRUE(ReadTestFile(InstallFolder() + "saver.dat") == OurBlock(7, 3, true, true, RGB(40, 150, 90)));
}

// A version 2 block comes back into the dialog as it was written.
TEST_F(SlideshowSaver, SettingsDialogShowsWhatIsSaved) {
  PlaceSaver(OurBlock(25, 1, true, true, RGB(200, 30, 10)));
  InstallerProcess dialog(InstallerProcess::CommandLine{"\"" + Saver() + "\" /c"});
  HWND settings = dialog.WaitForWindow(20000, "#32770");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(dialog.Text(kSecondsEdit), "25");
  EXPECT_FALSE(Checked(dialog.Control(kFitButton)));
  EXPECT_TRUE(Checked(dialog.Control(kFillButton)));
  EXPECT_TRUE(Checked(dialog.Control(kShuffleBox)));
  RECT swatch;
  GetWindowRect(dialog.Control(kSwatch), &swatch);
  COLORREF shown = 0;
  for (int attempt = 0; attempt < 50 && !Near(shown, RGB(200, 30, 10), 4); ++attempt) {
    Sleep(50);
    shown = ScreenPixels().At((swatch.left + swatch.right) / 2, (swatch.top + swatch.bottom) / 2);
  }
  EXPECT_TRUE(Near(shown, RGB(200, 30, 10), 4)) << Hex(shown);
  DrivenBox box;
  box.handle = settings;
  InstallerProcess::Answer(box, IDCANCEL);
  EXPECT_EQ(dialog.WaitForExit(), 0u);
}

// Without the mouse: each choice has its letter, Tab goes through the
// controls in their order, and Enter is OK.
TEST_F(SlideshowSaver, SettingsDialogWorksFromTheKeyboard) {
  PlaceSaver(OurBlock(12, 1));
  InstallerProcess dialog(InstallerProcess::CommandLine{"\"" + Saver() + "\" /c"});
  HWND settings = dialog.WaitForWindow(20000, "#32770");
  ASSERT_NE(settings, nullptr);
  SetForegroundWindow(settings);
  auto waitForFocus = [&dialog](int id) {
    for (int attempt = 0; attempt < 100 && dialog.Focus() != dialog.Control(id); ++attempt) Sleep(20);
    return dialog.Focus() == dialog.Control(id);
  };
  EXPECT_TRUE(waitForFocus(kSecondsEdit));
  PressKey('I', VK_MENU);  // F&ill
  EXPECT_TRUE(waitForFocus(kFillButton));
  PressKey('H', VK_MENU);  // S&huffle
  EXPECT_TRUE(waitForFocus(kShuffleBox));
  for (int attempt = 0; attempt < 50 && !Checked(dialog.Control(kShuffleBox)); ++attempt) Sleep(20);
  EXPECT_TRUE(Checked(dialog.Control(kFillButton)));
  EXPECT_TRUE(Checked(dialog.Control(kShuffleBox)));
  // From the check box on: the chosen one of the two, the colour, OK, Cancel,
  // and round to the seconds again.
  for (const int id : {kFillButton, kBackgroundButton, IDOK, IDCANCEL, kSecondsEdit}) {
    PressKey(VK_TAB);
    EXPECT_TRUE(waitForFocus(id)) << id;
  }
  PressKey(VK_RETURN);
  EXPECT_EQ(dialog.WaitForExit(), 0u);
  EXPECT_TRUE(ReadTestFile(InstallFolder() + "saver.dat") == OurBlock(12, 1, true, true, RGB(0, 0, 0)));
}

// At 150 % (144 DPI) the dialog is half as large again and its controls
// still lie inside it without covering each other.
TEST_F(SlideshowSaver, SettingsDialogAt150PercentKeepsItsLayout) {
  PlaceSaver("");
  PerMonitorDpiThread pixels;
  auto layout = [this](DWORD dpi, const char* screenshot) {
    DisplayScale scale{dpi};
    InstallerProcess dialog(InstallerProcess::CommandLine{"\"" + Saver() + "\" /c"});
    HWND settings = dialog.WaitForWindow(20000, "#32770");
    std::vector<RECT> controls;
    for (const int id : {kSecondsEdit, kShuffleBox, kFitButton, kFillButton, kBackgroundButton, kSwatch,
                         static_cast<int>(IDOK), static_cast<int>(IDCANCEL)})
      controls.push_back(dialog.Bounds(id));
    const SIZE client = dialog.ClientSize();
    if (screenshot != nullptr) {
      Sleep(300);
      CreateDirectoryA(BuildTreeFile(SCREENSHOT_DIR).c_str(), nullptr);
      EXPECT_TRUE(dialog.SaveScreenshot(BuildTreeFile(SCREENSHOT_DIR) + "\\" + screenshot));
    }
    DrivenBox box;
    box.handle = settings;
    InstallerProcess::Answer(box, IDCANCEL);
    EXPECT_EQ(dialog.WaitForExit(), 0u);
    return std::make_pair(client, controls);
  };
  const auto [normalClient, normal] = layout(96, nullptr);
  const auto [largeClient, large] = layout(144, "slideshow-settings-150.png");
  EXPECT_NEAR(largeClient.cx, normalClient.cx * 1.5, normalClient.cx * 0.1);
  EXPECT_NEAR(largeClient.cy, normalClient.cy * 1.5, normalClient.cy * 0.1);
  for (std::size_t i = 0; i < large.size(); ++i) {
    EXPECT_NEAR(large[i].right - large[i].left, (normal[i].right - normal[i].left) * 1.5,
                (normal[i].right - normal[i].left) * 0.1 + 1)
        << i;
    EXPECT_TRUE(large[i].left >= 0 && large[i].top >= 0 && large[i].right <= largeClient.cx &&
                large[i].bottom <= largeClient.cy)
        << i;
    for (std::size_t j = i + 1; j < large.size(); ++j) {
      RECT overlap;
      EXPECT_FALSE(IntersectRect(&overlap, &large[i], &large[j])) << i << " and " << j;
    }
  }
}

// The install folder is a link (a junction on Windows): "/u" takes the link
// at most, never the files of the folder it points to.
TEST_F(SlideshowSaver, RemovalDoesNotEnterAnInstallFolderThatIsALink) {
  ASSERT_TRUE(CopyFileA(BuildTreeFile(SLIDESHOW_PATH).c_str(), Saver().c_str(), FALSE));
  const std::string outside = temp / "outside";
  ASSERT_TRUE(CreateDirectoryA(outside.c_str(), nullptr));
  WriteTestFile(outside + "\\keep.bmp", "the user's");
  const std::string folder = InstallFolder().substr(0, InstallFolder().size() - 1);
  UnixLink link(outside, folder);
  ASSERT_TRUE(IsFolderLink(folder));

  InstallerProcess removal(InstallerProcess::CommandLine{"\"" + Saver() + "\" /u"});
  InstallerProcess::Answer(removal.WaitForBox(), IDYES);
  // Windows removes the link and reports success; Wine cannot remove it (see
  // UnixLink) and names the folder as what stays.
  const DrivenBox outcome = removal.WaitForBox();
  if (IsFolderLink(folder)) {
    EXPECT_NE(outcome.text.find("the folder " + InstallFolder()), std::string::npos) << outcome.text;
  }
  InstallerProcess::Answer(outcome, IDOK);
  EXPECT_NE(removal.WaitForExit(), STILL_ACTIVE);
  EXPECT_EQ(ReadTestFile(outside + "\\keep.bmp"), "the user's");
  if (DeletedAtRestart(Saver())) FinishPendingDeletion(Saver());
}

// The token of this process without its administrator rights, as Windows
// gives a program started from the Programs list or by the user: the limited
// token linked to this elevated one. Null when the system keeps none.
HANDLE LimitedToken() {
  constexpr auto kTokenLinkedToken = static_cast<TOKEN_INFORMATION_CLASS>(19);
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  HANDLE linked = nullptr;
  DWORD size = 0;
  const BOOL got = GetTokenInformation(token, kTokenLinkedToken, &linked, sizeof linked, &size);
  CloseHandle(token);
  return got ? linked : nullptr;
}

// Started without administrator rights, "/u" asks for them the standard way:
// it starts itself again with the "runas" verb and waits for that one, which
// asks the question and removes; the removal's exit code is its own. (Windows
// shows its consent prompt before the second start; Wine starts it at once,
// without raising its rights, which the second start accepts.)
TEST_F(SlideshowSaver, RemovalWithoutAdministratorRightsStartsItselfAgainForThem) {
  PlaceSaver("");
  HANDLE limited = LimitedToken();
  ASSERT_NE(limited, nullptr) << "no token without administrator rights to start the removal with";
  InstallerProcess removal(InstallerProcess::CommandLine{"\"" + Saver() + "\" /u"}, limited);
  CloseHandle(limited);
  ASSERT_TRUE(removal.Started());

  const DrivenBox question = WaitForBoxCaptioned("Uninstall " + title);
  ASSERT_NE(question.handle, nullptr);
  EXPECT_NE(question.process, removal.Id());
  InstallerProcess::Answer(question, IDYES);
  const DrivenBox done = WaitForBoxCaptioned("Uninstall " + title);
  EXPECT_NE(done.process, removal.Id());
  EXPECT_EQ(done.text.rfind("The screen saver \"" + title + "\" was removed.", 0), 0u) << done.text;
  InstallerProcess::Answer(done, IDOK);
  EXPECT_EQ(removal.WaitForExit(), 0u);
  EXPECT_FALSE(DirectoryExists(InstallFolder()));
  if (DeletedAtRestart(Saver())) FinishPendingDeletion(Saver());
}

// The uninstall entry of the title is not this screen saver's to remove:
// another program's entry of the same name, or one that cannot be read (a
// key whose security lets no one in). "/u" leaves it as it is and says what
// happened, instead of saying the screen saver was removed.
TEST_F(SlideshowSaver, EntryThatIsNotRemovedIsSaidSo) {
  struct Case {
    const char* what;
    bool locked;  // this saver's entry, but nobody may read it
    const char* said;
    DWORD exitCode;
  };
  const Case cases[] = {
      {"another program's entry", false,
       "\" in the list of installed programs belongs to another program and was left as it is.", 0},
      {"an entry that cannot be read", true,
       "\" was removed, but its entry in the list of installed programs could not be: ", 3},
  };
  const std::string key = UninstallKey(title);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlaceSaver("");
    SetRegistryText(HKEY_LOCAL_MACHINE, key, "UninstallString",
                    c.locked ? "\"" + Saver() + "\" /u" : "\"C:\\Program Files\\Other\\uninstall.exe\"");
    if (c.locked) {
      HKEY entry = nullptr;
      ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, WRITE_DAC, &entry), ERROR_SUCCESS);
      SECURITY_DESCRIPTOR security;
      ACL nobody;
      InitializeSecurityDescriptor(&security, SECURITY_DESCRIPTOR_REVISION);
      InitializeAcl(&nobody, sizeof nobody, ACL_REVISION);
      SetSecurityDescriptorDacl(&security, TRUE, &nobody, FALSE);
      ASSERT_EQ(RegSetKeySecurity(entry, DACL_SECURITY_INFORMATION, &security), ERROR_SUCCESS);
      RegCloseKey(entry);
    }

    InstallerProcess removal(InstallerProcess::CommandLine{"\"" + Saver() + "\" /u"});
    InstallerProcess::Answer(removal.WaitForBox(), IDYES);
    const DrivenBox done = removal.WaitForBox();
    EXPECT_NE(done.text.find(c.said), std::string::npos) << done.text;
    InstallerProcess::Answer(done, IDOK);
    EXPECT_EQ(removal.WaitForExit(), c.exitCode);
    EXPECT_FALSE(DirectoryExists(InstallFolder()));

    HKEY entry = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, c.locked ? WRITE_DAC : KEY_READ, &entry),
              ERROR_SUCCESS);
    if (c.locked && entry != nullptr) {
      SECURITY_DESCRIPTOR open;
      InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
      SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
      RegSetKeySecurity(entry, DACL_SECURITY_INFORMATION, &open);
    }
    if (entry != nullptr) RegCloseKey(entry);
    if (DeletedAtRestart(Saver())) FinishPendingDeletion(Saver());
    TearDown();
  }
}

// The install folder comes from the file's own name: a file named ".scr"
// alone has no title, and its removal touches nothing.
TEST_F(SlideshowSaver, FileNameWithoutATitleRemovesNothing) {
  const std::string nameless = WindowsFolder() + ".scr";
  ASSERT_TRUE(CopyFileA(BuildTreeFile(SLIDESHOW_PATH).c_str(), nameless.c_str(), FALSE));
  InstallerProcess removal(InstallerProcess::CommandLine{"\"" + nameless + "\" /u"});
  const DrivenBox box = removal.WaitForBox();
  EXPECT_EQ(box.text, "This screen saver's file name, " + nameless + ", names no install folder; nothing was removed.");
  InstallerProcess::Answer(box, IDOK);
  EXPECT_EQ(removal.WaitForExit(), 2u);
  EXPECT_TRUE(FileExists(nameless));
  DeleteFileA(nameless.c_str());
}

// A settings block of another tool is not read as ours: the dialog offers the
// default settings ("defaults.dat" when it is there, else 10 seconds), and OK
// writes a block of ours that keeps the media count.
TEST_F(SlideshowSaver, SettingsBlockOfAnotherToolGivesTheDefaults) {
  std::string foreign(1240, 'A');
  foreign.replace(212, 4, std::string("\x03\0\0\0", 4));
  struct Case {
    const char* what;
    std::string defaults;  // "defaults.dat", none when empty
    std::string shown;
  };
  const Case cases[] = {{"built-in defaults", "", "10"}, {"defaults.dat", OurBlock(7, 0), "7"}};
  for (const Case& c : cases) {
    PlaceSaver(foreign);
    if (!c.defaults.empty()) WriteTestFile(InstallFolder() + "defaults.dat", c.defaults);
    EXPECT_EQ(ChangeSeconds(Saver(), "30"), c.shown) << c.what;
    const std::string written = ReadTestFile(InstallFolder() + "saver.dat");
    EXPECT_TRUE(written == OurBlock(30, 3, false, false, RGB(0, 0, 0))) << c.what;
    TearDown();
  }
}

}  // namespace
