#include "system/file_utils.h"

#include <windows.h>

#include <vector>

#include "common/file_faults.h"
#include "common/file_stream.h"
#include "common/report.h"

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {
// The calls that change the disk, each one a point where a test build can make
// it fail.
bool DeleteOneFile(const std::string& path) {
  return !FileFault("delete") && DeleteFileA(path.c_str());
}
bool RemoveOneFolder(const std::string& path) {
  return !FileFault("remove folder") && RemoveDirectoryA(path.c_str());
}
}  // namespace

bool FileSizeOf(const std::string& path, std::int64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (FileFault("size") || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
    return false;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

std::string WithTrailingBackslash(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

StatusCode ForceDeleteFile(const std::string& path) {
  if (!FileExists(path)) return status::kOk;
  if (DeleteOneFile(path)) return status::kOk;
  // Read-only (and hidden or system) files refuse the first delete; one retry,
  // whatever the cause.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return DeleteOneFile(path) ? status::kOk : status::kFileBusy;
}

namespace {
bool HasScreenSaverExtension(const std::string& path) {
  const std::size_t dot = path.find_last_of(".\\:");
  if (dot == std::string::npos || path[dot] != '.') return false;
  std::string extension = path.substr(dot);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension == ".scr";
}
}  // namespace

StatusCode DeleteFileWithRetries(User& user, const std::string& path, bool report, int attempts) {
  StatusCode code = -1;  // replaced by the first attempt; every caller makes at least one
  for (; attempts > 0 && code != status::kOk; --attempts) {
    if (!FileExists(path) || DeleteOneFile(path)) {
      code = status::kOk;
      continue;
    }
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteOneFile(path))
      code = status::kOk;
    else
      code = HasScreenSaverExtension(path) ? status::kSaverFileBusy : status::kFileBusy;
  }
  if (code != status::kOk && report) ReportInstallError(user, code, path);
  return code;
}

bool IsLink(const std::string& path) {
  std::string bare = path;
  if (!bare.empty() && bare.back() == '\\') bare.pop_back();
  const DWORD attributes = GetFileAttributesA(bare.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

StatusCode DeleteFolderTree(const std::string& folder) {
  if (folder.empty()) return status::kFolderNotRemoved;
  if (IsLink(folder)) {
    // The folder itself is a junction or link (an install folder made one
    // before the run, or a work folder swapped for one while the window
    // waited): only the link goes, never what it points to.
    std::string link = folder;
    if (link.back() == '\\') link.pop_back();
    return RemoveOneFolder(link) ? status::kOk : status::kFolderNotRemoved;
  }

  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*.*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // A junction or symbolic link: only the link goes. Entering it would
        // delete the files of the folder it points to, wherever that is.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          RemoveOneFolder(folder + name);  // a failure shows up as this folder's -1
        } else if (!DeleteOneFile(folder + name)) {
          FindClose(search);
          return status::kFileBusy;
        }
        continue;
      }
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        // A subfolder that cannot be emptied shows up as this folder's -1.
        DeleteFolderTree(folder + name + "\\");
        continue;
      }
      const StatusCode code = ForceDeleteFile(folder + name);
      if (code != status::kOk) {
        FindClose(search);
        return code;
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }

  if (!DirectoryExists(folder)) return status::kOk;
  SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
  return RemoveOneFolder(folder) ? status::kOk : status::kFolderNotRemoved;
}

void CreateFolderPath(const std::string& path) {
  if (!DirectoryExists(path)) {
    std::string trimmed = path;
    if (!trimmed.empty() && trimmed.back() == '\\') trimmed.pop_back();
    const std::size_t cut = trimmed.find_last_of("\\:");
    const std::string parent = cut == std::string::npos ? std::string() : trimmed.substr(0, cut + 1);
    // Stops at an empty parent, and at a parent that is the path itself (a bare
    // drive such as "X:"), so a missing drive cannot recurse forever.
    if (!parent.empty() && parent != path && parent != trimmed) CreateFolderPath(parent);
  }
  if (!FileFault("create folder")) CreateDirectoryA(path.c_str(), nullptr);
}

std::string WindowsFolder() {
  char buffer[MAX_PATH + 1];
  const UINT length = GetWindowsDirectoryA(buffer, sizeof buffer);
  return WithTrailingBackslash(std::string(buffer, length < sizeof buffer ? length : 0));
}

std::string LongPathOf(const std::string& path) {
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = GetLongPathNameA(path.c_str(), buffer, sizeof buffer);
  return length > 0 && length < sizeof buffer ? std::string(buffer, length) : path;
}

bool SamePath(const std::string& a, const std::string& b) {
  return lstrcmpiA(LongPathOf(a).c_str(), LongPathOf(b).c_str()) == 0;
}

bool ReadSmallFile(const std::string& path, std::int64_t limit, std::string& bytes) {
  FileStream file;
  std::int64_t size = 0;
  if (file.OpenRead(path) != 0 || file.Size(size) != 0 || size < 0 || size > limit) return false;
  bytes.resize(static_cast<std::size_t>(size));
  return size == 0 || file.ReadExactly(bytes.data(), bytes.size()) == 0;
}
