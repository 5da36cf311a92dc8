// Pictures as pixels for `scrpack slideshow`: decoding the formats the
// slideshow shows, turning camera JPEGs upright, scaling down and encoding
// again, and the installer's preview. Portable: bytes in, bytes out; errors
// name the file they are about.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/exif_orientation.h"
#include "format/picture_format.h"

namespace scrpack {

// Decoded pixels: red, green, blue, alpha per pixel, rows top down.
struct Picture {
  int width = 0;
  int height = 0;
  bool alpha = false;  // the source had an alpha channel worth keeping
  std::vector<std::uint8_t> rgba;
};

// Larger pictures are refused before any pixel memory is taken: 100
// megapixels are 400 MB decoded, far beyond any screen.
inline constexpr std::uint64_t kMaxPicturePixels = 100'000'000;

// The installer stretches its preview to this area, so the preview is made
// at exactly this size.
inline constexpr int kPreviewWidth = 350;
inline constexpr int kPreviewHeight = 150;
inline constexpr int kJpegQuality = 90;

// The first frame of `bytes`, read as `format`. Throws FileError naming
// `name` for damaged or hostile input, a picture above kMaxPicturePixels, or a
// TIFF on a Windows system without the Windows Imaging Component.
Picture DecodePicture(std::span<const std::uint8_t> bytes, PictureFormat format,
                      const std::string& name);

// The picture as it is meant to be seen: EXIF orientation applied.
Picture Oriented(Picture picture, format::Orientation orientation);

struct PictureSize {
  int width = 0;
  int height = 0;
};

// The largest size of the picture's shape inside the box (at least 1 x 1).
PictureSize FitInside(PictureSize picture, PictureSize box);

// Resampled with a smooth filter, alpha weighted so transparent pixels do
// not bleed their colour.
Picture Resized(const Picture& picture, PictureSize size);

// The installer's preview: the picture fitted inside kPreviewWidth x
// kPreviewHeight, bars and transparent parts in `background` (0x00BBGGRR).
Picture PreviewOf(const Picture& picture, std::uint32_t background);

std::vector<std::uint8_t> EncodeJpeg(const Picture& picture, int quality);
// RGBA when the picture has alpha, else RGB.
std::vector<std::uint8_t> EncodePng(const Picture& picture);
// 24 bits per pixel, which every Windows picture loader reads.
std::vector<std::uint8_t> EncodeBmp(const Picture& picture);

}  // namespace scrpack
