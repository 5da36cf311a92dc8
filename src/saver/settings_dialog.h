// The settings dialog of "/c": the time per picture, shuffled or in order, fit
// or fill, and the background colour, written back into "saver.dat" on OK.
#pragma once

#include <windows.h>

#include "saver/saver_files.h"

// 0 after OK (settings written) or Cancel; the system's error number when
// "saver.dat" could not be written (the user was told).
int RunSettingsDialog(const SaverPlace& place, HWND owner);
