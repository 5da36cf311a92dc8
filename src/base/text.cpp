#include "base/text.h"

namespace {

std::string Lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

bool ContainsIgnoreCase(const std::string& text, const std::string& part) {
  return Lowered(text).find(Lowered(part)) != std::string::npos;
}

bool EndsWithIgnoreCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && Lowered(text.substr(text.size() - end.size())) == Lowered(end);
}

bool TitleSaysSaver(const std::string& title) {
  return ContainsIgnoreCase(title, "screen saver") || ContainsIgnoreCase(title, "screensaver") ||
         ContainsIgnoreCase(title, "saver");
}
