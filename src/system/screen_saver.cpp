#include "system/screen_saver.h"

#include <windows.h>

#include "common/installer_context.h"
#include "common/report.h"
#include "common/texts.h"
#include "common/user.h"
#include "system/file_utils.h"

namespace {

constexpr const char* kDisplayPanelProgram = "rundll32.exe";
constexpr const char* kDisplayPanelArguments = "shell32.dll,Control_RunDLL desk.cpl,,1";

// Starts a program of the system folder by its full path, in that folder. By
// a bare name Windows would look in the installer's own folder first (often
// a download folder), and run as administrator whatever lies there under
// that name; from the system folder, rundll32 also finds shell32 and the
// control panel there.
void StartSystemProgram(const char* program, const char* arguments, WORD show) {
  char folder[MAX_PATH + 1] = {};
  const UINT length = GetSystemDirectoryA(folder, sizeof folder);
  if (length == 0 || length >= sizeof folder) return;
  const std::string systemFolder = WithTrailingBackslash(std::string(folder, length));
  const std::string path = systemFolder + program;
  std::string commandLine = "\"" + path + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show;
  PROCESS_INFORMATION process{};
  if (CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     systemFolder.c_str(), &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

}  // namespace

void CloseDisplayProperties() {
  HWND display = FindWindowA(nullptr, LoadText(TextId::kDisplayProperties).c_str());
  if (display == nullptr) return;
  // Cancel applies nothing. The window may belong to any program, and one
  // that does not answer must not hold the installer before its first step:
  // the click is given up after a bounded wait, and the window left alone.
  DWORD_PTR ignored = 0;
  if (HWND cancel = GetDlgItem(display, IDCANCEL))
    SendMessageTimeoutA(cancel, BM_CLICK, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, kDisplayWindowAnswerMs,
                        &ignored);
}

StatusCode ActivateScreenSaver(InstallerContext& context) {
  const std::string saver =
      context.windowsFolder + context.packageHeader.Entries[format::slot::kSaver].Name;
  char shortPath[MAX_PATH] = {};
  const DWORD length = GetShortPathNameA(saver.c_str(), shortPath, sizeof shortPath);
  if (length == 0 || length >= sizeof shortPath) return status::kFileNotFound;

  // The bare file name: the system keeps "system.ini" in its Windows folder.
  if (!WritePrivateProfileStringA(kBootSection, kScreenSaverKey, shortPath, kSystemIni)) {
    const auto error = static_cast<StatusCode>(GetLastError());
    context.user.ShowError(ProfileNotWrittenMessage(error));
    return status::kProfileNotWritten;
  }
  // Flushes the cached profile to disk (Windows 9x keeps it in memory).
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, kSystemIni);

  if (!SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, SPIF_SENDCHANGE))
    return status::kSaverNotActivated;
  return status::kOk;
}

bool DeactivateScreenSaver(const std::string& saverPath) {
  char value[MAX_PATH + 1] = {};
  const DWORD length =
      GetPrivateProfileStringA(kBootSection, kScreenSaverKey, "", value, sizeof value, kSystemIni);
  std::string named(value, length);
  if (named.empty()) return false;
  // A bare name is looked for in the Windows folder, as the system does.
  if (named.find_first_of("\\:") == std::string::npos) named = WindowsFolder() + named;
  if (!SamePath(named, saverPath)) return false;
  if (!WritePrivateProfileStringA(kBootSection, kScreenSaverKey, nullptr, kSystemIni)) return false;
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, kSystemIni);
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_SENDCHANGE);
  return true;
}

void OpenDisplayControlPanel(const InstallerContext& context) {
  if (context.packageHeader.OfferDisplayPanel == 0) return;
  StartSystemProgram(kDisplayPanelProgram, kDisplayPanelArguments, SW_SHOWNORMAL);
  // Back to back, without handling messages: the panel starts in a process of
  // its own and is not waited for beyond these look-ups.
  const std::string caption = LoadText(TextId::kDisplayProperties);
  for (int poll = 0; poll < kDisplayWindowPolls; ++poll)
    if (FindWindowA(nullptr, caption.c_str()) != nullptr) break;
}
