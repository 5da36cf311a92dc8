// drive_saver.exe TITLE [SCREENSHOT.png]: shows the installed screen saver of
// TITLE as Windows does (the program "system.ini" names, with /s), saves a
// screenshot, ends it with a key press as a user would; then removes it as
// Windows does, by running the command of its uninstall entry, and answers
// the removal's question with Yes. Prints each step and what it saw.
#include <cstdio>
#include <string>

#include "support/installer_driver.h"

namespace {

std::string ScreenSaverEntry() {
  char value[MAX_PATH] = {};
  GetPrivateProfileStringA("boot", "SCRNSAVE.EXE", "", value, sizeof value, "system.ini");
  return value;
}

std::string UninstallCommand(const std::string& title) {
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + title;
  char value[1024] = {};
  DWORD size = sizeof value - 1;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), "UninstallString", RRF_RT_REG_SZ, nullptr,
                   value, &size) != ERROR_SUCCESS)
    return "";
  return value;
}

bool Show(const std::string& entry, const char* screenshot) {
  std::printf("started: %s /s\n", entry.c_str());
  InstallerProcess show(InstallerProcess::CommandLine{entry + " /s"});
  HWND window = show.WaitForWindow(20000, "SlideshowScreenSaver");
  if (window == nullptr) {
    std::printf("no screen saver window\n");
    return false;
  }
  RECT area;
  GetWindowRect(window, &area);
  std::printf("full-screen window: %ld x %ld\n", area.right - area.left, area.bottom - area.top);
  Sleep(1500);  // the first picture loaded and painted
  if (screenshot != nullptr)
    std::printf("screenshot %s: %s\n", screenshot, show.SaveScreenshot(screenshot) ? "saved" : "FAILED");
  SetForegroundWindow(window);
  PressKey(VK_SPACE);
  const DWORD code = show.WaitForExit(5000);
  if (code == STILL_ACTIVE) {
    std::printf("still showing after a key press\n");
    return false;
  }
  std::printf("key pressed; the screen saver ended with exit code %lu\n", code);
  return code == 0;
}

bool Remove(const std::string& command) {
  std::printf("started: %s\n", command.c_str());
  InstallerProcess removal(InstallerProcess::CommandLine{command});
  for (int answered = 0; answered < 2; ++answered) {
    const DrivenBox box = removal.WaitForBox(20000);
    if (box.handle == nullptr) break;
    const bool question = GetDlgItem(box.handle, IDYES) != nullptr;
    std::printf("message box \"%s\": %s\nanswered %s\n", box.caption.c_str(), box.text.c_str(),
                question ? "Yes" : "OK");
    InstallerProcess::Answer(box, question ? IDYES : IDOK);
  }
  const DWORD code = removal.WaitForExit();
  std::printf("removal ended with exit code %lu\n", code);
  return code == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: drive_saver TITLE [SCREENSHOT.png]\n");
    return 2;
  }
  const std::string entry = ScreenSaverEntry();
  if (entry.empty()) {
    std::printf("system.ini names no screen saver\n");
    return 1;
  }
  const bool shown = Show(entry, argc > 2 ? argv[2] : nullptr);
  const std::string command = UninstallCommand(argv[1]);
  if (command.empty()) {
    std::printf("no uninstall entry for %s\n", argv[1]);
    return 1;
  }
  return Remove(command) && shown ? 0 : 1;
}
