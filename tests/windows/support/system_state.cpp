/*
 * Reads and writes the state the installer leaves outside its folders, so tests can set it up,
 * check it and put it back. The "boot" section of "system.ini" goes through the profile calls, and
 * registry keys are opened, read, created and removed under whichever root the caller passes. The
 * setting helpers use gtest assertions and fail the current test when the registry refuses a key.
 * Paths are relative to that root, and UninstallKey builds the one the uninstall entry uses.
 */
#include "support/system_state.h"

#include <gtest/gtest.h>

#include <vector>

std::optional<std::string> BootValue(const std::string& key) {
  // This is a default that no real entry is expected to hold; getting it back is how an absent key
  // is told from one set to an empty string.
  constexpr const char* kMissing = "\x01missing";
  char value[512] = {};
  GetPrivateProfileStringA("boot", key.c_str(), kMissing, value, sizeof value, "system.ini");
  if (std::string(value) == kMissing) return std::nullopt;
  return std::string(value);
}

void SetBootValue(const std::string& key, const std::optional<std::string>& value) {
  // A null value makes the profile call delete the key, which is how an absent saved entry is put
  // back. The all-null call that follows flushes the cached file, so later readers see the change.
  WritePrivateProfileStringA("boot", key.c_str(), value ? value->c_str() : nullptr, "system.ini");
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, "system.ini");
}

bool KeyExists(HKEY root, const std::string& path, REGSAM view) {
  HKEY key = nullptr;
  // The view bits are ORed into the access mask, so the 32-bit and 64-bit views can be checked
  // from either build.
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::optional<std::string> RegistryText(HKEY root, const std::string& path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  char value[1024] = {};
  // Leaves room for a final zero, so the text ends even when the stored data has no terminator of
  // its own.
  DWORD size = sizeof value - 1;
  DWORD type = 0;
  const LONG result =
      RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::string(value);
}

void CreateKey(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS)
      << path;
  RegCloseKey(key);
}

void SetRegistryText(HKEY root, const std::string& path, const char* name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS)
      << path;
  // The size counts the terminating zero, as REG_SZ data needs it.
  EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS)
      << path << " : " << name;
  RegCloseKey(key);
}

void DeleteKeyWithSubkeys(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    std::vector<std::string> children;
    char name[256];
    DWORD length = sizeof name;
    // The length is reset on each step because the enumeration overwrites it with the length of
    // the name it returned.
    for (DWORD i = 0; RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) ==
                      ERROR_SUCCESS;
         ++i, length = sizeof name)
      children.emplace_back(name, length);
    RegCloseKey(key);
    // Names are gathered first and the key closed before recursing, so no deletion shifts the
    // enumeration's indexes. Children are removed before their parent because a key with subkeys
    // cannot be deleted.
    for (const std::string& child : children) DeleteKeyWithSubkeys(root, path + "\\" + child);
  }
  // This is also reached when the open failed, so a missing key is passed over quietly.
  RegDeleteKeyA(root, path.c_str());
}

std::string UninstallKey(const std::string& title) {
  // For example, "Aquarium" gives "Software\Microsoft\Windows\CurrentVersion\Uninstall\Aquarium",
  // used under either root.
  return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + title;
}
