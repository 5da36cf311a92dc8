#include "scrpack/pictures.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>

#include "scrpack/errors.h"
#include "scrpack/tiff_reader.h"

namespace scrpack {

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

// Whether every Huffman table (DHT segment) of a JPEG holds at most the 256
// codes that a table has room for. stb_image 2.27 (Debian 12's) writes a
// table's code lengths before it checks them, so a hostile count overwrites
// the decoder's other tables; later stb versions refuse such a segment, and
// so do we, before stb sees it. Segments are walked through the whole file,
// since progressive JPEGs define tables between their scans.
bool JpegHuffmanTablesFit(std::span<const std::uint8_t> bytes) {
  std::size_t at = 2;  // past SOI
  while (at + 4 <= bytes.size()) {
    if (bytes[at] != 0xFF) {  // entropy-coded data: on to the next marker
      ++at;
      continue;
    }
    const std::uint8_t marker = bytes[at + 1];
    // Fill bytes, stuffed zeros, restart markers and SOI/EOI carry no length.
    if (marker == 0xFF || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD9) || marker == 0x01) {
      at += marker == 0xFF ? 1 : 2;
      continue;
    }
    const std::size_t length = static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    const std::size_t end = std::min(bytes.size(), at + 2 + length);
    if (marker == 0xC4) {
      for (std::size_t table = at + 4; table + 17 <= end;) {
        std::size_t codes = 0;
        for (std::size_t i = 1; i <= 16; ++i) codes += bytes[table + i];
        if (codes > 256) return false;
        table += 17 + codes;
      }
    }
    at = std::max(end, at + 2);
  }
  return true;
}

Picture DecodeWithStb(std::span<const std::uint8_t> bytes, PictureFormat format,
                      const std::string& name) {
  const std::string what = name + ": not a readable " + FormatName(format) + " picture";
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw FileError(what + ": the file is too large");
  // stb goes by the content, whatever the name says.
  const bool jpeg = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
  if (jpeg && !JpegHuffmanTablesFit(bytes)) throw FileError(what + " (a Huffman table with more than 256 codes)");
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

Picture DecodePicture(std::span<const std::uint8_t> bytes, PictureFormat format, const std::string& name) {
  if (format == PictureFormat::kUnknown) throw FileError(name + ": not a picture");
  if (format == PictureFormat::kTiff) return DecodeTiff(bytes, name);
  return DecodeWithStb(bytes, format, name);
}

Picture Oriented(Picture picture, format::Orientation orientation) {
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
