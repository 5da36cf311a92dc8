#include "system/uninstall.h"

#include <windows.h>

#include <string_view>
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
// call for a whole tree); the result of deleting `path` itself.
LONG DeleteKeyTree(HKEY root, const std::string& path) {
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
  return RegDeleteKeyA(root, path.c_str());
}

// Whose the entry at `path` is: nobody's (absent), the screen saver
// `saverPath`'s (its command names that file), another program's, or not to
// be told (it cannot be read; `error` says why).
struct EntryOwner {
  enum Kind { kNobody, kThisSaver, kOther, kUnreadable };
  Kind kind;
  LONG error = ERROR_SUCCESS;
};

EntryOwner OwnerOf(HKEY root, const std::string& path, const std::string& saverPath) {
  HKEY key = nullptr;
  const LONG opened = RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, &key);
  if (opened == ERROR_FILE_NOT_FOUND) return {EntryOwner::kNobody};
  if (opened != ERROR_SUCCESS) return {EntryOwner::kUnreadable, opened};
  char value[1024] = {};
  DWORD size = sizeof value - 1;
  DWORD type = REG_NONE;
  const LONG read =
      RegQueryValueExA(key, "UninstallString", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  // No command, another type, or one longer than any of a screen saver's:
  // not a screen saver's entry.
  if (read == ERROR_FILE_NOT_FOUND || read == ERROR_MORE_DATA ||
      (read == ERROR_SUCCESS && type != REG_SZ))
    return {EntryOwner::kOther};
  if (read != ERROR_SUCCESS) return {EntryOwner::kUnreadable, read};
  const std::string saver = SaverOfUninstallCommand(std::string(value));
  return {!saver.empty() && SamePath(saver, saverPath) ? EntryOwner::kThisSaver : EntryOwner::kOther};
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

std::string UninstallCommand(const std::string& windowsFolder, const std::string& title) {
  return "\"" + windowsFolder + title + ".scr\" /u";
}

std::string SaverOfUninstallCommand(const std::string& command) {
  constexpr std::string_view kSwitch = " /u";
  const std::size_t first = command.find_first_not_of(' ');
  const std::size_t last = command.find_last_not_of(' ');
  if (first == std::string::npos) return {};
  std::string program = command.substr(first, last - first + 1);
  if (!EndsWithIgnoreCase(program, std::string(kSwitch))) return {};
  program.erase(program.size() - kSwitch.size());
  while (!program.empty() && program.back() == ' ') program.pop_back();
  if (!program.empty() && program.front() == '"') {
    if (program.size() < 2 || program.back() != '"') return {};
    program = program.substr(1, program.size() - 2);
  }
  return EndsWithIgnoreCase(program, ".scr") && program.find('"') == std::string::npos ? program
                                                                                       : std::string();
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

  const std::string saver = context.windowsFolder + title + ".scr";
  std::string command = UninstallCommand(context.windowsFolder, title);
  if (IsWindows9x()) {
    // These systems took the command through the short-path conversion; no
    // file has the command's name, so it comes back empty and the command stays.
    char shortCommand[MAX_PATH] = {};
    const DWORD length = GetShortPathNameA(command.c_str(), shortCommand, sizeof shortCommand);
    if (length > 0 && length < sizeof shortCommand) command.assign(shortCommand, length);
  }

  // Another program's entry of the same name is never written over: its
  // program could no longer be removed.
  const EntryOwner owner = OwnerOf(machineRoot, path, saver);
  LONG result = owner.error;
  if (owner.kind == EntryOwner::kNobody || owner.kind == EntryOwner::kThisSaver)
    result = WriteMachineEntry(machineRoot, path, UninstallDisplayName(title), command);
  // The current user's key goes on every path, so a refused machine-wide
  // write leaves no half entry behind either.
  DeleteKeyTree(HKEY_CURRENT_USER, path);
  for (const std::string& parent : missingParents) RegDeleteKeyA(HKEY_CURRENT_USER, parent.c_str());
  if (owner.kind == EntryOwner::kOther) {
    context.user.ShowError(UninstallEntryTakenMessage());
    return status::kUninstallNotWritten;
  }
  if (result != ERROR_SUCCESS) {
    context.user.ShowError(UninstallNotWrittenMessage(static_cast<StatusCode>(result)));
    return status::kUninstallNotWritten;
  }
  return status::kOk;
}

void RemoveUninstallEntry(const InstallerContext& context) {
  RemoveUninstallEntry(context.title, context.windowsFolder + context.title + ".scr");
}

EntryRemoval RemoveUninstallEntry(const std::string& title, const std::string& saverPath) {
  const std::string path = kUninstallKeyBase + title;
  const EntryOwner owner = OwnerOf(HKEY_LOCAL_MACHINE, path, saverPath);
  switch (owner.kind) {
    case EntryOwner::kNobody:
      return {EntryRemoval::kAbsent};
    case EntryOwner::kOther:
      return {EntryRemoval::kOthers};
    case EntryOwner::kUnreadable:
      return {EntryRemoval::kFailed, static_cast<StatusCode>(owner.error)};
    case EntryOwner::kThisSaver:
      break;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegDeleteValueA(key, "DisplayName");
    RegDeleteValueA(key, "UninstallString");
    RegCloseKey(key);
  }
  const LONG deleted = DeleteKeyTree(HKEY_LOCAL_MACHINE, path);
  if (deleted == ERROR_SUCCESS) return {EntryRemoval::kRemoved};
  return {EntryRemoval::kFailed, static_cast<StatusCode>(deleted)};
}
