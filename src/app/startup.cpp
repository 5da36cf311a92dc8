#include "app/startup.h"

#include <windows.h>

#include <array>
#include <new>
#include <vector>

#include "app/flash_upgrade.h"
#include "base/text.h"
#include "common/file_stream.h"
#include "common/installer_context.h"
#include "common/report.h"
#include "common/texts.h"
#include "common/user.h"
#include "format/validation.h"
#include "package/extraction.h"
#include "system/file_utils.h"
#include "system/numbered_folder.h"

namespace {

constexpr DWORD kFolderBufferSize = 301;  // characters given to the folder queries
constexpr const char* kWorkFolderBase = "HCFD";
constexpr const char* kWorkCopyName = "temp.dat";
constexpr const char* kPictureError = "CorruptFile: ";

std::string SystemFolderFrom(UINT (*query)(LPSTR, UINT)) {
  char buffer[kFolderBufferSize] = {};
  const UINT length = query(buffer, kFolderBufferSize);
  return WithTrailingBackslash(std::string(buffer, length < kFolderBufferSize ? length : 0));
}

UINT WindowsDirectory(LPSTR buffer, UINT size) { return GetWindowsDirectoryA(buffer, size); }
UINT SystemDirectory(LPSTR buffer, UINT size) { return GetSystemDirectoryA(buffer, size); }

bool IsPictureType(std::uint8_t type) {
  return type == format::installer_type::kBitmapPreview ||
         type == format::installer_type::kPicturePreview ||
         type == format::installer_type::kJpegPreview;
}

// A licence that cannot be shown ends the startup with its code, reported once.
StatusCode LicenseUnreadable(InstallerContext& context, StatusCode code, const std::string& path) {
  ReportInstallError(context.user, code, path);
  return code;
}

// Startup step 11.
StatusCode ArrangeLicense(InstallerContext& context, StartupWindow& window) {
  if (context.packageHeader.ShowLicense == 0) {
    window.SetLicenseLayout(false, {});
    return status::kOk;
  }
  const format::PackageEntry& entry = context.packageHeader.Entries[format::slot::kLicense];
  const std::string path = context.installFolder + entry.Name;
  // Bounded before anything is written: an imploded entry writes the size its
  // header records, whatever few bytes the package holds for it.
  if (entry.Present() && (entry.Imploded() ? entry.UnpackedSize : entry.StoredLength()) > kMaxLicenseSize)
    return LicenseUnreadable(context, ERROR_FILE_TOO_LARGE, path);
  if (const StatusCode code = ExtractStartupEntry(context, format::slot::kLicense)) return code;
  // A licence that was written but cannot be read back is not shown half: the
  // user could otherwise accept a text never seen.
  FileStream file;
  std::int64_t size = 0;
  StatusCode code = file.OpenRead(path);
  if (code == status::kOk) code = file.Size(size);
  if (code == status::kOk && size > kMaxLicenseSize) code = ERROR_FILE_TOO_LARGE;
  std::string text;
  try {
    std::string bytes;
    if (code == status::kOk) {
      bytes.resize(static_cast<std::size_t>(size));
      code = file.ReadExactly(bytes.data(), bytes.size());
    }
    if (code == status::kOk) text = LicenseText(bytes);
  } catch (const std::bad_alloc&) {
    code = status::kNoMemory;
  }
  if (code != status::kOk) return LicenseUnreadable(context, code, path);
  window.SetLicenseLayout(true, text);
  return status::kOk;
}

// Startup step 12: the preview is named for its type, then written.
StatusCode ExtractPreview(InstallerContext& context) {
  format::PackageEntry& preview = context.packageHeader.Entries[format::slot::kPreview];
  if (!preview.Present()) return status::kEntryAbsent;
  preview.Name = format::PreviewName(context.installerType, preview.Name);
  return ExtractStartupEntry(context, format::slot::kPreview);
}

// Startup step 13: nothing here changes the startup code.
void ShowPreview(InstallerContext& context, StartupWindow& window) {
  const std::string path =
      context.installFolder + context.packageHeader.Entries[format::slot::kPreview].Name;
  if (context.installerType == format::installer_type::kFlashPreview) {
    window.LoadMovie(path);
    window.FocusMovieWhenShown();
    return;
  }
  if (!IsPictureType(context.installerType)) {
    window.ShowEmptyPreview();
    return;
  }
  if (!window.ShowPicture(path)) context.user.ShowError(kPictureError);
}

}  // namespace

void FindSystemFolders(InstallerContext& context) {
  context.windowsFolder = SystemFolderFrom(&WindowsDirectory);
  context.systemFolder = SystemFolderFrom(&SystemDirectory);
}

StatusCode PrepareWorkPaths(InstallerContext& context, const std::string& exePath) {
  context.exePath = exePath;
  std::string folder;
  const StatusCode code = CreateNumberedTempFolder(kWorkFolderBase, folder);
  if (code != status::kOk) return code;
  context.workFolder = folder;
  context.workCopyPath = folder + kWorkCopyName;
  return status::kOk;
}

StatusCode CopySelfToWorkFolder(InstallerContext& context) {
  StatusCode code = DeleteFileWithRetries(context.user, context.workCopyPath, false);
  if (code == status::kOk &&
      !CopyFileA(context.exePath.c_str(), context.workCopyPath.c_str(), FALSE)) {
    code = static_cast<StatusCode>(GetLastError());
    if (code == status::kOk) code = static_cast<StatusCode>(ERROR_GEN_FAILURE);
  }
  // The message names the copy and gives the advice; the startup's own
  // message then carries the real cause's code.
  if (code != status::kOk) ReportInstallError(context.user, status::kSelfCopyFailed, context.workCopyPath);
  return code;
}

StatusCode ReadPackageHeader(InstallerContext& context) {
  FileStream file;
  std::int64_t fileSize = 0;
  StatusCode code = file.OpenRead(context.workCopyPath);
  if (code == status::kOk) code = file.Size(fileSize);
  if (code == status::kOk) code = file.Seek(format::StubSize);
  std::array<std::uint8_t, format::kHeaderSize> bytes{};
  std::size_t got = 0;
  if (code == status::kOk) code = file.Read(bytes.data(), bytes.size(), got);
  if (code != status::kOk) {
    ReportInstallError(context.user, code, context.workCopyPath);
    return code;
  }
  if (got < bytes.size()) {
    ReportInstallError(context.user, status::kHeaderTooShort, context.workCopyPath);
    return status::kHeaderTooShort;
  }
  format::ParsePackageHeader(bytes, context.packageHeader);

  // A damaged or hostile header is refused before anything is written; the
  // startup failure message shows its code.
  const format::Problems problems = format::ValidatePackageHeader(context.packageHeader, fileSize);
  if (!problems.empty()) return problems.front().code;

  return ExtractEntry(context, format::slot::kCodec, file, false);
}

void PrepareInstallFolder(InstallerContext& context) {
  const format::PackageHeader& header = context.packageHeader;
  context.title = header.Title;
  context.installFolder = context.windowsFolder + context.title + LoadText(TextId::kDirSuffix);
  if (DirectoryExists(context.installFolder)) {
    context.installFolderExisted = true;
  } else {
    // A failure shows up as the failure of the first write into the folder.
    CreateDirectoryA(context.installFolder.c_str(), nullptr);
    context.installFolderExisted = false;
  }
  context.saverDataPath =
      context.installFolder + header.Entries[format::slot::kSaverData].Name;
}

StatusCode ExtractStartupEntry(InstallerContext& context, std::size_t slot) {
  if (!context.packageHeader.Entries.at(slot).Present()) return status::kEntryAbsent;
  FileStream file;
  if (const StatusCode code = file.OpenRead(context.workCopyPath)) {
    ReportInstallError(context.user, code, context.installFolder);
    return code;
  }
  return ExtractEntry(context, slot, file, false);
}

void FocusMovieIfActive(InstallerContext& context, StartupWindow& window) {
  window.BringToFront();
  context.user.ProcessMessages();
  if (window.IsActiveApplication()) window.FocusMovie();
}

std::string InstallCaption(const std::string& title) {
  return LoadText(TextId::kInstall) + (TitleSaysSaver(title) ? "" : LoadText(TextId::kScreenSaver)) + ": " +
         title;
}

std::string LicenseText(const std::string& fileBytes) {
  std::string text;
  text.reserve(fileBytes.size() + fileBytes.size() / 32);
  for (std::size_t i = 0; i < fileBytes.size(); ++i) {
    const char c = fileBytes[i];
    if (c == '\r') {
      text += "\r\n";
      if (i + 1 < fileBytes.size() && fileBytes[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      text += "\r\n";
    } else if (c == '\0') {
      // The box ends its text at a zero byte; the rest of the licence must show.
      text += ' ';
    } else {
      text += c;
    }
  }
  return text;
}

std::string StartupFailureMessage(StatusCode code) {
  return LoadText(TextId::kInstallerCorrupted) + LoadText(TextId::kHalcyraError) +
         std::to_string(code) + ". ";
}

StatusCode InitializeInstaller(InstallerContext& context, StartupWindow& window,
                               const std::string& exePath) {
  // 1, 2
  window.BeginWaitCursor();
  context.user.ProcessMessages();
  context.installBusy = false;
  context.abortRequested = false;
  bool silent = false;

  // 3 to 7
  FindSystemFolders(context);
  StatusCode code = PrepareWorkPaths(context, exePath);
  if (code == status::kOk) code = CopySelfToWorkFolder(context);
  if (code == status::kOk) code = ReadPackageHeader(context);
  if (code == status::kOk) {
    PrepareInstallFolder(context);
    context.installerType = context.packageHeader.InstallerType;
  }
  const format::PackageHeader& header = context.packageHeader;

  // 8: the companion file; 9: the Flash player requirement.
  if (code == status::kOk && header.OpenCompanion != 0)
    code = ExtractStartupEntry(context, format::slot::kCompanion);
  if (code == status::kOk && header.RequireFlash != 0) {
    code = ExtractStartupEntry(context, format::slot::kFlashInstaller);
    if (code == status::kOk) code = CheckFlashPlayer({context.systemFolder, context.windowsFolder});
  }

  // 10
  if (code == status::kOk) {
    if (context.installerType == format::installer_type::kSilent) {
      silent = true;
    } else {
      window.SetCaption(InstallCaption(context.title));
    }
  }

  // 11 to 14, with a window only
  if (code == status::kOk && !silent) code = ArrangeLicense(context, window);
  if (code == status::kOk && !silent) code = ExtractPreview(context);
  if (code == status::kOk && !silent) {
    ShowPreview(context, window);
    window.FinishLayout(kProgressMaximum);
  }

  // 15: a silent run shows nothing of its own, so its result is the exit code,
  // for the script that started it.
  StatusCode exitCode = code;
  if (code == status::kOk && silent) exitCode = window.RunSilentInstall();

  // 16 to 18
  window.EndWaitCursor();
  if (code != status::kOk && code != kQuietEndCode) context.user.ShowError(StartupFailureMessage(code));
  if (code != status::kOk || silent) window.Close(exitCode);
  return code;
}
