// The slideshow itself: the pictures in turn (or shuffled), each for the time
// of the settings, proportions kept (whole with bars, or covering the window)
// on the background colour. Full screen on every monitor until the mouse
// moves or a key or button is pressed, or inside the Display control panel's
// preview window until that window goes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "format/slideshow_settings.h"

struct ShowPlan {
  std::vector<std::string> pictures;  // full paths; none: a short notice instead
  format::SlideshowSettings settings;
  std::string emptyNotice;            // shown when there is no picture
};

// Both return the program's exit code once the show ends.
int RunFullScreen(const ShowPlan& plan);
int RunPreview(const ShowPlan& plan, HWND parent);
