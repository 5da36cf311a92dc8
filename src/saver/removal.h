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

// Without administrator rights (started from the Programs list, or by the
// user), the removal starts itself again with the "runas" verb, the standard
// way to ask for them, and waits for that one; the screen saver itself does
// not require them, since Windows starts screen savers as the user.
//
// What happened is said as it happened: an uninstall entry that could not be
// removed, and another program's entry of the same name, which is left as it
// is.

// Exit codes of "/u".
inline constexpr int kRemoved = 0;
inline constexpr int kRemovalDeclined = 1;  // the question, or the request for rights, was declined
inline constexpr int kRemovalBlocked = 2;   // a file in use; nothing but some pictures removed
inline constexpr int kEntryLeft = 3;        // removed, but not its uninstall entry

// `elevationAsked`: this is the removal started again for administrator rights.
int RunUninstall(const SaverPlace& place, bool elevationAsked);
