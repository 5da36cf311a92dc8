// Replacing a Flash player control that is too old, before the installer
// window is first shown: the prompt that asks the user to close the programs
// holding the old control, and the check that decides whether to upgrade.
#pragma once

#include <windows.h>

#include <string>

#include "base/status_codes.h"
#include "system/flash_version.h"

// The prompt "Preparing Installation...": a topmost window without owner,
// centred on the screen, with Continue and Cancel. It is not modal: the caller
// waits for `Answer` while window messages are handled.
class ThcrMessageBox {
 public:
  enum Answers { kNoAnswer = 0, kContinueAnswer = 1, kCancelAnswer = 2 };
  static constexpr int kContinueId = 1;
  static constexpr int kCancelId = 2;

  ThcrMessageBox();  // creates the window (hidden), its controls and texts
  ~ThcrMessageBox();
  ThcrMessageBox(const ThcrMessageBox&) = delete;
  ThcrMessageBox& operator=(const ThcrMessageBox&) = delete;

  void Show();
  // Handles window messages until a button sets Answer; a quit request or a
  // closed window counts as Cancel.
  void WaitForAnswer();
  HWND Handle() const { return window_; }

  int Answer = kNoAnswer;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void continueBtnClick() { Answer = kContinueAnswer; }
  void cancelBtnClick() {
    Answer = kCancelAnswer;
    ShowWindow(window_, SW_HIDE);
  }

  HWND window_ = nullptr;
  HFONT font_ = nullptr;
};

// Folders the check works in (each ending with a backslash).
struct FlashFolders {
  std::string systemFolder;   // holds "Macromed\Flash\..."
  std::string windowsFolder;  // holds "flashax.exe"
};

// 0 when the control is usable (after an upgrade when it was too old), 409
// when the user cancelled the prompt, -402 when the control cannot be created
// and queried.
StatusCode CheckFlashPlayer(const FlashFolders& folders, int probeAttempts = kFlashProbeAttempts);
// The upgrade: prompt while the old control file is held, then the Flash
// installer, then the probe. 0 at once when no upgrade is needed.
StatusCode UpgradeFlashPlayer(const FlashFolders& folders, int probeAttempts = kFlashProbeAttempts);
