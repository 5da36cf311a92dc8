#include "format/exif_orientation.h"

#include <algorithm>
#include <iterator>

namespace format {

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

// Reads of the TIFF structure inside the EXIF block, in its byte order;
// every read is checked against the block's end.
class TiffReader {
 public:
  explicit TiffReader(std::span<const std::uint8_t> tiff) : tiff_(tiff) {}

  bool Start() {
    if (tiff_.size() < 8) return false;
    if (tiff_[0] == 'I' && tiff_[1] == 'I') {
      little_ = true;
    } else if (tiff_[0] == 'M' && tiff_[1] == 'M') {
      little_ = false;
    } else {
      return false;
    }
    std::uint16_t magic = 0;
    return U16(2, magic) && magic == 42;
  }

  bool U16(std::size_t at, std::uint16_t& value) const {
    if (at > tiff_.size() || tiff_.size() - at < 2) return false;
    value = little_ ? static_cast<std::uint16_t>(tiff_[at] | tiff_[at + 1] << 8)
                    : static_cast<std::uint16_t>(tiff_[at] << 8 | tiff_[at + 1]);
    return true;
  }

  bool U32(std::size_t at, std::uint32_t& value) const {
    std::uint16_t first = 0, second = 0;
    if (!U16(at, first) || !U16(at + 2, second)) return false;
    value = little_ ? (static_cast<std::uint32_t>(second) << 16 | first)
                    : (static_cast<std::uint32_t>(first) << 16 | second);
    return true;
  }

 private:
  std::span<const std::uint8_t> tiff_;
  bool little_ = true;
};

Orientation FromTiff(std::span<const std::uint8_t> tiff) {
  TiffReader reader(tiff);
  std::uint32_t ifd = 0;
  std::uint16_t entries = 0;
  if (!reader.Start() || !reader.U32(4, ifd) || !reader.U16(ifd, entries)) return Orientation::kUpright;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t entry = static_cast<std::size_t>(ifd) + 2 + 12 * static_cast<std::size_t>(i);
    std::uint16_t tag = 0, type = 0, value = 0;
    std::uint32_t count = 0;
    if (!reader.U16(entry, tag) || !reader.U16(entry + 2, type) || !reader.U32(entry + 4, count) ||
        !reader.U16(entry + 8, value))
      break;
    if (tag != kOrientationTag) continue;
    if (type != kShortType || count != 1 || value < 1 || value > 8) break;
    return static_cast<Orientation>(value);
  }
  return Orientation::kUpright;
}

}  // namespace

Orientation JpegOrientation(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return Orientation::kUpright;
  std::size_t at = 2;
  while (bytes.size() - at >= 4) {
    if (bytes[at] != 0xFF) break;
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // fill byte before a marker
      ++at;
      continue;
    }
    // Start of scan or end of image: the header segments are over.
    if (marker == 0xDA || marker == 0xD9) break;
    const std::size_t length = static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    if (length < 2 || length > bytes.size() - at - 2) break;
    const std::span<const std::uint8_t> body = bytes.subspan(at + 4, length - 2);
    static constexpr std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    if (marker == 0xE1 && body.size() >= sizeof kExif &&
        std::equal(std::begin(kExif), std::end(kExif), body.begin()))
      return FromTiff(body.subspan(sizeof kExif));
    at += 2 + length;
  }
  return Orientation::kUpright;
}

bool SwapsSides(Orientation orientation) {
  return static_cast<std::uint8_t>(orientation) >= static_cast<std::uint8_t>(Orientation::kTransposed);
}

}  // namespace format
