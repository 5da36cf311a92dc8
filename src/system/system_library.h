// Loading system DLLs without looking in the installer's own folder.
// Installers are started from download folders, where a DLL named like a
// system DLL may have been planted; such a DLL must never be run. So the
// program imports only DLLs that Windows always takes from its system folder
// (kernel32, user32, gdi32, advapi32, shell32, msvcrt) and loads every other
// one at run time through LoadSystemLibrary, after RestrictDllSearch.
#pragma once

#include <windows.h>

#include <string>

// Call first thing in the program: from then on DLLs loaded at run time come
// from the system folder only (where the system can say so), and the current
// folder is dropped from the search in any case.
void RestrictDllSearch();

// A system DLL loaded for the life of the holder.
class SystemLibrary {
 public:
  explicit SystemLibrary(const char* name);
  ~SystemLibrary();
  SystemLibrary(const SystemLibrary&) = delete;
  SystemLibrary& operator=(const SystemLibrary&) = delete;

  bool Loaded() const { return module_ != nullptr; }
  // The entry point as the type of the function it is; null when missing.
  template <typename Function>
  Function* Get(const char* name) const {
    return module_ == nullptr ? nullptr
                              : reinterpret_cast<Function*>(
                                    reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_;
};
