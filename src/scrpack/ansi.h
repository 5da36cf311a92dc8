// Names and titles inside packages are 8-bit ANSI text (Windows code page
// 1252 on the systems the installers are made for); scrpack talks UTF-8 with
// manifests, terminals, JSON and the file system. The two conversions are
// exact inverses: the five bytes that 1252 leaves undefined map to the C1
// control characters, as Windows itself maps them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace scrpack {

std::string AnsiToUtf8(std::string_view ansi);

// The same for a terminal: control characters (C0, DEL and the C1 controls
// of the undefined bytes) are shown as \xNN of their ANSI byte, so a name in
// a package cannot move the cursor or change what a terminal shows.
std::string AnsiToDisplay(std::string_view ansi);

// Nothing when the text is not valid UTF-8 or holds a character that code
// page 1252 cannot write.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);

}  // namespace scrpack
