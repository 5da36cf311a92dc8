/*
 * Finds the first name under TEMP that is not yet a folder, trying the base name and then the base
 * name with a number, and creates a folder there. Only that one name is ever attempted, and its
 * creation result is final.
 */
#include "system/numbered_folder.h"

#include <windows.h>

#include <vector>

#include "system/file_utils.h"

namespace {

// The whole value of TEMP; empty when it is unset.
std::string TempVariable() {
  const DWORD needed = GetEnvironmentVariableA("TEMP", nullptr, 0);
  // The size asked for counts the closing null, so 0 (unset) and 1 (empty) both give no folder.
  if (needed <= 1) return {};
  std::vector<char> value(needed);
  const DWORD length = GetEnvironmentVariableA("TEMP", value.data(), needed);
  // A length not below the buffer means the value grew between the two calls; it then counts as
  // unset.
  return length > 0 && length < needed ? std::string(value.data(), length) : std::string();
}

StatusCode Create(const std::string& path, std::string& folder) {
  if (!CreateDirectoryA(path.c_str(), nullptr)) {
    const DWORD error = GetLastError();
    // A failure must never read as success.
    return error != 0 ? static_cast<StatusCode>(error) : static_cast<StatusCode>(ERROR_CANNOT_MAKE);
  }
  folder = WithTrailingBackslash(path);
  return status::kOk;
}

}  // namespace

StatusCode CreateNumberedTempFolder(const std::string& base, std::string& folder) {
  folder.clear();
  const std::string temp = TempVariable();
  if (temp.empty()) return kTempNotSet;

  const std::string first = WithTrailingBackslash(temp) + base;
  if (!DirectoryExists(first)) return Create(first, folder);
  // Numbers 1 to 49, so with the bare base name 50 names in all.
  for (int number = 1; number < kNumberedFolderNames; ++number) {
    const std::string candidate = first + std::to_string(number);
    if (!DirectoryExists(candidate)) return Create(candidate, folder);
  }
  return kAllFolderNamesTaken;
}
