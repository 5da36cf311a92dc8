// Picture files in the formats the slideshow reads, written from pixels.
#include <algorithm>
#include <stdexcept>

#include "support/pictures.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace {

void AppendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<std::size_t>(size));
}

// RGB without alpha, for the formats that have none.
std::vector<std::uint8_t> Rgb(const Pixels& pixels) {
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < pixels.rgba.size(); i += 4)
    rgb.insert(rgb.end(), &pixels.rgba[i], &pixels.rgba[i] + 3);
  return rgb;
}

void Little16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void Little32(std::string& out, std::uint32_t value) {
  Little16(out, value & 0xFFFF);
  Little16(out, value >> 16);
}

// GIF's variable-length codes, least significant bit first.
class CodeWriter {
 public:
  void Write(unsigned code, int length) {
    for (int bit = 0; bit < length; ++bit) {
      byte_ |= static_cast<std::uint8_t>(((code >> bit) & 1) << count_);
      if (++count_ == 8) {
        bytes_ += static_cast<char>(byte_);
        byte_ = 0;
        count_ = 0;
      }
    }
  }
  std::string Finish() {
    if (count_ != 0) bytes_ += static_cast<char>(byte_);
    return bytes_;
  }

 private:
  std::string bytes_;
  std::uint8_t byte_ = 0;
  int count_ = 0;
};

}  // namespace

Pixels GridPixels(const ColourGrid& cells, int cellWidth, int cellHeight,
                  const std::vector<std::vector<std::uint8_t>>& alpha) {
  Pixels pixels;
  pixels.width = static_cast<int>(cells[0].size()) * cellWidth;
  pixels.height = static_cast<int>(cells.size()) * cellHeight;
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      const std::size_t row = static_cast<std::size_t>(y / cellHeight),
                        column = static_cast<std::size_t>(x / cellWidth);
      const COLORREF c = cells[row][column];
      pixels.rgba.insert(pixels.rgba.end(),
                         {GetRValue(c), GetGValue(c), GetBValue(c),
                          alpha.empty() ? std::uint8_t{255} : alpha[row][column]});
    }
  }
  return pixels;
}

Pixels TurnedLeft(const Pixels& pixels) {
  Pixels turned;
  turned.width = pixels.height;
  turned.height = pixels.width;
  turned.rgba.resize(pixels.rgba.size());
  // The top right corner goes to the top left.
  for (int y = 0; y < turned.height; ++y)
    for (int x = 0; x < turned.width; ++x)
      std::copy_n(
          &pixels.rgba[(static_cast<std::size_t>(x) * pixels.width + (pixels.width - 1 - y)) * 4],
          4, &turned.rgba[(static_cast<std::size_t>(y) * turned.width + x) * 4]);
  return turned;
}

std::string BmpFile(const Pixels& pixels) {
  std::string file;
  stbi_write_bmp_to_func(AppendBytes, &file, pixels.width, pixels.height, 3, Rgb(pixels).data());
  return file;
}

std::string JpegPhoto(const Pixels& pixels, int exifOrientation) {
  std::string file;
  stbi_write_jpg_to_func(AppendBytes, &file, pixels.width, pixels.height, 3, Rgb(pixels).data(),
                         95);
  if (exifOrientation == 0) return file;
  // Right after the start marker, as cameras write it: APP1 "Exif", a
  // little-endian TIFF header and IFD0 with the one Orientation entry.
  std::string tiff("II\x2A\0\x08\0\0\0", 8);
  Little16(tiff, 1);
  Little16(tiff, 0x0112);
  Little16(tiff, 3);  // SHORT
  Little32(tiff, 1);
  Little16(tiff, static_cast<unsigned>(exifOrientation));
  Little16(tiff, 0);
  Little32(tiff, 0);  // no further IFD
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  std::string segment = "\xFF\xE1";
  segment += static_cast<char>((body.size() + 2) >> 8);
  segment += static_cast<char>((body.size() + 2) & 0xFF);
  return file.insert(2, segment + body);
}

std::string PngFile(const Pixels& pixels) {
  std::string file;
  stbi_write_png_to_func(AppendBytes, &file, pixels.width, pixels.height, 4, pixels.rgba.data(),
                         pixels.width * 4);
  return file;
}

std::string TiffFile(const Pixels& pixels) {
  const std::vector<std::uint8_t> rgb = Rgb(pixels);
  constexpr unsigned kEntries = 10;
  constexpr std::uint32_t kBitsAt = 8 + 2 + kEntries * 12 + 4;
  constexpr std::uint32_t kPixelsAt = kBitsAt + 6;
  std::string file("II\x2A\0\x08\0\0\0", 8);
  Little16(file, kEntries);
  auto entry = [&file](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
    Little16(file, tag);
    Little16(file, type);
    Little32(file, count);
    Little32(file, value);  // a SHORT sits in the low half, little-endian
  };
  constexpr unsigned kShort = 3, kLong = 4;
  const auto width = static_cast<std::uint32_t>(pixels.width),
             height = static_cast<std::uint32_t>(pixels.height);
  entry(256, kLong, 1, width);                                   // ImageWidth
  entry(257, kLong, 1, height);                                  // ImageLength
  entry(258, kShort, 3, kBitsAt);                                // BitsPerSample 8, 8, 8
  entry(259, kShort, 1, 1);                                      // Compression: none
  entry(262, kShort, 1, 2);                                      // PhotometricInterpretation: RGB
  entry(273, kLong, 1, kPixelsAt);                               // StripOffsets
  entry(277, kShort, 1, 3);                                      // SamplesPerPixel
  entry(278, kLong, 1, height);                                  // RowsPerStrip: one strip
  entry(279, kLong, 1, static_cast<std::uint32_t>(rgb.size()));  // StripByteCounts
  entry(284, kShort, 1, 1);                                      // PlanarConfiguration: chunky
  Little32(file, 0);                                             // no further IFD
  for (int i = 0; i < 3; ++i) Little16(file, 8);
  file.append(rgb.begin(), rgb.end());
  return file;
}

std::string GifFile(const std::vector<Pixels>& frames) {
  // The colours of all frames in one global table of four entries.
  std::vector<std::uint32_t> palette;
  auto key = [](const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
  };
  for (const Pixels& frame : frames)
    for (std::size_t i = 0; i < frame.rgba.size(); i += 4)
      if (std::find(palette.begin(), palette.end(), key(&frame.rgba[i])) == palette.end())
        palette.push_back(key(&frame.rgba[i]));
  if (palette.size() > 4) throw std::invalid_argument("GifFile: more than four colours");
  palette.resize(4, 0);

  const Pixels& first = frames.front();
  std::string file = "GIF89a";
  Little16(file, static_cast<unsigned>(first.width));
  Little16(file, static_cast<unsigned>(first.height));
  file += static_cast<char>(0x81);  // a global table of 2^(1+1) colours
  file += '\0';                     // background colour index
  file += '\0';                     // no aspect ratio
  for (const std::uint32_t colour : palette) {
    file += static_cast<char>(colour >> 16);
    file += static_cast<char>((colour >> 8) & 0xFF);
    file += static_cast<char>(colour & 0xFF);
  }
  for (const Pixels& frame : frames) {
    file += std::string("\x21\xF9\x04\x00", 4);  // graphic control: no transparency
    Little16(file, 100);                         // one second
    file += std::string("\0\0", 2);
    file += ',';
    Little32(file, 0);  // at 0, 0
    Little16(file, static_cast<unsigned>(frame.width));
    Little16(file, static_cast<unsigned>(frame.height));
    file += '\0';  // no local table, not interlaced
    // LZW without compression: a clear code before every two pixels keeps
    // the table from growing past 3-bit codes (clear 4, end 5).
    constexpr unsigned kClear = 4, kEnd = 5;
    CodeWriter codes;
    for (std::size_t i = 0, n = 0; i < frame.rgba.size(); i += 4, ++n) {
      if (n % 2 == 0) codes.Write(kClear, 3);
      const auto index =
          std::find(palette.begin(), palette.end(), key(&frame.rgba[i])) - palette.begin();
      codes.Write(static_cast<unsigned>(index), 3);
    }
    codes.Write(kEnd, 3);
    const std::string data = codes.Finish();
    file += '\x02';  // minimum code size
    for (std::size_t at = 0; at < data.size(); at += 255) {
      const std::size_t size = std::min<std::size_t>(255, data.size() - at);
      file += static_cast<char>(size);
      file += data.substr(at, size);
    }
    file += '\0';
  }
  file += ';';
  return file;
}
