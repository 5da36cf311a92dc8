#include "common/texts.h"

#include <windows.h>

std::string LoadText(TextId id) {
  // The longest text is well below this; LoadStringA cuts, never overruns.
  char buffer[1024];
  const int length =
      LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), buffer, sizeof buffer);
  return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}
