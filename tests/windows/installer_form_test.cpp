// The installer window in this process: the right-button swallow in every
// message loop, the paced waits of the progress bar, the status line.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "app/installer_form.h"
#include "app/message_filter.h"
#include "support/box_watcher.h"
#include "support/temp_folder.h"
#include "system/file_utils.h"

namespace {

// Messages that reach a control, kept by a subclass.
std::vector<UINT> seen;
WNDPROC originalProc = nullptr;
TInstallerForm* nestedForm = nullptr;
constexpr UINT kStartNestedWait = WM_APP + 1;

LRESULT CALLBACK Recording(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP) seen.push_back(message);
  if (message == WM_TIMER && wParam == kStartNestedWait && nestedForm != nullptr) {
    KillTimer(window, kStartNestedWait);
    nestedForm->PauseOneTick();
    seen.push_back(kStartNestedWait);
    return 0;
  }
  return CallWindowProcA(originalProc, window, message, wParam, lParam);
}

class InstallerWindow : public testing::Test {
 protected:
  MessageFilter filter;
  TInstallerForm form;
  HWND cancel = nullptr;

  void SetUp() override {
    // The window of an earlier test asked this thread to quit when it went.
    MSG quit;
    while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    form.CreateWindowOnly();
    ASSERT_TRUE(form.Exists());
    cancel = GetDlgItem(GetDlgItem(form.Handle(), control_id::kButtonPanel), control_id::kCancelBtn);
    ASSERT_NE(cancel, nullptr);
    seen.clear();
    originalProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(cancel, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Recording)));
  }
  void TearDown() override { nestedForm = nullptr; }

  void PostRightClick() {
    PostMessageA(cancel, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    PostMessageA(cancel, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  }
};

TEST_F(InstallerWindow, RightButtonPressNeverArrivesItsReleaseDoes) {
  PostRightClick();
  form.ProcessMessages();  // the pump of the startup and the install steps
  PostRightClick();
  form.PauseOneTick();  // the nested wait of every progress step
  EXPECT_EQ(seen, (std::vector<UINT>{WM_RBUTTONUP, WM_RBUTTONUP}));
}

TEST_F(InstallerWindow, RightButtonPressIsSwallowedInsideAMessageBox) {
  PostRightClick();
  {
    BoxWatcher watcher("Error", IDABORT);
    form.ShowError("a box with its own message loop");
    EXPECT_TRUE(watcher.Seen().found);
  }
  EXPECT_EQ(seen, (std::vector<UINT>{WM_RBUTTONUP}));
}

TEST_F(InstallerWindow, AWaitLastsOneTick) {
  const DWORD start = GetTickCount();
  form.PauseOneTick();
  const DWORD elapsed = GetTickCount() - start;
  EXPECT_GE(elapsed, 900u);
  EXPECT_LT(elapsed, 1900u);  // not two ticks; room for a busy machine
}

// A wait started inside a running one shares its timer and does not restart
// it: started 0.6 s into the outer wait, both end at the first tick, 1 s after
// the outer one began (a restarted timer would make it 1.6 s).
TEST_F(InstallerWindow, AWaitInsideAWaitEndsBothAtTheSameTick) {
  nestedForm = &form;
  SetTimer(cancel, kStartNestedWait, 600, nullptr);
  const DWORD start = GetTickCount();
  form.PauseOneTick();
  const DWORD elapsed = GetTickCount() - start;
  EXPECT_EQ(seen, std::vector<UINT>{kStartNestedWait});  // the nested wait ran and returned
  EXPECT_LT(elapsed, 1400u);
  // And the timer is free again: the next wait takes a whole tick.
  const DWORD again = GetTickCount();
  form.PauseOneTick();
  EXPECT_GE(GetTickCount() - again, 900u);
}

TEST_F(InstallerWindow, StatusLineAppearsWithItsTextAndProgressSteps) {
  HWND panel = GetDlgItem(form.Handle(), control_id::kButtonPanel);
  HWND status = GetDlgItem(panel, control_id::kLabCopying);
  HWND progress = GetDlgItem(panel, control_id::kProgressBar);
  EXPECT_EQ(GetWindowLongPtrA(status, GWL_STYLE) & WS_VISIBLE, 0);
  form.FinishLayout(11);
  form.ShowCentred();
  form.ShowStatus("Preparing Installation...");
  // Painted at once: nothing left for a message loop the caller is not running.
  EXPECT_FALSE(GetUpdateRect(status, nullptr, FALSE));
  form.StepProgress();
  char text[64] = {};
  GetWindowTextA(status, text, sizeof text);
  EXPECT_STREQ(text, "Preparing Installation...");
  EXPECT_NE(GetWindowLongPtrA(status, GWL_STYLE) & WS_VISIBLE, 0);
  EXPECT_EQ(SendMessageA(progress, PBM_GETPOS, 0, 0), 1);
  EXPECT_EQ(SendMessageA(progress, PBM_GETRANGE, FALSE, 0), 11);
}

TEST_F(InstallerWindow, SilentModeShowsNothingAndTakesNoTime) {
  form.Context().installerType = 4;
  HWND panel = GetDlgItem(form.Handle(), control_id::kButtonPanel);
  const DWORD start = GetTickCount();
  form.ShowStatus("Preparing Installation...");
  form.StepProgress();
  EXPECT_LT(GetTickCount() - start, 500u);  // a paced step would take a whole second
  EXPECT_EQ(GetWindowLongPtrA(GetDlgItem(panel, control_id::kLabCopying), GWL_STYLE) & WS_VISIBLE, 0);
  EXPECT_EQ(SendMessageA(GetDlgItem(panel, control_id::kProgressBar), PBM_GETPOS, 0, 0), 0);
}

TEST_F(InstallerWindow, CloseIsRefusedWhileAnInstallRunsAndThenRemovesTheWorkFolder) {
  TempFolder temp;
  const std::string work = temp / "HCFD\\";
  ASSERT_TRUE(CreateDirectoryA(work.c_str(), nullptr));
  WriteTestFile(work + "temp.dat", "the copy");
  form.Context().workFolder = work;

  form.Context().installBusy = true;
  SendMessageA(form.Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(form.Exists());
  EXPECT_TRUE(DirectoryExists(work));

  form.Context().installBusy = false;
  SendMessageA(form.Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(form.Exists());
  EXPECT_FALSE(DirectoryExists(work));
}

TEST_F(InstallerWindow, CancelDuringAnInstallOnlyAsksForAnAbort) {
  HWND panel = GetDlgItem(form.Handle(), control_id::kButtonPanel);
  form.FinishLayout(11);
  SendMessageA(GetDlgItem(panel, control_id::kProgressBar), PBM_SETPOS, 5, 0);
  form.Context().installBusy = true;
  SendMessageA(panel, WM_COMMAND, MAKEWPARAM(control_id::kCancelBtn, BN_CLICKED),
               reinterpret_cast<LPARAM>(cancel));
  EXPECT_TRUE(form.Exists());
  EXPECT_TRUE(form.Context().abortRequested);
  char text[64] = {};
  GetWindowTextA(GetDlgItem(panel, control_id::kLabCopying), text, sizeof text);
  EXPECT_STREQ(text, "Installation Aborted. Cleaning up files...");
  EXPECT_EQ(SendMessageA(GetDlgItem(panel, control_id::kProgressBar), PBM_GETPOS, 0, 0), 0);

  // Without a run, Cancel closes the window.
  form.Context().installBusy = false;
  SendMessageA(panel, WM_COMMAND, MAKEWPARAM(control_id::kCancelBtn, BN_CLICKED),
               reinterpret_cast<LPARAM>(cancel));
  EXPECT_FALSE(form.Exists());
}

// Moved to a monitor at 150 %: the window takes the rectangle the system
// suggests, and every design value, the font's height included, is laid out
// again at the new scale.
TEST_F(InstallerWindow, DpiChangeLaysOutAgainInTheSuggestedRectangle) {
  HWND panel = GetDlgItem(form.Handle(), control_id::kButtonPanel);
  HWND install = GetDlgItem(panel, control_id::kInstallBtn);
  form.SetLicenseLayout(false, "");
  form.FinishLayout(11);
  form.ShowCentred();
  RECT suggested{40, 30, 40 + 539, 30 + 380};
  SendMessageA(form.Handle(), 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&suggested));

  RECT bounds;
  GetWindowRect(form.Handle(), &bounds);
  EXPECT_TRUE(EqualRect(&bounds, &suggested));
  RECT client;
  GetClientRect(form.Handle(), &client);
  auto inForm = [&](HWND control) {
    RECT area;
    GetWindowRect(control, &area);
    MapWindowPoints(nullptr, form.Handle(), reinterpret_cast<POINT*>(&area), 2);
    return area;
  };
  const RECT strip = inForm(panel);
  const RECT button = inForm(install);
  const RECT cancelBounds = inForm(cancel);
  EXPECT_EQ(strip.bottom - strip.top, 95);  // 63 x 1.5, rounded
  EXPECT_EQ(strip.bottom, client.bottom);
  EXPECT_EQ(button.right - button.left, 120);
  EXPECT_EQ(button.top - strip.top, 54);
  EXPECT_EQ(cancelBounds.left - button.right, 9);
  EXPECT_EQ(client.right - cancelBounds.right, 3);
  LOGFONTA font{};
  GetObjectA(reinterpret_cast<HFONT>(SendMessageA(install, WM_GETFONT, 0, 0)), sizeof font, &font);
  EXPECT_EQ(font.lfHeight, -17);
}

// What the install run does to the buttons and the progress bar.
TEST_F(InstallerWindow, RunAndDoneButtonsAndAFullProgressBar) {
  HWND panel = GetDlgItem(form.Handle(), control_id::kButtonPanel);
  HWND install = GetDlgItem(panel, control_id::kInstallBtn);
  HWND done = GetDlgItem(panel, control_id::kDoneBtn);
  HWND progress = GetDlgItem(panel, control_id::kProgressBar);
  form.FinishLayout(11);
  form.ShowCentred();
  ShowWindow(cancel, SW_HIDE);

  form.ShowRunButtons();
  EXPECT_FALSE(IsWindowEnabled(install));
  EXPECT_TRUE(IsWindowVisible(cancel));
  form.SetProgressFull(true);
  EXPECT_EQ(SendMessageA(progress, PBM_GETPOS, 0, 0), 11);
  form.SetProgressFull(false);
  EXPECT_EQ(SendMessageA(progress, PBM_GETPOS, 0, 0), 0);

  form.ShowDoneButton();
  EXPECT_TRUE(IsWindowVisible(done));
  EXPECT_EQ(GetFocus(), done);
  EXPECT_FALSE(IsWindowVisible(install));
  EXPECT_FALSE(IsWindowVisible(cancel));
}

}  // namespace
