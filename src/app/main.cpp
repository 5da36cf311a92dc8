// Program entry of the installer.
#include <windows.h>

#include <string>

#include "app/installer_form.h"
#include "app/message_filter.h"
#include "format/package.h"
#include "system/system_library.h"

namespace {

std::string RunningProgram() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, length < sizeof path ? length : 0);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  RestrictDllSearch();
  MessageFilter filter;

  // The window's creation runs the whole startup.
  TInstallerForm InstallerForm;
  InstallerForm.Create(RunningProgram());
  // Silent mode has installed inside the startup: no message loop.
  if (InstallerForm.Context().installerType == format::installer_type::kSilent)
    return InstallerForm.ExitCode();
  if (InstallerForm.Exists()) InstallerForm.ShowCentred();

  // After a failed startup the quit request is already queued.
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (!InstallerForm.Exists() || !IsDialogMessageA(InstallerForm.Handle(), &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  return static_cast<int>(message.wParam);
}
