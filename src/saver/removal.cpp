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

// True when the file is gone now, false when it goes at the next restart.
bool DeleteOwnFile(const std::string& program) {
  if (DeleteFileA(program.c_str()) || GetFileAttributesA(program.c_str()) == INVALID_FILE_ATTRIBUTES)
    return true;
  MoveFileExA(program.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return false;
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
    const std::string busy = FirstFileLeft(place.installFolder);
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
  const bool gone = DeleteOwnFile(place.program);

  std::string done = "The screen saver \"" + place.title + "\" was removed.";
  if (!gone) done += " Its file " + place.program + " goes when Windows restarts.";
  MessageBoxA(nullptr, done.c_str(), Caption(place).c_str(), MB_OK | MB_ICONINFORMATION);
  return kRemoved;
}
