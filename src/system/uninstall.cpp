#include "system/uninstall.h"

#include <windows.h>

#include <vector>

#include "base/text.h"
#include "common/installer_context.h"
#include "common/report.h"
#include "common/texts.h"
#include "common/user.h"
#include "system/file_utils.h"

namespace {

constexpr DWORD kVersionInfoSize = 148;  // OSVERSIONINFOA as the 9x systems know it

// Deletes `path` under `root` with every subkey, deepest first (XP has no
// call for a whole tree).
void DeleteKeyTree(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    std::vector<std::string> children;
    char name[256];
    for (DWORD index = 0;; ++index) {
      DWORD length = sizeof name;
      if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      children.emplace_back(name, length);
    }
    RegCloseKey(key);
    for (const std::string& child : children) DeleteKeyTree(root, path + "\\" + child);
  }
  RegDeleteKeyA(root, path.c_str());
}

// The parent keys of `path` that do not exist under `root`, deepest first.
std::vector<std::string> MissingParentKeys(HKEY root, const std::string& path) {
  std::vector<std::string> missing;
  for (std::size_t cut = path.rfind('\\'); cut != std::string::npos && cut > 0;
       cut = path.rfind('\\', cut - 1)) {
    const std::string parent = path.substr(0, cut);
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, parent.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
      RegCloseKey(key);
      break;  // it exists, and so does everything above it
    }
    missing.push_back(parent);
  }
  return missing;
}

LONG SetText(HKEY key, const char* name, const std::string& value) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1));
}

// Creates or opens the machine-wide key and writes both values, in order.
LONG WriteMachineEntry(HKEY root, const std::string& path, const std::string& displayName,
                       const std::string& command) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  LONG result = RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, &key, &disposition);
  if (result != ERROR_SUCCESS) return result;
  result = SetText(key, "DisplayName", displayName);
  if (result == ERROR_SUCCESS) result = SetText(key, "UninstallString", command);
  RegCloseKey(key);
  // A key made here with half its values would list a program that cannot
  // be removed.
  if (result != ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY)
    RegDeleteKeyA(root, path.c_str());
  return result;
}

}  // namespace

std::string UninstallDisplayName(const std::string& title) {
  return TitleSaysSaver(title) ? title : title + " " + LoadText(TextId::kScreenSaver);
}

std::string UninstallCommand(const std::string& title) {
  return "\"" + WindowsFolderFromEnvironment() + title + ".scr\" /u";
}

bool IsWindows9x() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = kVersionInfoSize;
  if (!GetVersionExA(&version)) return false;
  if (version.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS || version.dwMajorVersion != 4) return false;
  return version.dwMinorVersion == 0 || version.dwMinorVersion == 10 || version.dwMinorVersion == 90;
}

StatusCode RegisterUninstall(InstallerContext& context, const std::string& title, HKEY machineRoot) {
  const std::string path = kUninstallKeyBase + title;
  // The key is opened under the current user first, as the registry accessor
  // does, and removed there again at the end. Opening it makes its missing
  // parents too (a fresh profile has no Uninstall key of its own); those go
  // again with it, deepest first, so the detour leaves nothing behind.
  const std::vector<std::string> missingParents = MissingParentKeys(HKEY_CURRENT_USER, path);
  HKEY userKey = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &userKey, nullptr) == ERROR_SUCCESS)
    RegCloseKey(userKey);

  std::string command = UninstallCommand(title);
  if (IsWindows9x()) {
    // These systems took the command through the short-path conversion; no
    // file has the command's name, so it comes back empty and the command stays.
    char shortCommand[MAX_PATH] = {};
    const DWORD length = GetShortPathNameA(command.c_str(), shortCommand, sizeof shortCommand);
    if (length > 0 && length < sizeof shortCommand) command.assign(shortCommand, length);
  }

  const LONG result = WriteMachineEntry(machineRoot, path, UninstallDisplayName(title), command);
  // The current user's key goes on every path, so a refused machine-wide
  // write leaves no half entry behind either.
  DeleteKeyTree(HKEY_CURRENT_USER, path);
  for (const std::string& parent : missingParents) RegDeleteKeyA(HKEY_CURRENT_USER, parent.c_str());
  if (result != ERROR_SUCCESS) {
    context.user.ShowError(UninstallNotWrittenMessage(static_cast<StatusCode>(result)));
    return status::kUninstallNotWritten;
  }
  return status::kOk;
}

void RemoveUninstallEntry(const InstallerContext& context) { RemoveUninstallEntry(context.title); }

void RemoveUninstallEntry(const std::string& title) {
  const std::string path = kUninstallKeyBase + title;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return;
  RegDeleteValueA(key, "DisplayName");
  RegDeleteValueA(key, "UninstallString");
  RegCloseKey(key);
  DeleteKeyTree(HKEY_LOCAL_MACHINE, path);
}
