// Private folders under TEMP with a numbered name: the installer's work folder
// ("HCFD") and the preview panel's folder ("FlashPanel").
#pragma once

#include <string>

#include "base/status_codes.h"

// How many names are tried: the base name, then the base name followed by 1..49.
inline constexpr int kNumberedFolderNames = 50;

// The code when every name is taken by a folder: the system has none for it.
inline constexpr StatusCode kAllFolderNamesTaken = 183;  // ERROR_ALREADY_EXISTS
// The code when TEMP is unset or empty: there is nowhere to make the folder.
inline constexpr StatusCode kTempNotSet = 203;  // ERROR_ENVVAR_NOT_FOUND

// Creates a new folder TEMP\base, or TEMP\base1 ... TEMP\base49 when the names
// before it are folders already, and gives its path with a trailing backslash.
// An existing folder is never reused. The first free name decides: when its
// creation fails (a plain file of that name, no rights), no later number is
// tried. Returns 0, or a Windows error number and no path.
StatusCode CreateNumberedTempFolder(const std::string& base, std::string& folder);
