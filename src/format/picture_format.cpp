#include "format/picture_format.h"

#include <string>

PictureFormat PictureFormatOf(std::string_view path) {
  const std::size_t dot = path.find_last_of(".\\/");
  if (dot == std::string_view::npos || path[dot] != '.') return PictureFormat::kUnknown;
  std::string extension(path.substr(dot));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (extension == ".bmp") return PictureFormat::kBitmap;
  if (extension == ".jpg" || extension == ".jpeg") return PictureFormat::kJpeg;
  if (extension == ".png") return PictureFormat::kPng;
  if (extension == ".gif") return PictureFormat::kGif;
  if (extension == ".tif" || extension == ".tiff") return PictureFormat::kTiff;
  return PictureFormat::kUnknown;
}

bool IsPreviewFormat(PictureFormat format) {
  return format == PictureFormat::kBitmap || format == PictureFormat::kJpeg;
}
