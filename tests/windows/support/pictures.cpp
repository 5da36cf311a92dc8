#include "support/pictures.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void Put16(std::string& out, unsigned value, bool bigEndian) {
  if (bigEndian) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
  } else {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
  }
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF, false);
  Put16(out, value >> 16, false);
}

// Bits written most significant first, with the JPEG byte stuffing.
class BitWriter {
 public:
  void Write(unsigned code, int length) {
    for (int bit = length - 1; bit >= 0; --bit) {
      byte_ = static_cast<std::uint8_t>((byte_ << 1) | ((code >> bit) & 1));
      if (++count_ == 8) Flush();
    }
  }
  std::string Finish() {
    while (count_ != 0) Write(1, 1);  // padding with ones
    return out_;
  }

 private:
  void Flush() {
    out_ += static_cast<char>(byte_);
    if (byte_ == 0xFF) out_ += '\0';
    byte_ = 0;
    count_ = 0;
  }
  std::string out_;
  std::uint8_t byte_ = 0;
  int count_ = 0;
};

// The standard table for DC differences (luminance), as code lengths per
// category 0..11.
constexpr std::uint8_t kDcCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

std::string BitmapFile(const ColourGrid& cells, int cell) {
  const int width = static_cast<int>(cells[0].size()) * cell;
  const int height = static_cast<int>(cells.size()) * cell;
  const int stride = (width * 3 + 3) & ~3;
  std::string pixels;
  for (int y = height - 1; y >= 0; --y) {  // bottom row first
    for (int x = 0; x < width; ++x) {
      const COLORREF c = cells[y / cell][x / cell];
      pixels += static_cast<char>(GetBValue(c));
      pixels += static_cast<char>(GetGValue(c));
      pixels += static_cast<char>(GetRValue(c));
    }
    pixels.append(static_cast<std::size_t>(stride - width * 3), '\0');
  }
  std::string file = "BM";
  Put32(file, static_cast<std::uint32_t>(54 + pixels.size()));
  Put32(file, 0);
  Put32(file, 54);
  Put32(file, 40);
  Put32(file, static_cast<std::uint32_t>(width));
  Put32(file, static_cast<std::uint32_t>(height));
  Put16(file, 1, false);
  Put16(file, 24, false);
  Put32(file, 0);
  Put32(file, static_cast<std::uint32_t>(pixels.size()));
  Put32(file, 2835);
  Put32(file, 2835);
  Put32(file, 0);
  Put32(file, 0);
  return file + pixels;
}

std::string JpegFile(const ColourGrid& cells) {
  const int rows = static_cast<int>(cells.size());
  const int columns = static_cast<int>(cells[0].size());
  std::string file = "\xFF\xD8";
  auto segment = [&file](unsigned marker, const std::string& body) {
    Put16(file, marker, true);
    Put16(file, static_cast<unsigned>(body.size() + 2), true);
    file += body;
  };
  segment(0xFFE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
  segment(0xFFDB, std::string(1, '\0') + std::string(64, '\x01'));  // all steps 1
  std::string frame = "\x08";
  Put16(frame, static_cast<unsigned>(rows * 8), true);
  Put16(frame, static_cast<unsigned>(columns * 8), true);
  frame += std::string("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10);  // 3 components, 4:4:4
  segment(0xFFC0, frame);
  std::string dc("\x00", 1);
  dc.append(reinterpret_cast<const char*>(kDcCounts), 16);
  for (char symbol = 0; symbol < 12; ++symbol) dc += symbol;
  segment(0xFFC4, dc);
  std::string ac("\x10", 1);  // AC table 0: the end-of-block symbol alone, code "0"
  ac += std::string("\x01", 1) + std::string(15, '\0') + std::string(1, '\0');
  segment(0xFFC4, ac);
  segment(0xFFDA, std::string("\x03\x01\x00\x02\x00\x03\x00\x00\x3F\x00", 10));

  // Canonical codes of the DC table.
  unsigned codes[12];
  int lengths[12];
  unsigned code = 0;
  int symbol = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int i = 0; i < kDcCounts[length - 1]; ++i, ++symbol) {
      codes[symbol] = code++;
      lengths[symbol] = length;
    }
    code <<= 1;
  }

  BitWriter bits;
  int previous[3] = {0, 0, 0};
  for (const auto& row : cells) {
    for (const COLORREF c : row) {
      const double r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
      const double levels[3] = {0.299 * r + 0.587 * g + 0.114 * b,
                                -0.168736 * r - 0.331264 * g + 0.5 * b + 128,
                                0.5 * r - 0.418688 * g - 0.081312 * b + 128};
      for (int component = 0; component < 3; ++component) {
        // A flat block's only coefficient: 8 x (level - 128).
        const int value = static_cast<int>(std::lround(8 * (levels[component] - 128)));
        const int difference = value - previous[component];
        previous[component] = value;
        int category = 0;
        for (int magnitude = std::abs(difference); magnitude != 0; magnitude >>= 1) ++category;
        bits.Write(codes[category], lengths[category]);
        if (category > 0) {
          const int extra = difference > 0 ? difference : difference + (1 << category) - 1;
          bits.Write(static_cast<unsigned>(extra), category);
        }
        bits.Write(0, 1);  // end of block
      }
    }
  }
  file += bits.Finish();
  file += "\xFF\xD9";
  return file;
}

bool Near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
         std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}
