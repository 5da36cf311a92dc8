#include "support/swf_movies.h"

#include <zlib.h>

#include <vector>

namespace {

void PutU16(std::string& bytes, unsigned value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

std::string SwfMovie::Uncompressed() const {
  std::string body;
  body += '\0';          // frame rectangle with Nbits 0: one byte
  PutU16(body, 0x0C00);  // 12 frames a second
  PutU16(body, 1);       // one frame
  if (hasBackground) {
    PutU16(body, 9 << 6 | 3);  // SetBackgroundColor, three bytes
    body += static_cast<char>(colour & 0xFF);
    body += static_cast<char>((colour >> 8) & 0xFF);
    body += static_cast<char>((colour >> 16) & 0xFF);
  }
  if (padding > 0) {
    // A long tag of a code no player knows, holding bytes that do not compress
    // much, so that the stream spans several blocks.
    PutU16(body, 77 << 6 | 0x3F);
    const std::uint32_t length = static_cast<std::uint32_t>(padding);
    for (int shift = 0; shift < 32; shift += 8) body += static_cast<char>((length >> shift) & 0xFF);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < padding; ++i) {
      noise = noise * 1103515245u + 12345u;
      body += static_cast<char>(noise >> 24);
    }
  }
  PutU16(body, 1 << 6);  // ShowFrame
  PutU16(body, 0);       // End
  const std::uint32_t length = static_cast<std::uint32_t>(8 + body.size());
  std::string file = "FWS";
  file += static_cast<char>(version);
  for (int shift = 0; shift < 32; shift += 8) file += static_cast<char>((length >> shift) & 0xFF);
  return file + body;
}

std::string SwfMovie::Bytes() const {
  std::string file = Uncompressed();
  if (!compressed) return file;
  const std::string body = file.substr(8);
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  std::vector<Bytef> packed(size);
  compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(body.data()),
            static_cast<uLong>(body.size()), Z_BEST_COMPRESSION);
  file.resize(8);
  file[0] = 'C';
  return file + std::string(reinterpret_cast<const char*>(packed.data()), size);
}
