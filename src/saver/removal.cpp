#include "saver/removal.h"

#include <windows.h>

#include <string>

#include "format/validation.h"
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

int RunUninstall(const SaverPlace& place) {
  // The title comes from the file's own name; one that cannot name a folder
  // of its own (".scr" alone, say) must not lead the removal anywhere.
  if (!format::IsSafeTitle(place.title)) {
    MessageBoxA(nullptr, ("This screen saver's file name, " + place.program +
                          ", names no install folder; nothing was removed.").c_str(),
                "Uninstall", MB_OK | MB_ICONERROR);
    return kRemovalBlocked;
  }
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
  RemoveUninstallEntry(place.title);
  const OwnFile own = DeleteOwnFile(place.program);

  std::string done = "The screen saver \"" + place.title + "\" was removed.";
  if (own == OwnFile::kAtRestart) done += " Its file " + place.program + " goes when Windows restarts.";
  if (own == OwnFile::kLeft) done += " Its file " + place.program + " could not be deleted: delete it by hand.";
  MessageBoxA(nullptr, done.c_str(), Caption(place).c_str(), MB_OK | MB_ICONINFORMATION);
  return kRemoved;
}
