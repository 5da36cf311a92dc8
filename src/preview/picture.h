// The preview picture: a Windows bitmap or a JPEG file, decoded by the
// system's own picture loader (OleLoadPicture) and drawn once, stretched, into
// a bitmap of the preview area's size.
#pragma once

#include <windows.h>

#include <string>

// The decoder is chosen by the file's extension (PictureFormatOf).
#include "format/picture_format.h"

// The picture at `path` stretched to width x height (proportions not kept), or
// null when the extension is unknown, the file is missing or unreadable, its
// content is not of the kind its extension says, or the decoder refuses it.
// The caller owns the bitmap.
HBITMAP LoadStretchedPicture(const std::string& path, int width, int height);
