// Where the slideshow finds its things: its own title (its file name without
// ".scr"), its install folder (Windows folder + title + " dir", as the
// installer makes it), the settings in "saver.dat" there, and the pictures.
#pragma once

#include <string>
#include <vector>

#include "format/slideshow_settings.h"

struct SaverPlace {
  std::string program;        // the running screen saver, long form
  std::string title;          // its file name without ".scr"
  std::string installFolder;  // ends with a backslash
};

// The running program's place. The system may start it by its 8.3 name (that
// is what "system.ini" holds), so the long name is looked up first.
SaverPlace FindSaverPlace();

// The settings: "saver.dat" when it holds our block, else "defaults.dat" when
// that does, else the built-in defaults.
format::SlideshowSettings LoadSettings(const std::string& installFolder);

// Writes the settings into "saver.dat", keeping MediaCount (and the rest of a
// block of ours). 0 or the system's error number.
unsigned long SaveSettings(const std::string& installFolder, const format::SlideshowSettings& settings);

// The pictures to show, full paths, in order: those named in "pictures.lst"
// (one path below the install folder per line), or, without that list, every
// picture below the install folder in name order. Pictures are BMP, JPEG, PNG,
// GIF and TIFF files, told by their extension (PictureFormatOf), in the list
// as in the folder. Names that would leave the folder, and files of other
// kinds, are skipped.
std::vector<std::string> FindPictures(const std::string& installFolder);
