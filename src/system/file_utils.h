// Removing and creating things on disk. No state; results are status codes
// (-32 a file that cannot be deleted, -1 a folder that cannot be removed) and
// the caller decides what the user sees, except DeleteFileWithRetries, which
// reports its own failure when asked to.
#pragma once

#include <cstdint>
#include <string>

#include "base/status_codes.h"

class User;

// Every caller gives a busy file this many tries before giving up.
inline constexpr int kDeleteAttempts = 5000;

// Deletes a file that may be held briefly by another program, retrying without
// pause. 0 when the file is gone (or was never there), -38 for a busy ".scr"
// file, -32 for any other. With `report`, a failure is shown once.
StatusCode DeleteFileWithRetries(User& user, const std::string& path, bool report,
                                 int attempts = kDeleteAttempts);

// Deletes one file, clearing read-only, hidden and system on a second try.
// 0 when the file is gone or never existed (a folder of that name stays), else -32.
StatusCode ForceDeleteFile(const std::string& path);

// Deletes `folder` (ending in a backslash) with everything in it, depth first.
// 0, -1 (empty path, or the folder could not be removed) or the code of the
// first file directly in `folder` that could not be deleted, which stops it.
// A junction or symbolic link, inside or given as `folder` itself, is removed
// itself and never entered.
StatusCode DeleteFolderTree(const std::string& folder);

// Whether `path` (with or without a trailing backslash) is a junction or a
// symbolic link.
bool IsLink(const std::string& path);

// Creates the folder and every missing parent, outermost first. Reports nothing:
// a folder that cannot be made shows up as the failure of the next write into it.
void CreateFolderPath(const std::string& path);

// The system's Windows folder, ending in a backslash.
std::string WindowsFolder();

// The long form of a path, for comparing paths that may be written as 8.3
// names; the path itself when the system cannot give one.
std::string LongPathOf(const std::string& path);
// Whether two paths name the same file: their long forms, ignoring case.
bool SamePath(const std::string& a, const std::string& b);

// A whole file of at most `limit` bytes; false when it cannot be read, or is
// larger.
bool ReadSmallFile(const std::string& path, std::int64_t limit, std::string& bytes);


// Small path helpers shared by the installer.
bool FileExists(const std::string& path);       // a file, not a folder
bool DirectoryExists(const std::string& path);  // a folder
// The size of exactly the file at `path`, whatever its attributes; false when
// there is none (or a folder is there). No search: "?" and "*" in `path` match
// nothing, so the size is never another file's.
bool FileSizeOf(const std::string& path, std::int64_t& size);
std::string WithTrailingBackslash(std::string path);
