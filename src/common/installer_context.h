// The installer's process-wide state, in one place instead of scattered
// globals. There is one per process; the installer window owns it and the
// tests make their own. Every folder path ends with a backslash.
#pragma once

#include <cstdint>
#include <string>

#include "common/file_stream.h"
#include "format/package.h"
#include "format/saver_data.h"

class User;

struct InstallerContext {
  explicit InstallerContext(User& user) : user(user) {}

  User& user;  // the only way to the person in front of the installer

  std::string windowsFolder;  // the system's Windows directory
  std::string systemFolder;   // the system directory
  std::string exePath;        // the running installer
  std::string workFolder;     // numbered folder under TEMP ("HCFD", "HCFD1", ...)
  std::string workCopyPath;   // workFolder + "temp.dat", the copy every entry is read from
  std::string title;
  std::string installFolder;  // windowsFolder + title + " dir\"
  bool installFolderExisted = false;
  std::string saverDataPath;  // installFolder + name of the saver data entry
  std::uint8_t installerType = 0;
  format::PackageHeader packageHeader;  // as read from workCopyPath

  // The saver data file while its media are expanded.
  format::SaverSettings saverSettings;  // the block as last read
  format::MediaTable mediaTable;        // row 0 zero, rows 1..MediaCount from the file
  bool dataFileOpen = false;
  FileStream dataFile;
  std::string dataFilePath;
  std::int64_t dataFileSize = 0;  // bounds every offset read from the file

  // Set only at startup; a running install and its prompts keep everything
  // else out, Cancel only raises the abort flag that the run reads between steps.
  bool installBusy = false;
  bool abortRequested = false;
};
