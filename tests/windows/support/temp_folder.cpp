/*
 * Gives each test a private folder under TEMP, named from the process id and a counter, and
 * removes it with everything in it afterwards. The file helpers around it write, read and hold
 * open files in such folders. UnixLink makes real folder links through Wine: it turns Windows
 * paths into Unix ones with Wine's own export, runs ln or rm as Unix programs, and polls until the
 * result shows through Windows calls, because the started process cannot be waited on.
 */
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>

#include "system/file_utils.h"

namespace {
// Keeps folders apart within one process, so the process with id 1234 gets "scrtest1234_0\", then
// "scrtest1234_1\" and so on.
std::atomic<int> counter{0};

// Clears attributes before removing, so a test's read-only files go too.
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  // The folder must end in a backslash, since the pattern and the child paths are built by plain
  // appending.
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + name;
      // Links are left alone so that removing them never empties what they point to. A folder
      // still holding one is not removed, so a UnixLink made inside it must be destroyed first; a
      // later-declared object already is.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;  // never entered
      // Read-only files cannot be deleted, so their attributes are cleared first.
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(path + "\\");
      else
        DeleteFileA(path.c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}
}  // namespace

TempFolder::TempFolder() {
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  path_ = WithTrailingBackslash(temp) + "scrtest" + std::to_string(GetCurrentProcessId()) + "_" +
          std::to_string(counter++) + "\\";
  // Clears anything already at this path, so each test starts from an empty folder.
  RemoveTree(path_);
  EXPECT_TRUE(CreateDirectoryA(path_.c_str(), nullptr)) << path_;
}

TempFolder::~TempFolder() { RemoveTree(path_); }

void WriteTestFile(const std::string& path, const std::string& content) {
  // CREATE_ALWAYS replaces an existing file. With no sharing, the file cannot be opened by anyone
  // else while it is written.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path << " error " << GetLastError();
  DWORD written = 0;
  ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
  // The byte count is checked only after the handle is closed, so a short write does not leak it.
  ASSERT_EQ(written, content.size()) << path;
}

std::string ReadTestFile(const std::string& path) {
  // Read and write sharing let a file be read while the code under test still holds it open.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  // A missing file reads as empty, just like an empty one.
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string content(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  ::ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &read, nullptr);
  CloseHandle(file);
  // Trims to the bytes actually read, in case the file shrank after its size was taken.
  content.resize(read);
  return content;
}

std::string BuildTreeFile(std::string linuxPath) {
  for (char& c : linuxPath)
    if (c == '/') c = '\\';
  return "Z:" + linuxPath;
}

FileLock::FileLock(const std::string& path)
    : handle_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                          nullptr)) {
  // The constructor cannot return early, so a failed open is only reported; the destructor then
  // skips the invalid handle.
  EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << path;
}

FileLock::~FileLock() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

namespace {
// Wine's own export: where a Windows path lies in the Unix file system.
std::string UnixPath(const std::string& path) {
  using Convert = char*(CDECL*)(const WCHAR*);
  const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  EXPECT_NE(convert, nullptr) << "not running under Wine";
  if (convert == nullptr) return {};
  // Each char is widened as it stands, which is a correct conversion only for ASCII.
  const std::wstring wide(path.begin(), path.end());  // test paths are ASCII
  char* unix = convert(wide.c_str());
  EXPECT_NE(unix, nullptr) << path;
  if (unix == nullptr) return {};
  std::string result = unix;
  // The export returns the name in memory from the process heap, which the caller must free.
  HeapFree(GetProcessHeap(), 0, unix);
  return result;
}

// Starts a Unix program; Wine starts one given by its "Z:" path. Wine's
// process handle does not tell when it ends: the caller waits for its effect.
void StartUnix(const std::string& program, const std::string& arguments) {
  // The program's path is quoted; the arguments are passed exactly as the caller built them.
  std::string command = "\"" + BuildTreeFile(program) + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process))
      << command << ": " << GetLastError();
  CloseHandle(process.hThread);
  // Both handles are closed at once, with no waiting; AwaitPresence stands in for that.
  CloseHandle(process.hProcess);
}

// Waits up to five seconds for something to be at `path` or not.
void AwaitPresence(const std::string& path, bool present) {
  // This is 500 tries, 10 milliseconds apart, or five seconds in all.
  for (int i = 0; i < 500; ++i) {
    if ((GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) == present) return;
    Sleep(10);
  }
  ADD_FAILURE() << path << (present ? " did not appear" : " did not go");
}
}  // namespace

UnixLink::UnixLink(const std::string& target, const std::string& link)
    : link_(link), unixLink_(UnixPath(link)) {
  // The "--" stops ln from reading a path that begins with "-" as an option. unixLink_ is already
  // set here because it is declared after link_.
  StartUnix("/bin/ln", "-s -- \"" + UnixPath(target) + "\" \"" + unixLink_ + "\"");
  AwaitPresence(link_, true);
}

UnixLink::~UnixLink() {
  // An empty Unix path means the conversion failed and nothing was made, so there is nothing to
  // remove.
  if (unixLink_.empty()) return;
  StartUnix("/bin/rm", "-f -- \"" + unixLink_ + "\"");
  AwaitPresence(link_, false);
}

bool IsFolderLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  const DWORD link = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  // Both bits are needed: a plain folder carries only FILE_ATTRIBUTE_DIRECTORY and gives false.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & link) == link;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  // A missing folder gives the same empty list as an empty one.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}
