// Which pictures the system's picture loader is given, by file name: the
// installer's preview, the slideshow screen saver and scrpack decide alike.
#pragma once

#include <string_view>

enum class PictureFormat { kUnknown, kBitmap, kJpeg };

// By the extension, as an image control does: ".bmp" a bitmap, ".jpg" and
// ".jpeg" a JPEG, in any letter case. "\" and "/" end a folder name.
PictureFormat PictureFormatOf(std::string_view path);
