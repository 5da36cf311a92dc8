#include "saver/removal.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

#include "common/report.h"
#include "format/validation.h"
#include "saver/command_line.h"
#include "system/file_utils.h"
#include "system/screen_saver.h"
#include "system/uninstall.h"

namespace {

// The first file left below `folder` (ending in a backslash), depth first;
// empty when none is.
std::string FirstFileLeft(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return {};
  std::string left;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      left = folder + name;
    } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      left = FirstFileLeft(folder + name + "\\");
    }
  } while (left.empty() && FindNextFileA(search, &found));
  FindClose(search);
  return left;
}

std::string Caption(const SaverPlace& place) { return "Uninstall " + place.title; }

// TokenElevation and its answer; the XP headers know neither.
constexpr auto kTokenElevation = static_cast<TOKEN_INFORMATION_CLASS>(20);
struct TokenElevationAnswer {
  DWORD TokenIsElevated;
};

// Whether this process has the administrator rights that the removal needs
// (the machine's uninstall entry, a file in the Windows folder): an elevated
// token from Vista on; on XP, which knows no elevation, membership of the
// Administrators group.
bool HasAdministratorRights() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return true;  // cannot tell: try
  TokenElevationAnswer elevation{};
  DWORD size = 0;
  const BOOL known = GetTokenInformation(token, kTokenElevation, &elevation, sizeof elevation, &size);
  CloseHandle(token);
  if (known) return elevation.TokenIsElevated != 0;
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                0, 0, 0, 0, &administrators))
    return true;
  BOOL member = TRUE;
  if (!CheckTokenMembership(nullptr, administrators, &member)) member = TRUE;
  FreeSid(administrators);
  return member != FALSE;
}

// Asks for administrator rights the standard way: this program started again
// with the "runas" verb, which makes the system ask the user. Waits for it
// and gives its exit code; says so when the user refused.
int RunElevated(const SaverPlace& place) {
  SHELLEXECUTEINFOA run{};
  run.cbSize = sizeof run;
  run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  run.lpVerb = "runas";
  run.lpFile = place.program.c_str();
  run.lpParameters = kElevatedUninstallArguments;
  run.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&run) || run.hProcess == nullptr) {
    const DWORD error = GetLastError();
    const std::string text =
        error == ERROR_CANCELLED
            ? "Removing the screen saver \"" + place.title +
                  "\" needs administrator rights, and they were not given. Nothing was removed."
            : "Removing the screen saver \"" + place.title +
                  "\" needs administrator rights, and it could not be started with them: " +
                  SystemText(static_cast<StatusCode>(error)) + ". Nothing was removed.";
    MessageBoxA(nullptr, text.c_str(), Caption(place).c_str(), MB_OK | MB_ICONERROR);
    return error == ERROR_CANCELLED ? kRemovalDeclined : kRemovalBlocked;
  }
  WaitForSingleObject(run.hProcess, INFINITE);
  DWORD code = kRemovalBlocked;
  GetExitCodeProcess(run.hProcess, &code);
  CloseHandle(run.hProcess);
  return static_cast<int>(code);
}

// What became of the saver's own file: gone now, going at the next restart, or left.
enum class OwnFile { kDeleted, kAtRestart, kLeft };

OwnFile DeleteOwnFile(const std::string& program) {
  if (DeleteFileA(program.c_str()) || GetFileAttributesA(program.c_str()) == INVALID_FILE_ATTRIBUTES)
    return OwnFile::kDeleted;
  // Scheduling needs the right to write the machine's pending renames; without
  // it the file stays, and the user must be told so.
  return MoveFileExA(program.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) ? OwnFile::kAtRestart
                                                                           : OwnFile::kLeft;
}

}  // namespace

int RunUninstall(const SaverPlace& place, bool elevationAsked) {
  // The title comes from the file's own name; one that cannot name a folder
  // of its own (".scr" alone, say) must not lead the removal anywhere.
  if (!format::IsSafeTitle(place.title)) {
    MessageBoxA(nullptr, ("This screen saver's file name, " + place.program +
                          ", names no install folder; nothing was removed.").c_str(),
                "Uninstall", MB_OK | MB_ICONERROR);
    return kRemovalBlocked;
  }
  // Started without them (from the Programs list, or by the user): asked for
  // once; a removal started for them that still lacks them goes on, and says
  // what it could not do.
  if (!elevationAsked && !HasAdministratorRights()) return RunElevated(place);

  const std::string question = "Remove the screen saver \"" + place.title +
                               "\" with its pictures and settings from this computer?";
  if (MessageBoxA(nullptr, question.c_str(), Caption(place).c_str(),
                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return kRemovalDeclined;

  if (DirectoryExists(place.installFolder) && DeleteFolderTree(place.installFolder) != 0) {
    // A folder that is a link is never entered, not even to name a file.
    const std::string busy = IsLink(place.installFolder) ? std::string() : FirstFileLeft(place.installFolder);
    const std::string text =
        "The screen saver \"" + place.title + "\" could not be removed completely:\r\n\r\n" +
        (busy.empty() ? "the folder " + place.installFolder : "the file " + busy) +
        "\r\n\r\nis in use. Close the program that uses it, then remove the screen saver again. "
        "The screen saver and its uninstall entry stay until then.";
    MessageBoxA(nullptr, text.c_str(), Caption(place).c_str(), MB_OK | MB_ICONERROR);
    return kRemovalBlocked;
  }
  DeactivateScreenSaver(place.program);
  const EntryRemoval entry = RemoveUninstallEntry(place.title, place.program);
  const OwnFile own = DeleteOwnFile(place.program);

  // What happened, as it happened.
  std::string done = "The screen saver \"" + place.title + "\" was removed.";
  if (entry.outcome == EntryRemoval::kFailed) {
    done = "The screen saver \"" + place.title +
           "\" was removed, but its entry in the list of installed programs could not be: " +
           SystemText(entry.error) + ".";
  }
  if (entry.outcome == EntryRemoval::kOthers) {
    done += " The entry \"" + place.title +
            "\" in the list of installed programs belongs to another program and was left as it is.";
  }
  if (own == OwnFile::kAtRestart) done += " Its file " + place.program + " goes when Windows restarts.";
  if (own == OwnFile::kLeft) done += " Its file " + place.program + " could not be deleted: delete it by hand.";
  const bool entryLeft = entry.outcome == EntryRemoval::kFailed;
  MessageBoxA(nullptr, done.c_str(), Caption(place).c_str(),
              MB_OK | (entryLeft ? MB_ICONWARNING : MB_ICONINFORMATION));
  return entryLeft ? kEntryLeft : kRemoved;
}
