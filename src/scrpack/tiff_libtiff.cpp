// TIFF pictures in the Linux builds, with libtiff reading from memory.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "scrpack/errors.h"
#include "scrpack/tiff_reader.h"

namespace scrpack {

namespace {

struct TiffMemory {
  std::span<const std::uint8_t> bytes;
  toff_t position = 0;
  std::string error;
};

tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t size) {
  auto& memory = *static_cast<TiffMemory*>(handle);
  if (size <= 0 || memory.position >= memory.bytes.size()) return 0;
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(size), memory.bytes.size() - memory.position);
  std::memcpy(buffer, memory.bytes.data() + memory.position, count);
  memory.position += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto& memory = *static_cast<TiffMemory*>(handle);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = memory.position;
  if (whence == SEEK_END) base = memory.bytes.size();
  // A backward seek arrives as a wrapped unsigned offset, so unsigned
  // wrap-around gives the right place; a place past the end reads nothing.
  memory.position = base + offset;
  return memory.position;
}

int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<TiffMemory*>(handle)->bytes.size(); }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffError(TIFF*, void* data, const char* module, const char* format, va_list arguments) {
  auto& memory = *static_cast<TiffMemory*>(data);
  if (memory.error.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    memory.error = std::string(module ? module : "libtiff") + ": " + text;
  }
  return 1;
}

// Warnings (unknown tags and the like) say nothing about whether the pixels are usable.
int TiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

Picture DecodeTiff(std::span<const std::uint8_t> bytes, const std::string& name) {
  TiffMemory memory{bytes, 0, {}};
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                        TIFFOpenOptionsFree);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), TiffError, &memory);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), TiffWarning, &memory);
  // Beyond the pixel limit below, no single table or strip deserves more.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), 512 * 1024 * 1024);
  const auto fail = [&](const std::string& why) {
    return FileError(name + ": not a readable TIFF picture (" + (memory.error.empty() ? why : memory.error) + ")");
  };
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(
      TIFFClientOpenExt(name.c_str(), "rm", &memory, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                        TiffMap, TiffUnmap, options.get()),
      TIFFClose);
  if (!tiff) throw fail("not a TIFF file");
  std::uint32_t width = 0, height = 0;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
    throw fail("no picture size");
  CheckPixels(width, height, name, name + ": not a readable TIFF picture");
  char reason[1024] = {};
  if (!TIFFRGBAImageOK(tiff.get(), reason)) throw fail(reason);
  std::uint16_t extraSamples = 0;
  std::uint16_t* extraKinds = nullptr;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_EXTRASAMPLES, &extraSamples, &extraKinds);

  std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
    throw fail("the pixels cannot be read");
  Picture picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.rgba.resize(raster.size() * 4);
  for (std::size_t i = 0; i < raster.size(); ++i) {
    const std::uint32_t pixel = raster[i];
    std::uint8_t* out = &picture.rgba[i * 4];
    const unsigned a = TIFFGetA(pixel);
    unsigned rgb[3] = {TIFFGetR(pixel), TIFFGetG(pixel), TIFFGetB(pixel)};
    // libtiff hands alpha over premultiplied; the other decoders do not.
    if (a != 0 && a != 255)
      for (unsigned& c : rgb) c = std::min(255u, (c * 255 + a / 2) / a);
    out[0] = static_cast<std::uint8_t>(rgb[0]);
    out[1] = static_cast<std::uint8_t>(rgb[1]);
    out[2] = static_cast<std::uint8_t>(rgb[2]);
    out[3] = static_cast<std::uint8_t>(a);
  }
  picture.alpha = extraSamples > 0 && HasTransparency(picture);
  return picture;
}

}  // namespace scrpack
