// What the installer changes outside its folders, read back the way a program
// would: the "system.ini" entry of the screen saver and the registry.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

// The value of key `key` in section "boot" of "system.ini"; none when absent.
std::optional<std::string> BootValue(const std::string& key);
void SetBootValue(const std::string& key, const std::optional<std::string>& value);

// Keeps the screen saver entry of "system.ini" and puts it back when it goes.
class SavedScreenSaverEntry {
 public:
  SavedScreenSaverEntry() : saved_(BootValue("SCRNSAVE.EXE")) {}
  ~SavedScreenSaverEntry() { SetBootValue("SCRNSAVE.EXE", saved_); }
  SavedScreenSaverEntry(const SavedScreenSaverEntry&) = delete;
  SavedScreenSaverEntry& operator=(const SavedScreenSaverEntry&) = delete;

 private:
  std::optional<std::string> saved_;
};

// `view` may pick a registry view (KEY_WOW64_32KEY or KEY_WOW64_64KEY);
// without, the one of this program's own bitness.
bool KeyExists(HKEY root, const std::string& path, REGSAM view = 0);
// A REG_SZ value; none when the key or value is missing or of another type.
std::optional<std::string> RegistryText(HKEY root, const std::string& path, const char* name);
void CreateKey(HKEY root, const std::string& path);
// Writes a REG_SZ value, making the key when it is missing.
void SetRegistryText(HKEY root, const std::string& path, const char* name, const std::string& value);
// Removes the key with its subkeys, as the test's clean-up.
void DeleteKeyWithSubkeys(HKEY root, const std::string& path);

// The uninstall entry's key of a title.
std::string UninstallKey(const std::string& title);
