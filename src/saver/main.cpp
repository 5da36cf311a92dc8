// Program entry of the slideshow screen saver.
#include <windows.h>

#include "saver/command_line.h"
#include "saver/removal.h"
#include "saver/saver_files.h"
#include "saver/settings_dialog.h"
#include "saver/show.h"
#include "system/system_library.h"

namespace {

ShowPlan PlanFor(const SaverPlace& place) {
  ShowPlan plan;
  plan.pictures = FindPictures(place.installFolder);
  plan.settings = LoadSettings(place.installFolder);
  plan.emptyNotice = "No pictures in " + place.installFolder;
  return plan;
}

HWND WindowOf(std::uintptr_t number) { return reinterpret_cast<HWND>(number); }

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int) {
  RestrictDllSearch();
  const SaverCommand command = ParseSaverCommand(arguments != nullptr ? arguments : "");
  const SaverPlace place = FindSaverPlace();
  switch (command.mode) {
    case SaverMode::kShow:
      return RunFullScreen(PlanFor(place));
    case SaverMode::kPreview:
      return RunPreview(PlanFor(place), WindowOf(command.window));
    case SaverMode::kSettings:
      return RunSettingsDialog(place, IsWindow(WindowOf(command.window)) ? WindowOf(command.window) : nullptr);
    case SaverMode::kUninstall:
      return RunUninstall(place, command.elevationAsked);
    case SaverMode::kPassword:
      return 0;  // no password of its own
    case SaverMode::kUnknown:
      break;
  }
  MessageBoxA(nullptr,
              "Start the screen saver with /s (show), /p HWND (preview), /c (settings) or /u (remove).",
              place.title.c_str(), MB_OK | MB_ICONINFORMATION);
  return 1;
}
