// The saver data file (package entry 8) during the install run: its settings
// block, the expansion of its media files into the install folder, and
// "saver.dat". The open file and its tables live in the installer context.
#pragma once

#include <cstdint>
#include <string>

#include "base/status_codes.h"

struct InstallerContext;

// Reads the settings block of context.saverDataPath (own handle, closed again).
StatusCode ReadSaverSettings(InstallerContext& context);

// Opens the data file for expansion and reads its settings and media table.
// Already open: says so and keeps what the earlier open read.
StatusCode OpenSaverDataFile(InstallerContext& context, const std::string& path);

// Writes media row `n` (1-based) into `folder` (ending in a backslash).
StatusCode ExpandMediaFile(InstallerContext& context, const std::string& folder, std::int32_t n);

// Closes the data file opened by OpenSaverDataFile; nothing when it is not open.
StatusCode CloseSaverDataFile(InstallerContext& context);

// Opens the data file, writes every media file into the install folder, closes.
StatusCode ExpandAllMedia(InstallerContext& context);

// Writes the settings block as "saver.dat" into the install folder.
StatusCode WriteSaverDat(InstallerContext& context);
