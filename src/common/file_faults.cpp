// Built into the tests' copy of the installer library only (SCR_FILE_FAULTS).
#include "common/file_faults.h"

#include <vector>

namespace {
bool counting = false;
int failing = 0;
std::vector<const char*> names;  // of the operations counted since Arm
}  // namespace

bool FileFault(const char* what) {
  if (!counting) return false;
  names.push_back(what);
  if (static_cast<int>(names.size()) != failing) return false;
  SetLastError(kInjectedFileError);
  return true;
}

namespace file_faults {

void Arm(int k) {
  counting = true;
  failing = k;
  names.clear();
}

void Disarm() { counting = false; }

int Count() { return static_cast<int>(names.size()); }

const char* Name(int k) {
  return k >= 1 && k <= Count() ? names[static_cast<std::size_t>(k - 1)] : "";
}

}  // namespace file_faults
