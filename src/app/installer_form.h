// fInstall: TInstallerForm, the installer's one window. A preview area on top,
// the licence text below it when the package has one, and a strip at the
// bottom with the status line, the progress bar and the buttons. The window is
// the User of an interactive installer, the StartupWindow of its startup and
// the InstallWindow of its install run.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/install_run.h"
#include "app/message_box.h"
#include "app/startup.h"
#include "common/installer_context.h"
#include "preview/flash_panel.h"

// Control ids, for the buttons' commands and for anyone who reads the window
// from outside (the test driver).
namespace control_id {
inline constexpr int kContentPanel = 100;
inline constexpr int kBmpPanel = 101;
inline constexpr int kMoviePanel = 102;
inline constexpr int kButtonPanel = 103;
inline constexpr int kLabCopying = 104;
inline constexpr int kProgressBar = 105;
inline constexpr int kInstallBtn = 106;
inline constexpr int kDoneBtn = 107;
inline constexpr int kCancelBtn = 108;
inline constexpr int kLicenseScrollBox = 109;
}  // namespace control_id

inline constexpr const char* kInstallerFormClass = "TInstallerForm";

// Layout values of the window.
namespace layout {
inline constexpr int kWindowWidth = 359;
inline constexpr int kButtonStripHeight = 63;
inline constexpr int kLicenseBoxHeight = 103;  // also its minimum
inline constexpr int kGapAboveLicense = 2;
inline constexpr int kGapBelowLicense = 4;
inline constexpr int kButtonGap = 6;
inline constexpr int kInstallWidthLicense = 115;
inline constexpr int kInstallWidthPlain = 80;
inline constexpr int kMinLicenseHeight = 340;
inline constexpr int kMinLicenseWidth = 359;
inline constexpr int kPreviewWidth = 350;
inline constexpr int kPreviewHeight = 150;
inline constexpr UINT kPauseInterval = 1000;  // ms, one tick of pauseTimer
}  // namespace layout

class TInstallerForm : public BoxUser, public StartupWindow, public InstallWindow {
 public:
  TInstallerForm();
  ~TInstallerForm() override;
  TInstallerForm(const TInstallerForm&) = delete;
  TInstallerForm& operator=(const TInstallerForm&) = delete;

  // Creates the window from its design values, hidden, then runs the startup
  // (FormCreate). Returns the startup code; the window is gone afterwards
  // unless the code is 0 and the installer is not silent.
  StatusCode Create(const std::string& exePath);
  // Creates the window alone, without the startup (tests of the window).
  void CreateWindowOnly();

  HWND Handle() const { return form_; }
  bool Exists() const { return form_ != nullptr && IsWindow(form_); }
  InstallerContext& Context() { return context_; }
  // Centres the window on the screen and shows it; then focuses the movie
  // when the startup asked for that.
  void ShowCentred();
  // The exit code of the process: the startup code after a failed startup,
  // the run's result after a silent one.
  int ExitCode() const { return exitCode_; }

  // User
  void ShowStatus(const std::string& text) override;
  void StepProgress() override;
  // One tick of pauseTimer while the window's messages are dispatched.
  void PauseOneTick() override;

  // StartupWindow and InstallWindow
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  void SetCaption(const std::string& caption) override;
  void SetLicenseLayout(bool on, const std::string& text) override;
  bool ShowPicture(const std::string& path) override;
  void ShowEmptyPreview() override;
  void LoadMovie(const std::string& path) override;
  bool IsActiveApplication() override;
  void FocusMovie() override;
  void FocusMovieWhenShown() override;
  void FinishLayout(int progressMaximum) override;
  StatusCode RunSilentInstall() override;
  void Close(StatusCode code) override;

  // InstallWindow
  void ShowRunButtons() override;
  void SetProgressFull(bool full) override;
  void ShowDoneButton() override;
  void BringToFront() override;
  void Minimize() override;

  void FitWindowSize();
  void FitWindowHeight();

 private:
  static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void LayOutControls(bool create);
  void FormDpiChanged(int dpi, const RECT& suggested);
  RECT ScaledInstallBounds() const;
  // A design value (pixels at 96 DPI) at the window's scale.
  int Scaled(int value) const { return MulDiv(value, dpi_, 96); }
  void FormResize();
  void installBtnClick();
  void cancelBtnClick();
  void doneBtnClick();
  bool FormCloseQuery() const;
  void FormClose();
  // A movie panel in the preview area, fresh: white, no player, no folder.
  void MakeMoviePanel();
  void pauseTimerTimer();

  InstallerContext context_{*this};
  HWND form_ = nullptr;
  HWND contentPanel = nullptr;
  HWND bmpPanel = nullptr;
  HWND moviePanel1 = nullptr;  // the window of movie_
  std::unique_ptr<preview::TFlashPanel> movie_;
  HWND buttonPanel = nullptr;
  HWND labCopying = nullptr;
  HWND progressBar = nullptr;
  HWND installBtn = nullptr;
  HWND doneBtn = nullptr;
  HWND cancelBtn = nullptr;
  HWND licenseScrollBox = nullptr;
  HFONT font_ = nullptr;
  HBITMAP picture_ = nullptr;
  std::string picturePath_;  // reloaded at a new scale
  int dpi_ = 96;
  HCURSOR savedCursor_ = nullptr;
  bool licenseMode_ = false;
  bool focusMovieWhenShown_ = false;
  bool pauseTimerEnabled_ = false;
  int exitCode_ = 0;
};
