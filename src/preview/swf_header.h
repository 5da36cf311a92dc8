// The first bytes of a Flash movie (SWF) file, as the preview reads them to
// classify the movie and learn its stage colour. Portable: the readers work
// on the bytes at the start of a file; the two path functions are the file
// edge, opening the movie with the C runtime only.
//
// Movie file (offsets from the start of the uncompressed file, little-endian)
//   0       3   Signature    "FWS" uncompressed, "CWS" compressed (zlib from 8 on)
//   3       1   Version      unsigned; the preview accepts 3 to 6
//   4       4   FileLength   u32, not read here
//   8       Rs  FrameSize    RECT: Nbits = first byte >> 3, then 4 x Nbits bits;
//                            Rs = ceil((5 + 4 x Nbits) / 8), 1 to 17 bytes
//   8+Rs    2   FrameRate    8.8 fixed point, skipped
//   10+Rs   2   FrameCount   skipped
//   12+Rs   2   RECORDHEADER of the first tag: code = value >> 6
//   14+Rs   3   red, green, blue when that code is 9 (SetBackgroundColor)
//   17+Rs   1   the byte after the colour; read with the five before it
//
// Only the first tag is looked at: a SetBackgroundColor tag further on is
// not searched for, and any other first tag leaves the stage white.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/status_codes.h"

namespace preview {

inline constexpr std::string_view kUncompressedSignature = "FWS";
inline constexpr std::string_view kCompressedSignature = "CWS";
inline constexpr std::size_t kSignatureSize = 3;
// Signature, Version and FileLength: the part a compressed movie stores
// unpacked in front of its zlib stream.
inline constexpr std::size_t kMovieHeaderSize = 8;
// Versions the preview plays.
inline constexpr std::uint8_t kMinVersion = 3;
inline constexpr std::uint8_t kMaxVersion = 6;
// Tag code of SetBackgroundColor in the SWF tag table.
inline constexpr std::uint16_t kSetBackgroundColorTag = 9;
// The first tag header and five bytes behind it are read as one block.
inline constexpr std::size_t kTagBlockSize = 6;
// The most any inspection reads: a 17-byte rectangle (Nbits 31).
inline constexpr std::size_t kMaxInspectedBytes = 18 + 17;

// Red in the lowest byte, as Windows lays out a colour value.
struct StageColour {
  std::uint8_t red = 255;
  std::uint8_t green = 255;
  std::uint8_t blue = 255;

  constexpr std::uint32_t Value() const {
    return static_cast<std::uint32_t>(red) | static_cast<std::uint32_t>(green) << 8 |
           static_cast<std::uint32_t>(blue) << 16;
  }
  friend constexpr bool operator==(const StageColour&, const StageColour&) = default;
};

struct SignatureResult {
  StatusCode status = status::kOk;
  // The three bytes read at offset 0; empty when there was no file to read.
  std::string signature;
};

struct HeaderResult {
  StatusCode status = status::kOk;
  // Present only when status is 0 and a file was read.
  std::optional<StageColour> colour;
};

// A movie file that exists but cannot be opened or read, or that ends before
// a field the reader needs. No result comes with it.
class SwfReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Size in bytes of a FrameSize rectangle whose first byte is `firstByte`.
constexpr std::size_t RectangleSize(std::uint8_t firstByte) {
  const std::size_t nbits = firstByte >> 3;
  return (5 + 4 * nbits + 7) / 8;
}

// The first bytes of a file (all of it, or at least kMaxInspectedBytes).
// 0 for "FWS" and "CWS", -404 for anything else; throws SwfReadError when
// fewer than 3 bytes are given.
SignatureResult ReadSignature(std::span<const std::uint8_t> bytes);
// Reads the fields above in order and stops at the first that fails: -404
// unless the signature is exactly "FWS", -405 above version 6, -406 below
// version 3. Throws SwfReadError when the bytes end before a field it reads,
// so a colour needs the first 18 + Rs bytes.
HeaderResult InspectHeader(std::span<const std::uint8_t> bytes);

// The same on a file by its ANSI path. No file at the path (nothing, or a
// folder) is status 0 with nothing read. The file is opened for reading,
// shared with readers but not with writers on Windows, and closed on every
// path out; an open or read failure throws SwfReadError naming the path.
SignatureResult ReadSignature(const std::string& path);
HeaderResult InspectHeader(const std::string& path);

}  // namespace preview
