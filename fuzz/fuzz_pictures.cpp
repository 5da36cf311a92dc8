// Arbitrary bytes through scrpack's picture decoders, as an author's folder
// may hold any file under a picture's name. The first byte picks the format;
// a damaged picture must give a picture or a FileError, and a picture that
// decodes must have the pixels its size says, also once turned upright and
// made into the installer's preview.
#include <cstddef>
#include <cstdint>
#include <span>

#include "format/exif_orientation.h"
#include "scrpack/errors.h"
#include "scrpack/pictures.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr PictureFormat kFormats[] = {PictureFormat::kBitmap, PictureFormat::kJpeg, PictureFormat::kPng,
                                      PictureFormat::kGif, PictureFormat::kTiff};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const PictureFormat format = kFormats[data[0] % std::size(kFormats)];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  scrpack::Picture picture;
  try {
    picture = scrpack::DecodePicture(bytes, format, "fuzz");
  } catch (const scrpack::FileError&) {
    return 0;
  }
  Check(picture.width > 0 && picture.height > 0);
  Check(picture.rgba.size() == static_cast<std::size_t>(picture.width) * picture.height * 4);
  // Small pictures only beyond this point: the fuzzer's time is for the decoders.
  if (static_cast<std::uint64_t>(picture.width) * picture.height > 1'000'000) return 0;
  const scrpack::Picture upright = scrpack::Oriented(picture, format::JpegOrientation(bytes));
  Check(upright.rgba.size() == picture.rgba.size());
  const scrpack::Picture preview = scrpack::PreviewOf(upright, 0);
  Check(preview.width == scrpack::kPreviewWidth && preview.height == scrpack::kPreviewHeight);
  return 0;
}
