// Which pictures go to which picture loader, by file name: the installer's
// preview, the slideshow screen saver and scrpack decide alike.
#pragma once

#include <string_view>

enum class PictureFormat { kUnknown, kBitmap, kJpeg, kPng, kGif, kTiff };

// By the extension, as an image control does: ".bmp" a bitmap, ".jpg" and
// ".jpeg" a JPEG, ".png", ".gif", ".tif" and ".tiff", in any letter case. "\"
// and "/" end a folder name.
PictureFormat PictureFormatOf(std::string_view path);

// The installer's preview loads bitmaps and JPEGs only; the slideshow shows
// every format above.
bool IsPreviewFormat(PictureFormat format);
