#include "base/text.h"

bool ContainsIgnoreCase(const std::string& text, const std::string& part) {
  auto lowered = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  return lowered(text).find(lowered(part)) != std::string::npos;
}

bool TitleSaysSaver(const std::string& title) {
  return ContainsIgnoreCase(title, "screen saver") || ContainsIgnoreCase(title, "screensaver") ||
         ContainsIgnoreCase(title, "saver");
}
