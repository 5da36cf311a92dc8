#include "saver/command_line.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A decimal window handle; 0 for anything else (no handle is 0).
std::uintptr_t WindowNumber(std::string_view text) {
  text = Trimmed(text);
  if (text.empty()) return 0;
  std::uintptr_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    const std::uintptr_t next = value * 10 + static_cast<std::uintptr_t>(c - '0');
    if (next / 10 != value) return 0;  // overflow
    value = next;
  }
  return value;
}

}  // namespace

SaverCommand ParseSaverCommand(std::string_view arguments) {
  arguments = Trimmed(arguments);
  SaverCommand command;
  if (arguments.empty()) return command;
  if ((arguments[0] != '/' && arguments[0] != '-') || arguments.size() < 2) {
    command.mode = SaverMode::kUnknown;
    return command;
  }
  const char letter = static_cast<char>(arguments[1] | 0x20);
  std::string_view rest = arguments.substr(2);
  // "/sx" is not "/s"; a handle follows after a colon or a space.
  if (!rest.empty() && rest.front() != ':' && !IsSpace(rest.front())) {
    command.mode = SaverMode::kUnknown;
    return command;
  }
  if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
  rest = Trimmed(rest);
  switch (letter) {
    case 's':
      command.mode = rest.empty() ? SaverMode::kShow : SaverMode::kUnknown;
      break;
    case 'p':
      command.mode = SaverMode::kPreview;
      command.window = WindowNumber(rest);
      if (command.window == 0) command.mode = SaverMode::kUnknown;
      break;
    case 'c':
      command.mode = SaverMode::kSettings;
      command.window = WindowNumber(rest);
      break;
    case 'a':
      command.mode = SaverMode::kPassword;
      break;
    case 'u':
      command.elevationAsked = rest == "elevated";
      command.mode = rest.empty() || command.elevationAsked ? SaverMode::kUninstall : SaverMode::kUnknown;
      break;
    default:
      command.mode = SaverMode::kUnknown;
  }
  return command;
}
