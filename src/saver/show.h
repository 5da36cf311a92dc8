// The slideshow itself: the pictures in turn, each for the time of the
// settings, stretched to the window. Full screen on every monitor until the
// mouse moves or a key or button is pressed, or inside the Display control
// panel's preview window until that window goes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct ShowPlan {
  std::vector<std::string> pictures;  // full paths; none: a short notice instead
  int secondsPerPicture = 10;
  std::string emptyNotice;            // shown when there is no picture
};

// Both return the program's exit code once the show ends.
int RunFullScreen(const ShowPlan& plan);
int RunPreview(const ShowPlan& plan, HWND parent);
