// The screen saver command line as Windows and the Display control panel
// give it: "/s" show, "/p HWND" or "/p:HWND" preview in that window, "/c" or
// "/c:HWND" settings (also with no argument), "/a" change a password (9x,
// not used here), and our "/u" remove ("/u elevated" when the removal has
// started itself again to get administrator rights). "-" may stand for "/"
// and letters may be capitals. Portable: only text.
#pragma once

#include <cstdint>
#include <string_view>

enum class SaverMode { kSettings, kShow, kPreview, kPassword, kUninstall, kUnknown };

struct SaverCommand {
  SaverMode mode = SaverMode::kSettings;
  // The window of /p (required) or /c (optional); 0 when none was given.
  std::uintptr_t window = 0;
  // "/u elevated": administrator rights were asked for already.
  bool elevationAsked = false;
};

// What the removal passes when it starts itself again with administrator rights.
inline constexpr const char* kElevatedUninstallArguments = "/u elevated";

// `arguments`: the command line after the program name.
SaverCommand ParseSaverCommand(std::string_view arguments);
