// The install run: the Install button's prompts, the fixed sequence of steps
// with its checks for Cancel, the rollback, the result in the status line and
// the success question, and the silent installation. The steps work on the
// InstallerContext and speak to the user through its User; what they do to
// the window goes through InstallWindow, so the same run works in the window
// and, in the tests, against a recorder.
#pragma once

#include <string>

#include "base/status_codes.h"

struct InstallerContext;

// What the run does to its window.
class InstallWindow {
 public:
  virtual ~InstallWindow() = default;

  // The hourglass while the run works, and back to the cursor it replaced.
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
  // Install disabled, Cancel visible.
  virtual void ShowRunButtons() = 0;
  // Progress bar full (true) or empty (false).
  virtual void SetProgressFull(bool full) = 0;
  // One tick of the window's timer while its messages are dispatched.
  virtual void PauseOneTick() = 0;
  // Close shown with the keyboard focus, Install and Cancel hidden.
  virtual void ShowDoneButton() = 0;
  // The application brought to the front, or minimised.
  virtual void BringToFront() = 0;
  virtual void Minimize() = 0;
};

// Every step in order; the run's result (0, the first failing step's code, or
// the code of the screen saver activation or the uninstall entry, which never
// stop the run). A failed or cancelled run is rolled back.
StatusCode RunInstall(InstallerContext& context, InstallWindow& window);

// The run's first step: buttons, "Preparing Installation...", one progress step.
void PrepareInstall(InstallerContext& context, InstallWindow& window);
// Opens the companion file with its default program, when the package asks.
void OpenCompanionFile(const InstallerContext& context);
// The result in the status line (nothing in silent mode).
void ShowInstallResult(InstallerContext& context, InstallWindow& window, StatusCode code);
// Offers the Display control panel after a success, when the package asks.
void ShowSuccessQuestion(InstallerContext& context, InstallWindow& window);
// The installation of silent mode: the run, then the Display control panel.
StatusCode RunSilentInstall(InstallerContext& context, InstallWindow& window);
// Removes the install folder tree, the screen saver file and the uninstall
// entry, each whatever became of the others.
void RollBackInstall(InstallerContext& context);

// What a click on Install does: the overwrite prompts, the run and the success
// question, with the run marked busy throughout. True when the window is to
// close afterwards (a success, or a cancelled run with no failed step).
bool InstallButtonClicked(InstallerContext& context, InstallWindow& window);

// The wallpaper page whose presence makes the screen saver overwrite prompt.
std::string WallpaperPagePath(const InstallerContext& context);
