#include "app/install_run.h"

#include <windows.h>

#include <shellapi.h>

#include "common/installer_context.h"
#include "common/texts.h"
#include "common/user.h"
#include "package/extraction.h"
#include "package/saver_data_file.h"
#include "system/file_utils.h"
#include "system/screen_saver.h"
#include "system/uninstall.h"

namespace {

constexpr const char* kWallpaperFolder = "Web\\Wallpaper\\";

bool Silent(const InstallerContext& context) {
  return context.installerType == format::installer_type::kSilent;
}

}  // namespace

std::string WallpaperPagePath(const InstallerContext& context) {
  return context.windowsFolder + kWallpaperFolder + context.title + ".html";
}

void PrepareInstall(InstallerContext& context, InstallWindow& window) {
  if (Silent(context)) return;
  window.ShowRunButtons();
  context.user.ProcessMessages();
  context.user.ShowStatus(LoadText(TextId::kPreparingInstallation));
  context.user.StepProgress();
  context.user.ProcessMessages();
}

void OpenCompanionFile(const InstallerContext& context) {
  if (context.packageHeader.OpenCompanion == 0) return;
  const std::string path =
      context.installFolder + context.packageHeader.Entries[format::slot::kCompanion].Name;
  // By its full path, so nothing is looked for elsewhere; the program that
  // opens it starts in the install folder, not in the installer's (a download
  // folder, often). Whether a program opens it changes nothing for the
  // installation.
  ShellExecuteA(nullptr, nullptr, path.c_str(), nullptr, context.installFolder.c_str(), SW_SHOWNORMAL);
}

void ShowInstallResult(InstallerContext& context, InstallWindow& window, StatusCode code) {
  if (Silent(context)) return;
  if (code == status::kOk) window.SetProgressFull(true);
  window.PauseOneTick();
  window.PauseOneTick();
  window.SetProgressFull(false);
  if (code == status::kOk) {
    context.user.ShowStatus(LoadText(TextId::kInstallationComplete));
    window.ShowDoneButton();
    context.user.ProcessMessages();
  } else if (code == status::kSaverNotActivated) {
    context.user.ShowStatus(LoadText(TextId::kOpenDisplayPanel));
  } else {
    context.user.ShowStatus(LoadText(TextId::kInstallFailed) + std::to_string(code));
  }
}

void RollBackInstall(InstallerContext& context) {
  DeleteFolderTree(context.installFolder);
  ForceDeleteFile(context.windowsFolder + context.packageHeader.Entries[format::slot::kSaver].Name);
  RemoveUninstallEntry(context);
}

StatusCode RunInstall(InstallerContext& context, InstallWindow& window) {
  StatusCode primary = status::kOk;
  StatusCode secondary = status::kOk;
  // A step runs only while nothing failed and no Cancel came.
  auto runs = [&] { return !context.abortRequested && primary == status::kOk; };

  window.BeginWaitCursor();
  PrepareInstall(context, window);
  if (!context.abortRequested) CloseDisplayProperties();
  if (runs()) primary = ExtractInstallEntries(context, context.workCopyPath);
  if (runs()) primary = ReadSaverSettings(context);
  if (runs()) primary = ExpandAllMedia(context);
  if (runs()) primary = WriteSaverDat(context);
  if (runs()) secondary = ActivateScreenSaver(context);
  if (runs()) OpenCompanionFile(context);
  if (runs()) {
    const StatusCode registered = RegisterUninstall(context, context.title);
    if (secondary == status::kOk) secondary = registered;
  }
  // The saver data file never stays, whatever happened. A failed expansion
  // leaves it open, and an open file can be neither deleted nor removed with
  // its folder by the rollback: the run lets go of it first.
  if (context.dataFileOpen) {
    context.dataFile.Close();
    context.dataFileOpen = false;
  }
  ForceDeleteFile(context.saverDataPath);
  if (!runs()) RollBackInstall(context);
  window.EndWaitCursor();

  const StatusCode result =
      !context.abortRequested && secondary != status::kOk ? secondary : primary;
  // After a Cancel the status line keeps what Cancel wrote there.
  if (!context.abortRequested) ShowInstallResult(context, window, result);
  return result;
}

void ShowSuccessQuestion(InstallerContext& context, InstallWindow& window) {
  if (context.packageHeader.OfferDisplayPanel == 0) return;
  window.BringToFront();
  if (context.user.Ask(LoadText(TextId::kSuccessQuestion), LoadText(TextId::kInstallationSuccessful))) {
    window.Minimize();
    OpenDisplayControlPanel(context);
  }
}

StatusCode RunSilentInstall(InstallerContext& context, InstallWindow& window) {
  const StatusCode result = RunInstall(context, window);
  if (result == status::kOk) OpenDisplayControlPanel(context);
  return result;
}

bool InstallButtonClicked(InstallerContext& context, InstallWindow& window) {
  if (context.installBusy) return false;
  context.installBusy = true;
  bool closeAfterwards = true;

  // The prompt names the folder it asks about: the install folder that will be
  // overwritten (a folder beside the wallpaper page would send the user to
  // look at the wrong place before agreeing).
  const std::string folderText = context.windowsFolder + context.title + " dir";
  int answer = 0;
  if (FileExists(WallpaperPagePath(context))) answer += 1;
  if (context.installFolderExisted) answer += 2;
  if (answer == 2) {
    if (context.user.Confirm(LoadText(TextId::kOverwriteFolder) + "\r\n\r\n\t" + folderText)) answer = 0;
  } else if (answer == 1 || answer == 3) {
    if (context.user.Confirm(context.title + LoadText(TextId::kSaverExists))) answer = 0;
  }
  if (answer == 0) answer = RunInstall(context, window);
  if (!context.abortRequested && answer == 0) ShowSuccessQuestion(context, window);
  if (answer != 0) closeAfterwards = false;

  context.installBusy = false;
  return closeAfterwards;
}
