// drive_installer.exe [--install] INSTALLER [SCREENSHOT.png]: starts an
// installer file as a user does, waits for its window, prints what it shows,
// saves a screenshot, then presses Cancel, or with --install presses Install
// and sees the installation through, and prints how the process ended.
// Message boxes the installer shows on the way are printed and answered: the
// success question with No (the Display control panel does not exist under
// Wine), an overwrite prompt with OK, an error with its lone Abort.
#include <cstdio>
#include <string>

#include "app/installer_form.h"
#include "support/installer_driver.h"

namespace {

// Answers every box until the process ends; its exit code, or STILL_ACTIVE
// when it has not ended within a minute.
DWORD SeeInstallationThrough(InstallerProcess& installer) {
  const DWORD started = GetTickCount();
  while (GetTickCount() - started < 60000) {
    const DrivenBox box = installer.WaitForBox(1000);
    if (box.handle != nullptr) {
      const std::string status = installer.Text(control_id::kLabCopying);
      if (!status.empty()) std::printf("status line: %s\n", status.c_str());
      std::printf("message box \"%s\": %s\n", box.caption.c_str(), box.text.c_str());
      const int answer = GetDlgItem(box.handle, IDNO) != nullptr   ? IDNO
                         : GetDlgItem(box.handle, IDOK) != nullptr ? IDOK
                                                                   : IDABORT;
      std::printf("answered %s after %lu ms\n",
                  answer == IDNO ? "No" : answer == IDOK ? "OK" : "Abort",
                  GetTickCount() - started);
      InstallerProcess::Answer(box, answer);
    }
    const DWORD code = installer.WaitForExit(0);
    if (code != STILL_ACTIVE) return code;
    // A failed run leaves the window open with its result; Cancel closes it.
    const std::string status = installer.Text(control_id::kLabCopying);
    if (status.rfind("Install failed", 0) == 0 || status.rfind("Open the Display", 0) == 0) {
      std::printf("status line: %s\nCancel pressed\n", status.c_str());
      installer.Press(control_id::kCancelBtn);
      installer.WaitForExit();
      return 1;
    }
  }
  return STILL_ACTIVE;
}

}  // namespace

int main(int argc, char** argv) {
  const bool install = argc > 1 && std::string(argv[1]) == "--install";
  if (install) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: drive_installer [--install] INSTALLER [SCREENSHOT.png]\n");
    return 2;
  }
  const DWORD started = GetTickCount();
  InstallerProcess installer(argv[1], "");
  if (!installer.Started()) {
    std::fprintf(stderr, "could not start %s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  HWND window = installer.WaitForWindow();
  if (window == nullptr) {
    const DrivenBox box = installer.WaitForBox(1000);
    if (box.handle != nullptr) {
      std::printf("message box \"%s\": %s\n", box.caption.c_str(), box.text.c_str());
      InstallerProcess::Answer(box, IDABORT);
    }
    std::printf("no window; exit code %ld\n", static_cast<long>(installer.WaitForExit()));
    return 1;
  }
  std::printf("window shown after %lu ms\n", GetTickCount() - started);
  const RECT bounds = installer.WindowBounds();
  const SIZE client = installer.ClientSize();
  std::printf("caption: %s\n", installer.Caption().c_str());
  std::printf("window: %ld x %ld, client %ld x %ld\n", bounds.right - bounds.left,
              bounds.bottom - bounds.top, client.cx, client.cy);
  std::printf("install button: %s\n", installer.Text(control_id::kInstallBtn).c_str());
  std::printf("licence shown: %s\n", installer.Visible(control_id::kLicenseScrollBox) ? "yes" : "no");
  if (argc > 2) {
    Sleep(500);  // let the window finish painting
    std::printf("screenshot %s: %s\n", argv[2], installer.SaveScreenshot(argv[2]) ? "saved" : "FAILED");
  }
  if (install) {
    installer.Press(control_id::kInstallBtn);
    std::printf("%s pressed\n", installer.Text(control_id::kInstallBtn).c_str());
    const DWORD code = SeeInstallationThrough(installer);
    if (code == STILL_ACTIVE) {
      std::printf("still running after a minute; status line: %s\n",
                  installer.Text(control_id::kLabCopying).c_str());
      return 1;
    }
    std::printf("installer ended; exit code %ld\n", static_cast<long>(code));
    return code == 0 ? 0 : 1;
  }
  installer.Press(control_id::kCancelBtn);
  std::printf("Cancel pressed; exit code %ld\n", static_cast<long>(installer.WaitForExit()));
  return 0;
}
