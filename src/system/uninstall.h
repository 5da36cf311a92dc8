// The screen saver's entry in the system's list of installed programs: written
// as the last step of a successful install run, removed by the rollback. The
// installed screen saver removes itself when started with "/u".
#pragma once

#include <windows.h>

#include <string>

#include "base/status_codes.h"

struct InstallerContext;

// The entry's key, relative to HKEY_LOCAL_MACHINE.
inline constexpr const char* kUninstallKeyBase = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The title as is when it says it is a saver, else the title, a space and
// " Screen Saver" (so two spaces).
std::string UninstallDisplayName(const std::string& title);

// The command the entry starts: the screen saver in `windowsFolder` (the
// system's Windows folder, where the installer wrote it), quoted so that
// spaces in the folder or title cannot make it another program, then " /u".
std::string UninstallCommand(const std::string& windowsFolder, const std::string& title);

// The screen saver that an uninstall command removes: the program of
// "<program>.scr /u", quoted or not ("/u" in any case); empty for any other
// command. An entry is a screen saver's own when its command names it.
std::string SaverOfUninstallCommand(const std::string& command);

// True on Windows 95, 98 and ME.
bool IsWindows9x();

// Writes "DisplayName" and "UninstallString" under HKEY_LOCAL_MACHINE and
// leaves no key of the same path under HKEY_CURRENT_USER. The key is written
// only when it is absent or the entry of this same screen saver (Windows
// folder + title + ".scr"), never over another program's entry of the same
// name. 0, or kUninstallNotWritten (reported) when the key is another's, or
// the machine-wide key or a value cannot be read or written. `machineRoot` is
// for tests, which cannot make the prefix's registry refuse a write.
StatusCode RegisterUninstall(InstallerContext& context, const std::string& title,
                             HKEY machineRoot = HKEY_LOCAL_MACHINE);

// What became of an uninstall entry that was to be removed.
struct EntryRemoval {
  enum Outcome {
    kRemoved,
    kAbsent,
    kOthers,  // the entry of another program: left as it is
    kFailed,  // still there; `error` says why
  };
  Outcome outcome;
  StatusCode error = 0;
};

// Removes the entry of `title` with its values and subkeys when it is the
// entry of the screen saver `saverPath`; any other program's entry of that
// name stays. Reports nothing.
EntryRemoval RemoveUninstallEntry(const std::string& title, const std::string& saverPath);
// The rollback's: the entry of this title's screen saver in the Windows
// folder, whatever the outcome.
void RemoveUninstallEntry(const InstallerContext& context);
