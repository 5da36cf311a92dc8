// A fresh folder under the Windows TEMP folder for one test, removed afterwards.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Ends with a backslash.
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Writes `content` to a new file (parents must exist); fails the test on error.
void WriteTestFile(const std::string& path, const std::string& content = "x");
std::string ReadTestFile(const std::string& path);

// The names in `folder` (ending in a backslash) in the order the system
// enumerates them, without "." and "..".
std::vector<std::string> FolderNames(const std::string& folder);

// A file of this build named by its Linux path, as Wine sees it ("Z:\...").
std::string BuildTreeFile(std::string linuxPath);

// scrpack's name for the architecture of this build's programs, under which
// the tests give them to it.
inline constexpr const char* kBuildArch = sizeof(void*) == 8 ? "win64" : "win32";

// Holds a file open without delete sharing, as another program would.
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  HANDLE handle_;
};

// A symbolic link made on the Unix side of Wine, which Wine shows as a folder
// with FILE_ATTRIBUTE_REPARSE_POINT when it points to a folder, as Windows
// shows a junction. It is the only real link a test can make under Wine 8:
// CreateSymbolicLinkA there returns success and makes nothing, and setting a
// junction (FSCTL_SET_REPARSE_POINT) fails with ERROR_NOT_SUPPORTED. Wine
// cannot remove such a link through any Windows call either (RemoveDirectoryA
// and DeleteFileA act on what it points to), so it is removed on the Unix
// side when this goes. Wine shows a link to a file as a plain file, without
// the attribute.
class UnixLink {
 public:
  // `target` and `link` are Windows paths without a trailing backslash.
  UnixLink(const std::string& target, const std::string& link);
  ~UnixLink();
  UnixLink(const UnixLink&) = delete;
  UnixLink& operator=(const UnixLink&) = delete;

 private:
  std::string link_;
  std::string unixLink_;
};

// Whether Windows calls see a link to a folder (a junction) at `path`.
bool IsFolderLink(const std::string& path);
