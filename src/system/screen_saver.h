// Making the installed screen saver the system's one, and the Display control
// panel around it: the window closed before files are written (it can hold the
// old screen saver file open) and opened again on its screen saver page at the
// end.
#pragma once

#include <string>

#include "base/status_codes.h"

struct InstallerContext;

// How many times in a row the Display window is looked for after the control
// panel was started.
inline constexpr int kDisplayWindowPolls = 1000;

// How long the Display window is given to handle the click on its Cancel
// button before it is left alone.
inline constexpr unsigned kDisplayWindowAnswerMs = 2000;

// The profile file, section and key that name the system's screen saver.
inline constexpr const char* kSystemIni = "system.ini";
inline constexpr const char* kBootSection = "boot";
inline constexpr const char* kScreenSaverKey = "SCRNSAVE.EXE";

// Presses Cancel of an open "Display Properties" window, so nothing it showed
// is applied; nothing when there is none, and nothing more when the window
// does not handle the click within kDisplayWindowAnswerMs.
void CloseDisplayProperties();

// Enters the 8.3 path of the installed screen saver (Windows folder + the name
// of slot 6) in "system.ini" and switches the screen saver on. 0; -16 when the
// file has no short path (nothing written); kProfileNotWritten (reported) when
// "system.ini" refuses the entry; -25 when the system refuses to switch it on
// (the entry stays).
StatusCode ActivateScreenSaver(InstallerContext& context);

// The screen saver's own removal: takes the "SCRNSAVE.EXE" entry out of
// "system.ini" and switches the screen saver off, but only when the entry
// names `saverPath` (compared as long paths, ignoring case): another screen
// saver chosen since stays. True when the entry was removed.
bool DeactivateScreenSaver(const std::string& saverPath);

// When the package offers it: starts the Display control panel on its screen
// saver page and waits, by a bounded number of look-ups, for its window.
void OpenDisplayControlPanel(const InstallerContext& context);
