// "/u": the screen saver removes what its installer put on the machine,
// after the user agreed: the install folder tree, the "system.ini" entry
// when it names this screen saver, the uninstall entry of its title, and its
// own file.
//
// The install folder goes first, as it is the part another program may hold
// open. When a file there is in use, the user is told which, and nothing
// else is removed: the screen saver and its uninstall entry stay, so "/u"
// can be run again once the file is free.
//
// A running program cannot delete its own file. The file is deleted where
// the system allows it; otherwise it is marked for deletion at the next
// restart with MoveFileEx(MOVEFILE_DELAY_UNTIL_REBOOT), the system's
// documented way for files in use.
#pragma once

#include "saver/saver_files.h"

// Exit codes of "/u".
inline constexpr int kRemoved = 0;
inline constexpr int kRemovalDeclined = 1;
inline constexpr int kRemovalBlocked = 2;  // a file in use; nothing but some pictures removed

int RunUninstall(const SaverPlace& place);
