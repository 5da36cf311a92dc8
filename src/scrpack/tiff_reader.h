// TIFF pictures, read by each platform's own means: libtiff in the Linux
// builds (tiff_libtiff.cpp), the Windows Imaging Component in the Windows
// builds (tiff_wic.cpp), since mingw has no libtiff.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "scrpack/pictures.h"

namespace scrpack {

// Throws FileError naming `name`, as DecodePicture does.
Picture DecodeTiff(std::span<const std::uint8_t> bytes, const std::string& name);

// Throws FileError for a picture without pixels (the message starts with
// `what`) or above kMaxPicturePixels.
void CheckPixels(std::uint64_t width, std::uint64_t height, const std::string& name, const std::string& what);

// Whether any pixel is less than opaque.
bool HasTransparency(const Picture& picture);

}  // namespace scrpack
