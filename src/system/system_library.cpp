#include "system/system_library.h"

namespace {

// LOAD_LIBRARY_SEARCH_SYSTEM32; the XP headers do not have it.
constexpr DWORD kSearchSystem32 = 0x00000800;

bool searchRestricted = false;

template <typename Function>
Function* Kernel32Function(const char* name) {
  return reinterpret_cast<Function*>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

std::string SystemFolderPath(const char* name) {
  char folder[MAX_PATH + 1] = {};
  const UINT length = GetSystemDirectoryA(folder, sizeof folder);
  if (length == 0 || length >= sizeof folder) return name;
  std::string path(folder, length);
  if (path.back() != '\\') path += '\\';
  return path + name;
}

}  // namespace

void RestrictDllSearch() {
  // Present from Windows 8 on, and on Vista and 7 with their security update.
  using SetDefaultDllDirectoriesFunction = BOOL WINAPI(DWORD);
  if (auto* setDefault = Kernel32Function<SetDefaultDllDirectoriesFunction>("SetDefaultDllDirectories")) {
    searchRestricted = setDefault(kSearchSystem32) != FALSE;
  }
  // XP SP1 and later: at least the current folder leaves the search.
  using SetDllDirectoryFunction = BOOL WINAPI(LPCSTR);
  if (auto* setDirectory = Kernel32Function<SetDllDirectoryFunction>("SetDllDirectoryA")) setDirectory("");
}

SystemLibrary::SystemLibrary(const char* name)
    // With the search restricted the bare name keeps the side-by-side
    // redirection (common controls 6); without it only a full path is safe.
    : module_(LoadLibraryA(searchRestricted ? name : SystemFolderPath(name).c_str())) {}

SystemLibrary::~SystemLibrary() {
  if (module_ != nullptr) FreeLibrary(module_);
}
