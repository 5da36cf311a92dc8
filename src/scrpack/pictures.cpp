#include "scrpack/pictures.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>

#ifdef SCRPACK_TIFF
#include <tiffio.h>
#endif

#include "scrpack/errors.h"

namespace scrpack {

namespace {

const char* FormatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::kBitmap:
      return "bitmap";
    case PictureFormat::kJpeg:
      return "JPEG";
    case PictureFormat::kPng:
      return "PNG";
    case PictureFormat::kGif:
      return "GIF";
    case PictureFormat::kTiff:
      return "TIFF";
    case PictureFormat::kUnknown:
      break;
  }
  return "picture";
}

// `what`: the start of the message for a picture without pixels.
void CheckPixels(std::uint64_t width, std::uint64_t height, const std::string& name, const std::string& what) {
  if (width == 0 || height == 0)
    throw FileError(what + " (it is " + std::to_string(width) + " x " + std::to_string(height) + " pixels)");
  if (width * height > kMaxPicturePixels)
    throw FileError(name + ": the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels; pictures above " + std::to_string(kMaxPicturePixels / 1'000'000) +
                    " megapixels are refused");
}

bool HasTransparency(const Picture& picture) {
  for (std::size_t i = 3; i < picture.rgba.size(); i += 4)
    if (picture.rgba[i] != 255) return true;
  return false;
}

Picture DecodeWithStb(std::span<const std::uint8_t> bytes, PictureFormat format,
                      const std::string& name) {
  const std::string what = name + ": not a readable " + FormatName(format) + " picture";
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw FileError(what + ": the file is too large");
  const int size = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  // The size from the header first, so an absurd one takes no memory.
  if (!stbi_info_from_memory(bytes.data(), size, &width, &height, &channels))
    throw FileError(what + " (" + stbi_failure_reason() + ")");
  CheckPixels(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), name, what);
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(bytes.data(), size, &width, &height, &channels, 4), stbi_image_free);
  if (!pixels) throw FileError(what + " (" + stbi_failure_reason() + ")");
  CheckPixels(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), name, what);
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgba.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(width) * height * 4);
  // GIFs always come with an alpha channel, and many PNGs carry an opaque one.
  picture.alpha = (channels == 2 || channels == 4) && HasTransparency(picture);
  return picture;
}

#ifdef SCRPACK_TIFF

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

#endif

void Append(void* context, void* data, int size) {
  auto& out = *static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + size);
}

std::vector<std::uint8_t> Rgb(const Picture& picture) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(picture.width) * picture.height * 3);
  for (std::size_t i = 0, n = rgb.size() / 3; i < n; ++i)
    std::memcpy(&rgb[i * 3], &picture.rgba[i * 4], 3);
  return rgb;
}

std::vector<std::uint8_t> Written(bool ok, std::vector<std::uint8_t> bytes, const char* what) {
  if (!ok || bytes.empty()) throw FileError(std::string("cannot encode the ") + what + " picture");
  return bytes;
}

}  // namespace

bool CanDecode(PictureFormat format) {
  switch (format) {
    case PictureFormat::kBitmap:
    case PictureFormat::kJpeg:
    case PictureFormat::kPng:
    case PictureFormat::kGif:
      return true;
    case PictureFormat::kTiff:
#ifdef SCRPACK_TIFF
      return true;
#else
      return false;
#endif
    case PictureFormat::kUnknown:
      break;
  }
  return false;
}

Picture DecodePicture(std::span<const std::uint8_t> bytes, PictureFormat format, const std::string& name) {
  if (!CanDecode(format))
    throw FileError(name + ": this build of scrpack cannot read " + FormatName(format) + " pictures");
#ifdef SCRPACK_TIFF
  if (format == PictureFormat::kTiff) return DecodeTiff(bytes, name);
#endif
  return DecodeWithStb(bytes, format, name);
}

Picture Oriented(const Picture& picture, format::Orientation orientation) {
  if (orientation == format::Orientation::kUpright) return picture;
  const std::size_t w = static_cast<std::size_t>(picture.width);
  const std::size_t h = static_cast<std::size_t>(picture.height);
  Picture out;
  out.alpha = picture.alpha;
  const bool swaps = format::SwapsSides(orientation);
  out.width = swaps ? picture.height : picture.width;
  out.height = swaps ? picture.width : picture.height;
  out.rgba.resize(picture.rgba.size());
  const std::size_t outWidth = static_cast<std::size_t>(out.width);
  for (std::size_t y = 0; y < static_cast<std::size_t>(out.height); ++y) {
    for (std::size_t x = 0; x < outWidth; ++x) {
      // The stored pixel that shows at (x, y).
      std::size_t sx = x, sy = y;
      switch (orientation) {
        case format::Orientation::kUpright:
          break;
        case format::Orientation::kMirrored:
          sx = w - 1 - x;
          break;
        case format::Orientation::kUpsideDown:
          sx = w - 1 - x, sy = h - 1 - y;
          break;
        case format::Orientation::kFlipped:
          sy = h - 1 - y;
          break;
        case format::Orientation::kTransposed:
          sx = y, sy = x;
          break;
        case format::Orientation::kTurnedRight:
          sx = y, sy = h - 1 - x;
          break;
        case format::Orientation::kTransverse:
          sx = w - 1 - y, sy = h - 1 - x;
          break;
        case format::Orientation::kTurnedLeft:
          sx = w - 1 - y, sy = x;
          break;
      }
      std::memcpy(&out.rgba[(y * outWidth + x) * 4], &picture.rgba[(sy * w + sx) * 4], 4);
    }
  }
  return out;
}

PictureSize FitInside(PictureSize picture, PictureSize box) {
  const double scale = std::min(static_cast<double>(box.width) / picture.width,
                                static_cast<double>(box.height) / picture.height);
  const auto side = [&](int length, int limit) {
    return std::clamp(static_cast<int>(std::lround(length * scale)), 1, limit);
  };
  return {side(picture.width, box.width), side(picture.height, box.height)};
}

Picture Resized(const Picture& picture, PictureSize size) {
  if (size.width == picture.width && size.height == picture.height) return picture;
  Picture out;
  out.width = size.width;
  out.height = size.height;
  out.alpha = picture.alpha;
  out.rgba.resize(static_cast<std::size_t>(size.width) * size.height * 4);
  // Filtered in linear light (sRGB decoded), alpha weighted: the library's
  // default filters for shrinking and enlarging.
  if (!stbir_resize_uint8_generic(picture.rgba.data(), picture.width, picture.height, picture.width * 4,
                                  out.rgba.data(), size.width, size.height, size.width * 4, 4, 3, 0,
                                  STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_SRGB, nullptr))
    throw FileError("cannot scale a picture of " + std::to_string(picture.width) + " x " +
                    std::to_string(picture.height) + " pixels (out of memory)");
  return out;
}

Picture PreviewOf(const Picture& picture, std::uint32_t background) {
  const Picture fitted =
      Resized(picture, FitInside({picture.width, picture.height}, {kPreviewWidth, kPreviewHeight}));
  const std::uint8_t back[3] = {static_cast<std::uint8_t>(background), static_cast<std::uint8_t>(background >> 8),
                                static_cast<std::uint8_t>(background >> 16)};
  Picture preview;
  preview.width = kPreviewWidth;
  preview.height = kPreviewHeight;
  preview.rgba.resize(static_cast<std::size_t>(kPreviewWidth) * kPreviewHeight * 4);
  for (std::size_t i = 0; i < preview.rgba.size(); i += 4) {
    std::memcpy(&preview.rgba[i], back, 3);
    preview.rgba[i + 3] = 255;
  }
  const int left = (kPreviewWidth - fitted.width) / 2;
  const int top = (kPreviewHeight - fitted.height) / 2;
  for (int y = 0; y < fitted.height; ++y) {
    for (int x = 0; x < fitted.width; ++x) {
      const std::uint8_t* from = &fitted.rgba[(static_cast<std::size_t>(y) * fitted.width + x) * 4];
      std::uint8_t* to = &preview.rgba[(static_cast<std::size_t>(y + top) * kPreviewWidth + x + left) * 4];
      const unsigned a = from[3];
      for (int c = 0; c < 3; ++c)
        to[c] = static_cast<std::uint8_t>((from[c] * a + back[c] * (255 - a) + 127) / 255);
    }
  }
  return preview;
}

std::vector<std::uint8_t> EncodeJpeg(const Picture& picture, int quality) {
  std::vector<std::uint8_t> bytes;
  const std::vector<std::uint8_t> rgb = Rgb(picture);
  const int ok = stbi_write_jpg_to_func(Append, &bytes, picture.width, picture.height, 3, rgb.data(), quality);
  return Written(ok != 0, std::move(bytes), "JPEG");
}

std::vector<std::uint8_t> EncodePng(const Picture& picture) {
  std::vector<std::uint8_t> bytes;
  int ok = 0;
  if (picture.alpha) {
    ok = stbi_write_png_to_func(Append, &bytes, picture.width, picture.height, 4, picture.rgba.data(),
                                picture.width * 4);
  } else {
    const std::vector<std::uint8_t> rgb = Rgb(picture);
    ok = stbi_write_png_to_func(Append, &bytes, picture.width, picture.height, 3, rgb.data(), picture.width * 3);
  }
  return Written(ok != 0, std::move(bytes), "PNG");
}

std::vector<std::uint8_t> EncodeBmp(const Picture& picture) {
  std::vector<std::uint8_t> bytes;
  const std::vector<std::uint8_t> rgb = Rgb(picture);
  const int ok = stbi_write_bmp_to_func(Append, &bytes, picture.width, picture.height, 3, rgb.data());
  return Written(ok != 0, std::move(bytes), "bitmap");
}

}  // namespace scrpack
