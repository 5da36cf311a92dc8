// The installer's startup: from the running program to a window that shows the
// package's preview (or to a silent installation, or to a refusal). The steps
// work on the InstallerContext and speak to the user through its User; what
// they do to the window goes through StartupWindow, so that the same sequence
// runs in the installer window and, in the tests, against a recorder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/status_codes.h"

struct InstallerContext;

// The code with which the startup ends without any message: the user declined
// the Flash player upgrade.
inline constexpr StatusCode kQuietEndCode = status::kFlashUpgradeDeclined;
// The largest licence file shown, in bytes: far more than any licence text,
// far less than would strain the text box or the memory.
inline constexpr std::int64_t kMaxLicenseSize = 1 << 20;
// Progress steps of an interactive install run.
inline constexpr int kProgressMaximum = 11;

// What the startup does to its window, in the order it does it.
class StartupWindow {
 public:
  virtual ~StartupWindow() = default;

  // The hourglass while the startup works, and back to the cursor it replaced.
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
  // Window caption, then the application title from it.
  virtual void SetCaption(const std::string& caption) = 0;
  // Licence layout on (with the text, its line ends already CR LF) or off.
  virtual void SetLicenseLayout(bool on, const std::string& text) = 0;
  // Shows the picture file in the preview area, stretched to fill it; false when
  // it cannot be loaded (the preview area then stays empty).
  virtual bool ShowPicture(const std::string& path) = 0;
  // The empty white movie panel (types without a picture).
  virtual void ShowEmptyPreview() = 0;
  // The movie panel shown with the movie at `path` loaded into it. Whatever
  // the load gives, the startup goes on: a movie that cannot be shown leaves
  // the panel empty, without a message.
  virtual void LoadMovie(const std::string& path) = 0;
  // The application brought to the front; whether it is now the active one;
  // the keyboard focus to the movie.
  virtual void BringToFront() = 0;
  virtual bool IsActiveApplication() = 0;
  virtual void FocusMovie() = 0;
  // FocusMovieIfActive once the window is shown: the startup runs while it is
  // hidden, when neither the application can come to the front nor a control
  // take the keyboard focus.
  virtual void FocusMovieWhenShown() = 0;
  // Progress maximum, normal window state, final width and height.
  virtual void FinishLayout(int progressMaximum) = 0;
  // The installation of silent mode; its result does not change the startup's
  // code but becomes the exit code.
  virtual StatusCode RunSilentInstall() = 0;
  // Closes the window through its normal path (removing the work folder this
  // startup made) and asks the application to end with `exitCode`: the
  // startup's code, or after a silent run that run's result.
  virtual void Close(StatusCode exitCode) = 0;
};

// The whole startup sequence, in order. `exePath` is the running installer
// (or, in tests, the installer file standing in for it). Returns the startup
// code: 0 when the window is to be shown or silent mode has run.
StatusCode InitializeInstaller(InstallerContext& context, StartupWindow& window,
                               const std::string& exePath);

// The steps, each usable on its own.
void FindSystemFolders(InstallerContext& context);
StatusCode PrepareWorkPaths(InstallerContext& context, const std::string& exePath);
StatusCode CopySelfToWorkFolder(InstallerContext& context);
// Reads and checks the header of the work copy, then writes the codec (slot 1).
StatusCode ReadPackageHeader(InstallerContext& context);
void PrepareInstallFolder(InstallerContext& context);
// One of the entries the startup writes (2, 3, 4, 5): -531 without a message
// when the slot is empty.
StatusCode ExtractStartupEntry(InstallerContext& context, std::size_t slot);

// The movie's share of the preview: the application brought to the front,
// pending messages handled once, and the keyboard focus to the movie when the
// application is then the active one.
void FocusMovieIfActive(InstallerContext& context, StartupWindow& window);

// "Install: <title>" for a title that says it is a saver, else
// "Install Screen Saver: <title>".
std::string InstallCaption(const std::string& title);
// A licence file as the text box shows it: LF, CR LF and lone CR all end lines.
std::string LicenseText(const std::string& fileBytes);
// The startup failure message for a code.
std::string StartupFailureMessage(StatusCode code);
