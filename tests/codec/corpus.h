// corpus.h -- a broad corpus of the kinds of files packages carry, made here
// from fixed seeds so that every machine sees the same bytes: text, code,
// pictures of several widths and depths, audio, already-compressed data,
// random bytes and tiny files. Shared by the size comparison with StormLib
// and by the benchmark. Needs zlib (for the deflated file).
#pragma once

#include "samples.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace codec_test {

// Made on demand: each test process builds only the file it runs.
struct CorpusFile {
  std::string name;
  std::function<Bytes()> make;
};

namespace corpus_detail {

inline void Put16(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void Put32(Bytes& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

struct Rgb {
  int r, g, b;
};

inline constexpr double kPi = 3.14159265358979323846;

inline std::uint8_t Clamp(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// A Windows bitmap file: header, a grey palette for 8 bits, rows bottom-up
// padded to 4 bytes. `pixel(x, y)` gives the colour (8 bits: r is the index).
template <typename Pixel>
Bytes BitmapFile(int width, int height, int bitsPerPixel, Pixel pixel) {
  const int bytesPerPixel = bitsPerPixel / 8;
  const int stride = (width * bytesPerPixel + 3) & ~3;
  const std::uint32_t paletteSize = bitsPerPixel == 8 ? 1024 : 0;
  const std::uint32_t offset = 54 + paletteSize;
  Bytes out;
  out.reserve(offset + static_cast<std::size_t>(stride) * height);
  out.push_back('B');
  out.push_back('M');
  Put32(out, offset + static_cast<std::uint32_t>(stride * height));
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(width));
  Put32(out, static_cast<std::uint32_t>(height));
  Put16(out, 1);
  Put16(out, static_cast<unsigned>(bitsPerPixel));
  Put32(out, 0);
  Put32(out, static_cast<std::uint32_t>(stride * height));
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, bitsPerPixel == 8 ? 256 : 0);
  Put32(out, 0);
  for (std::uint32_t i = 0; i < paletteSize / 4; ++i) {
    for (int c = 0; c < 3; ++c) out.push_back(static_cast<std::uint8_t>(i));
    out.push_back(0);
  }
  for (int y = height - 1; y >= 0; --y) {
    const std::size_t rowStart = out.size();
    for (int x = 0; x < width; ++x) {
      const Rgb c = pixel(x, y);
      if (bytesPerPixel == 1) {
        out.push_back(Clamp(c.r));
        continue;
      }
      out.push_back(Clamp(c.b));
      out.push_back(Clamp(c.g));
      out.push_back(Clamp(c.r));
      if (bytesPerPixel == 4) out.push_back(0xFF);
    }
    out.resize(rowStart + static_cast<std::size_t>(stride), 0);
  }
  return out;
}

// Smooth colour ramps in both directions.
inline Bytes Gradient(int width, int height, int bits) {
  return BitmapFile(width, height, bits, [&](int x, int y) {
    return Rgb{x * 255 / width, y * 255 / height, (x + y) * 255 / (width + height)};
  });
}

// Large rectangles of a few solid colours, as in drawings and logos.
inline Bytes FlatAreas(int width, int height, int bits) {
  return BitmapFile(width, height, bits, [&](int x, int y) {
    const int cell = ((x / 97) * 7 + (y / 61) * 3 + (x * y / 5000) % 2) % 6;
    static const Rgb kColours[] = {{255, 255, 255}, {0, 0, 128}, {192, 192, 192},
                                   {0, 128, 0},     {255, 0, 0}, {32, 32, 32}};
    return kColours[cell];
  });
}

// A gradient reduced to few levels with an ordered 4x4 dither.
inline Bytes Dithered(int width, int height, int bits) {
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return BitmapFile(width, height, bits, [&](int x, int y) {
    auto level = [&](int value) {  // 0..255 to one of 5 levels
      const int scaled = value * 4 * 16 / 255 + kBayer[y % 4][x % 4];
      return std::min(4, scaled / 16) * 63;
    };
    return Rgb{level(x * 255 / width), level(y * 255 / height), level(255 - x * 255 / width)};
  });
}

// Photograph-like: a smooth scene under sensor noise of a few levels.
inline Bytes Photo(int width, int height, int bits, std::uint32_t seed) {
  Random random(seed);
  return BitmapFile(width, height, bits, [&](int x, int y) {
    const double fx = x / static_cast<double>(width);
    const double fy = y / static_cast<double>(height);
    const double sky = 40 + 160 * fy + 30 * std::sin(fx * 9.0 + fy * 4.0);
    const double hill = 90 + 60 * std::sin(fx * 5.0) * std::cos(fy * 7.0);
    const bool ground = fy > 0.55 + 0.1 * std::sin(fx * 6.0);
    const int noise = static_cast<int>(random.Below(9)) - 4;
    const int base = static_cast<int>(ground ? hill : sky);
    return Rgb{base + noise + (ground ? 10 : -20), base + noise / 2 + (ground ? 40 : 0),
               base + noise + (ground ? -30 : 50)};
  });
}

// A desktop: title bars, window frames, rows of small glyphs on flat colour.
inline Bytes Screenshot(int width, int height, int bits, std::uint32_t seed) {
  Random random(seed);
  std::vector<std::uint8_t> glyphs(64 * 16);  // 64 glyphs of 8x16 bits, one byte a row
  for (auto& row : glyphs) row = static_cast<std::uint8_t>(random.Next() & 0x7E);
  std::vector<int> text(static_cast<std::size_t>(width / 8 + 1) * static_cast<std::size_t>(height / 16 + 1));
  for (auto& c : text) c = static_cast<int>(random.Below(80));  // >= 64: a blank
  return BitmapFile(width, height, bits, [&](int x, int y) {
    if (y < 22) return Rgb{0, 0, 128 + y * 4};                                    // title bar
    if (x < 4 || x >= width - 4 || y >= height - 4) return Rgb{192, 192, 192};  // frame
    if (y < 44) return Rgb{212, 208, 200};                                        // menu bar
    const int column = x / 8;
    const int line = y / 16;
    const int glyph = text[static_cast<std::size_t>(line) * static_cast<std::size_t>(width / 8 + 1) +
                           static_cast<std::size_t>(column)];
    const bool ink = glyph < 64 && ((glyphs[static_cast<std::size_t>(glyph * 16 + y % 16)] >> (x % 8)) & 1) != 0;
    return ink ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
  });
}

// Each row repeats the row above with a few pixels nudged: the best match is
// one row back, farther than most near repeats.
inline Bytes RepeatingRows(int width, int height, int bits, std::uint32_t seed) {
  Random random(seed);
  std::vector<Rgb> row(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = Rgb{(x * 7) % 256, (x * 13) % 256, (x * 3) % 256};
  std::vector<std::vector<Rgb>> rows;
  for (int y = 0; y < height; ++y) {
    for (int k = 0; k < 6; ++k) {
      Rgb& p = row[random.Below(static_cast<std::uint32_t>(width))];
      p.r += static_cast<int>(random.Below(5)) - 2;
      p.g += static_cast<int>(random.Below(5)) - 2;
    }
    rows.push_back(row);
  }
  return BitmapFile(width, height, bits,
                    [&](int x, int y) { return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]; });
}

// PCM audio in a RIFF wave file: a few tones with a slow beat and a little noise.
inline Bytes Wave(std::size_t frames, int channels, int bits, std::uint32_t seed) {
  Random random(seed);
  const unsigned blockAlign = static_cast<unsigned>(channels * bits / 8);
  const std::uint32_t dataSize = static_cast<std::uint32_t>(frames * blockAlign);
  Bytes out{'R', 'I', 'F', 'F'};
  Put32(out, 36 + dataSize);
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<std::uint8_t>(c));
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, static_cast<unsigned>(channels));
  Put32(out, 22050);
  Put32(out, 22050 * blockAlign);
  Put16(out, blockAlign);
  Put16(out, static_cast<unsigned>(bits));
  for (char c : std::string("data")) out.push_back(static_cast<std::uint8_t>(c));
  Put32(out, dataSize);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 22050.0;
    for (int channel = 0; channel < channels; ++channel) {
      const double v = 0.4 * std::sin(2 * kPi * 220.0 * t + channel) + 0.2 * std::sin(2 * kPi * 331.0 * t) *
                                                                              std::sin(2 * kPi * 0.5 * t);
      const int noise = static_cast<int>(random.Below(7)) - 3;
      if (bits == 8) {
        out.push_back(Clamp(128 + static_cast<int>(v * 127) + noise / 2));
      } else {
        Put16(out, static_cast<unsigned>(static_cast<std::int16_t>(v * 32767 + noise * 16)) & 0xFFFF);
      }
    }
  }
  return out;
}

// Entropy-coded picture data as JPEG files hold it: markers and tables up
// front, then a scan of biased bits with 0xFF bytes stuffed with 0x00.
inline Bytes JpegLike(std::size_t size, std::uint32_t seed) {
  Random random(seed);
  Bytes out{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00, 0x00, 0x48, 0x00, 0x48, 0x00, 0x00};
  for (int table = 0; table < 2; ++table) {  // quantisation tables
    out.insert(out.end(), {0xFF, 0xDB, 0x00, 0x43, static_cast<std::uint8_t>(table)});
    for (int i = 0; i < 64; ++i) out.push_back(static_cast<std::uint8_t>(2 + i * (table + 1) / 3));
  }
  out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00});
  while (out.size() + 2 < size) {
    // Short codes are more common: bytes with many set bits a little more likely.
    const std::uint8_t byte = static_cast<std::uint8_t>(random.Next() | (random.Below(4) == 0 ? random.Next() : 0));
    out.push_back(byte);
    if (byte == 0xFF) out.push_back(0x00);
  }
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

inline Bytes Deflated(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK)
    throw std::runtime_error("zlib failed");
  out.resize(size);
  return out;
}

}  // namespace corpus_detail

// The corpus, a little under 8 MB in all.
inline std::vector<CorpusFile> MakeCorpus() {
  using namespace corpus_detail;
  std::vector<CorpusFile> files;
  files.push_back({"text", [] { return Text(400000, 11); }});
  files.push_back({"code", [] { return Binary(400000, 12); }});
  files.push_back({"gradient_24_640", [] { return Gradient(640, 240, 24); }});
  files.push_back({"gradient_8_300", [] { return Gradient(300, 200, 8); }});
  files.push_back({"flat_32_400", [] { return FlatAreas(400, 300, 32); }});
  files.push_back({"flat_8_1000", [] { return FlatAreas(1000, 300, 8); }});
  files.push_back({"dither_24_333", [] { return Dithered(333, 250, 24); }});
  files.push_back({"dither_8_640", [] { return Dithered(640, 300, 8); }});
  files.push_back({"photo_24_512", [] { return Photo(512, 300, 24, 13); }});
  files.push_back({"photo_32_256", [] { return Photo(256, 256, 32, 14); }});
  files.push_back({"screen_24_640", [] { return Screenshot(640, 300, 24, 15); }});
  files.push_back({"screen_8_800", [] { return Screenshot(800, 400, 8, 16); }});
  files.push_back({"rows_24_640", [] { return RepeatingRows(640, 250, 24, 17); }});
  files.push_back({"rows_24_1024", [] { return RepeatingRows(1024, 120, 24, 18); }});
  files.push_back({"rows_32_300", [] { return RepeatingRows(300, 300, 32, 19); }});
  files.push_back({"rows_8_1500", [] { return RepeatingRows(1500, 200, 8, 20); }});
  files.push_back({"audio_16_stereo", [] { return Wave(60000, 2, 16, 21); }});
  files.push_back({"audio_8_mono", [] { return Wave(120000, 1, 8, 22); }});
  files.push_back({"jpeg_like", [] { return JpegLike(200000, 23); }});
  files.push_back({"deflated", [] { return Deflated(Binary(600000, 24)); }});
  files.push_back({"random", [] { return Noise(200000, 25); }});
  files.push_back({"tiny_empty", [] { return Bytes{}; }});
  files.push_back({"tiny_1", [] { return Bytes{'x'}; }});
  files.push_back({"tiny_3", [] { return Bytes{'a', 'a', 'a'}; }});
  files.push_back({"tiny_text_40", [] { return Text(40, 26); }});
  files.push_back({"tiny_binary_200", [] { return Binary(200, 27); }});
  return files;
}

inline const std::vector<CorpusFile>& Corpus() {
  static const auto files = MakeCorpus();
  return files;
}

// The bytes of corpus file `index`, kept until another one is asked for.
inline const Bytes& CorpusData(std::size_t index) {
  static std::size_t made = SIZE_MAX;
  static Bytes data;
  if (made != index) {
    data = Corpus()[index].make();
    made = index;
  }
  return data;
}

}  // namespace codec_test
