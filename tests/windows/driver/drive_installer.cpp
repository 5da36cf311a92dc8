// drive_installer.exe INSTALLER [SCREENSHOT.png]: starts an installer file as
// a user does, waits for its window, prints what it shows, saves a screenshot,
// presses Cancel and prints how the process ended. Message boxes the installer
// shows on the way are printed and answered with their first button.
#include <cstdio>
#include <string>

#include "app/installer_form.h"
#include "support/installer_driver.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: drive_installer INSTALLER [SCREENSHOT.png]\n");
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
  installer.Press(control_id::kCancelBtn);
  std::printf("Cancel pressed; exit code %ld\n", static_cast<long>(installer.WaitForExit()));
  return 0;
}
