#include "system/flash_check.h"

#include <ole2.h>
#include <shellapi.h>

#include <vector>

#include "system/file_utils.h"
#include "system/ole_automation.h"
#include "system/system_library.h"

namespace {

// The version functions live in version.dll, which is not among the DLLs
// Windows always takes from its own folder: loaded at run time instead.
const SystemLibrary& VersionLibrary() {
  static SystemLibrary library("version.dll");
  return library;
}

// Asks the control's version by name, as every control with this method
// answers it; the number itself is not needed.
bool AnswersVersionQuery(IUnknown* control) {
  ComPtr<IDispatch> dispatch;
  if (!dispatch.QueryFrom(control, IID_IDispatch)) return false;
  VARIANT result;
  result.vt = VT_EMPTY;
  const HRESULT answer = CallMethod(dispatch.get(), L"FlashVersion", {}, &result);
  ClearVariant(result);
  return SUCCEEDED(answer);
}

}  // namespace

void FileVersionNumbers(const std::string& path, std::uint32_t& major, std::uint32_t& release) {
  const SystemLibrary& library = VersionLibrary();
  auto* infoSize = library.Get<decltype(GetFileVersionInfoSizeA)>("GetFileVersionInfoSizeA");
  auto* info = library.Get<decltype(GetFileVersionInfoA)>("GetFileVersionInfoA");
  auto* query = library.Get<decltype(VerQueryValueA)>("VerQueryValueA");
  if (infoSize == nullptr || info == nullptr || query == nullptr) return;

  DWORD ignored = 0;
  const DWORD size = infoSize(path.c_str(), &ignored);
  if (size == 0) return;
  std::vector<char> block(size);
  if (!info(path.c_str(), 0, size, block.data())) return;
  void* fixed = nullptr;
  UINT fixedSize = 0;
  char root[] = "\\";
  if (!query(block.data(), root, &fixed, &fixedSize) || fixed == nullptr ||
      fixedSize < sizeof(VS_FIXEDFILEINFO)) {
    return;
  }
  const auto* numbers = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  const FlashVersion version =
      FlashVersionFromFileVersion(numbers->dwFileVersionMS, numbers->dwFileVersionLS);
  major = version.major;
  release = version.release;
}

FlashVersion InstalledFlashVersion(const std::string& systemFolder) {
  FlashVersion version;
  for (const char* name : kFlashControlFiles) {
    const std::string path = systemFolder + name;
    if (FileExists(path)) {
      FileVersionNumbers(path, version.major, version.release);
      break;
    }
  }
  return version;
}

bool FlashUpgradeNeeded(const std::string& systemFolder) {
  return FlashVersionTooOld(InstalledFlashVersion(systemFolder));
}

bool FlashControlBusy(const std::string& systemFolder) {
  for (const char* name : kFlashControlFiles) {
    const std::string path = systemFolder + name;
    if (FileExists(path)) return !DeleteFileA(path.c_str());
  }
  return false;
}

void RunFlashInstaller(const std::string& systemFolder, const std::string& windowsFolder,
                       HWND owner) {
  if (FlashControlBusy(systemFolder)) return;
  const std::string installer = windowsFolder + kFlashInstallerName;
  if (!FileExists(installer)) return;
  // By its full path, started in the Windows folder rather than in the
  // installer's own (a download folder, often).
  ShellExecuteA(owner, nullptr, installer.c_str(), kFlashInstallerParameters, windowsFolder.c_str(), SW_HIDE);
  // The new process may have taken the foreground; the installer's prompts
  // and window come next.
  if (owner != nullptr && IsWindowVisible(owner)) SetForegroundWindow(owner);
}

bool ProbeFlashControl(int attempts) {
  ComApartment apartment;
  auto* create = Ole32Library().Get<decltype(CoCreateInstance)>("CoCreateInstance");
  if (create == nullptr) return false;

  // Only a failed creation is tried again: a control that exists but does not
  // answer will not start answering.
  for (int attempt = 0; attempt < attempts; ++attempt) {
    ComPtr<IUnknown> control;
    if (FAILED(create(kFlashControlClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                      reinterpret_cast<void**>(control.out()))) ||
        control.get() == nullptr) {
      continue;
    }
    return AnswersVersionQuery(control.get());
  }
  return false;
}
