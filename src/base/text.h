// Text helpers shared by the startup and the uninstall registration. Portable:
// all text is 8-bit ANSI text and nothing here asks the system.
#pragma once

#include <string>

// True when `part` occurs in `text`, ignoring the case of the ASCII letters only.
bool ContainsIgnoreCase(const std::string& text, const std::string& part);

// True when `text` ends with `end`, ignoring the case of the ASCII letters only.
bool EndsWithIgnoreCase(const std::string& text, const std::string& end);

// True when the title already says it is a screen saver ("screen saver",
// "screensaver" or "saver", in any case), so that captions and display names
// do not add the words a second time.
bool TitleSaysSaver(const std::string& title);
