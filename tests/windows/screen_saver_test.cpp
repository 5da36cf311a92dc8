// Making the installed screen saver the system's one, and the Display control
// panel around it, with the prefix's real "system.ini".
#include <gtest/gtest.h>

#include "common/report.h"
#include "support/package_fixture.h"
#include "support/system_state.h"
#include "system/file_utils.h"
#include "system/screen_saver.h"

namespace {

bool ScreenSaverSwitchedOn() {
  BOOL on = FALSE;
  SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &on, 0);
  return on != FALSE;
}

void SwitchScreenSaver(bool on) {
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, on ? TRUE : FALSE, nullptr, 0);
}

class Activation : public testing::Test {
 protected:
  SavedScreenSaverEntry savedEntry;
  InstallFixture fixture{PackageFixture::Complete()};

  std::string SaverPath() const {
    return fixture.context.windowsFolder + fixture.context.packageHeader.Entries[6].Name;
  }
};

TEST_F(Activation, LongNameWithSpacesIsEnteredInItsShortFormBesideTheOtherKeys) {
  SetBootValue("SCRNSAVE.EXE", "C:\\WINDOWS\\OLD.SCR");
  SetBootValue("shell", "keep-me.exe");
  WriteTestFile(SaverPath(), "MZ");  // "Test Saver.scr": a space, more than eight characters

  EXPECT_EQ(ActivateScreenSaver(fixture.context), 0);

  char shortPath[MAX_PATH] = {};
  ASSERT_GT(GetShortPathNameA(SaverPath().c_str(), shortPath, sizeof shortPath), 0u);
  EXPECT_EQ(BootValue("SCRNSAVE.EXE"), std::string(shortPath));
  EXPECT_EQ(std::string(shortPath).find(' '), std::string::npos);
  EXPECT_EQ(BootValue("shell"), "keep-me.exe");
  EXPECT_TRUE(fixture.user.calls.empty());
  SetBootValue("shell", std::nullopt);
}

// The system's switch, read back: Wine keeps it for the session (its X
// driver holds it as the display's screen saver time-out).
TEST_F(Activation, SwitchesTheScreenSaverOn) {
  WriteTestFile(SaverPath(), "MZ");
  SwitchScreenSaver(false);
  ASSERT_FALSE(ScreenSaverSwitchedOn()) << "the switch cannot be read back here";
  EXPECT_EQ(ActivateScreenSaver(fixture.context), 0);
  EXPECT_TRUE(ScreenSaverSwitchedOn());
}

// The saver's "/u" takes the entry out of "system.ini" and switches the
// screen saver off only when the entry names this screen saver, in whatever
// form it is written; another one chosen since stays, and so does the switch.
TEST_F(Activation, RemovalTakesOnlyThisScreenSaversEntry) {
  WriteTestFile(SaverPath(), "MZ");
  char shortPath[MAX_PATH] = {};
  ASSERT_GT(GetShortPathNameA(SaverPath().c_str(), shortPath, sizeof shortPath), 0u);
  std::string capitals = SaverPath();
  for (char& c : capitals) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  const struct {
    const char* what;
    std::string entry;
    bool removed;
  } cases[] = {{"its short path", shortPath, true},
               {"its long path in capitals", capitals, true},
               {"another screen saver", fixture.context.windowsFolder + "Other Fish.scr", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetBootValue("SCRNSAVE.EXE", c.entry);
    SwitchScreenSaver(true);
    EXPECT_EQ(DeactivateScreenSaver(SaverPath()), c.removed);
    EXPECT_EQ(BootValue("SCRNSAVE.EXE"), c.removed ? std::nullopt : std::optional<std::string>(c.entry));
    EXPECT_EQ(ScreenSaverSwitchedOn(), !c.removed);
  }
  SwitchScreenSaver(true);
}

TEST_F(Activation, MissingScreenSaverFileLeavesTheEntryAlone) {
  SetBootValue("SCRNSAVE.EXE", "C:\\WINDOWS\\OLD.SCR");
  EXPECT_EQ(ActivateScreenSaver(fixture.context), -16);
  EXPECT_EQ(BootValue("SCRNSAVE.EXE"), "C:\\WINDOWS\\OLD.SCR");
  EXPECT_TRUE(fixture.user.calls.empty());
}

// A "system.ini" that cannot be written (a folder has its name; under Wine the
// tests run as a user whom a read-only file does not stop): the code of its
// own and one message.
TEST_F(Activation, RefusedProfileWriteHasItsOwnCodeAndMessage) {
  WriteTestFile(SaverPath(), "MZ");
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, sizeof windows);
  const std::string ini = WithTrailingBackslash(windows) + "system.ini";
  const std::string kept = ini + ".kept";
  SetBootValue("SCRNSAVE.EXE", "C:\\WINDOWS\\OLD.SCR");
  ASSERT_TRUE(MoveFileA(ini.c_str(), kept.c_str()));
  ASSERT_TRUE(CreateDirectoryA(ini.c_str(), nullptr));

  const StatusCode code = ActivateScreenSaver(fixture.context);
  RemoveDirectoryA(ini.c_str());
  ASSERT_TRUE(MoveFileA(kept.c_str(), ini.c_str()));

  EXPECT_EQ(code, -26);
  ASSERT_EQ(fixture.user.Count(UserCall::kError), 1u);
  EXPECT_EQ(fixture.user.Texts(UserCall::kError)[0].rfind(ProfileNotWrittenMessage(0), 0), 0u)
      << fixture.user.Texts(UserCall::kError)[0];
  EXPECT_EQ(BootValue("SCRNSAVE.EXE"), "C:\\WINDOWS\\OLD.SCR");
}

// A stand-in for the Display window: its Cancel button (item 2) destroys it.
LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    DestroyWindow(window);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// A stand-in "Display Properties" window with its Cancel button, made on the
// calling thread.
HWND MakeDisplayWindow() {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = &StandInProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "StandInDisplayProperties";
  RegisterClassA(&windowClass);
  HWND display = CreateWindowExA(0, windowClass.lpszClassName, "Display Properties", WS_OVERLAPPEDWINDOW,
                                 0, 0, 200, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
  EXPECT_NE(display, nullptr);
  EXPECT_NE(CreateWindowExA(0, "BUTTON", "Cancel", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80, 25,
                            display, reinterpret_cast<HMENU>(IDCANCEL), windowClass.hInstance, nullptr),
            nullptr);
  return display;
}

TEST(DisplayProperties, OpenWindowIsClosedThroughItsCancelButton) {
  HWND display = MakeDisplayWindow();
  CloseDisplayProperties();
  EXPECT_FALSE(IsWindow(display));
  CloseDisplayProperties();  // and with none open, nothing happens
}

// A "Display Properties" window whose thread made it and then waits without
// handling messages, until released.
struct HungDisplayWindow {
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HWND window = nullptr;
};

DWORD WINAPI RunHungDisplayWindow(LPVOID data) {
  auto& state = *static_cast<HungDisplayWindow*>(data);
  state.window = MakeDisplayWindow();
  SetEvent(state.ready);
  WaitForSingleObject(state.release, 30000);
  DestroyWindow(state.window);
  return 0;
}

// The program of the window does not answer (here a thread that made it and
// then waits without handling messages): the click is given up after a
// bounded wait and the window left alone, so that the run can go on.
TEST(DisplayProperties, WindowThatDoesNotAnswerIsLeftAlone) {
  HungDisplayWindow hung;
  HANDLE thread = CreateThread(nullptr, 0, RunHungDisplayWindow, &hung, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(hung.ready, 10000), WAIT_OBJECT_0);

  const DWORD start = GetTickCount();
  CloseDisplayProperties();
  const DWORD waited = GetTickCount() - start;
  const bool stillThere = IsWindow(hung.window) != FALSE;
  SetEvent(hung.release);
  WaitForSingleObject(thread, 40000);
  CloseHandle(thread);
  CloseHandle(hung.ready);
  CloseHandle(hung.release);

  EXPECT_LT(waited, 10000u);
  EXPECT_TRUE(stillThere);
}

// There is no Display control panel under Wine: the look-ups run out and the
// call returns.
TEST(DisplayControlPanel, ReturnsWhenItsWindowNeverComes) {
  InstallFixture fixture(PackageFixture::Complete());
  fixture.context.packageHeader.OfferDisplayPanel = 1;
  const DWORD start = GetTickCount();
  OpenDisplayControlPanel(fixture.context);
  EXPECT_LT(GetTickCount() - start, 10000u);
  EXPECT_TRUE(fixture.user.calls.empty());
}

}  // namespace
