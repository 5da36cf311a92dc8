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

// The command the entry starts: the screen saver in the Windows folder (from
// WINDIR), quoted so that spaces in the folder or title cannot make it
// another program, then " /u".
std::string UninstallCommand(const std::string& title);

// True on Windows 95, 98 and ME.
bool IsWindows9x();

// Writes "DisplayName" and "UninstallString" under HKEY_LOCAL_MACHINE and
// leaves no key of the same path under HKEY_CURRENT_USER. 0, or
// kUninstallNotWritten (reported) when the machine-wide key or a value cannot
// be written. `machineRoot` is for tests, which cannot make the prefix's
// registry refuse a write.
StatusCode RegisterUninstall(InstallerContext& context, const std::string& title,
                             HKEY machineRoot = HKEY_LOCAL_MACHINE);

// Removes the entry of the title with its values and subkeys; nothing
// when there is none. Reports nothing. The installer's rollback passes
// context.title; the installed screen saver its own title.
void RemoveUninstallEntry(const std::string& title);
void RemoveUninstallEntry(const InstallerContext& context);
