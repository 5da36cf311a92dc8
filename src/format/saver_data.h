// The saver data file (package slot 8): the screen saver's settings block, a
// table of media files and the media files themselves. Portable; byte buffers
// in, byte buffers out.
//
// All integers are little-endian; offsets count from the first byte of the
// saver data file.
//
// Saver data file
//   0      1240              SaverSettings (MediaCount at 212)
//   1240   264 x MediaCount  MediaEntry rows, first row first
//   at each row's DataOffset: MediaHeader (44) followed by the media bytes;
//   the authoring tool writes the records back to back in row order, the last
//   one ending at the end of the file, but only DataOffset locates them
//
// SaverSettings (1240 bytes; passed through whole as "saver.dat")
//   212  4    MediaCount    i32, rows in the table, at most 108; <= 0 means none
//
// MediaEntry (264 bytes)
//   0    1    MediaType     authoring tool's type value
//   1    1    Extra         authoring tool's value, passed through
//   2    256  FileName      ANSI up to the first zero: path under the install
//                           folder, parts separated by "\"; empty = no file
//   258  2    padding       0
//   260  4    DataOffset    i32, offset of the row's MediaHeader
//
// MediaHeader (44 bytes)
//   0    4    tag           "CHUN" (not checked)
//   4    4    MediaType     i32, authoring tool's type value
//   8    4    UnpackedSize  i32, size of the media file; 0 = nothing written
//   12   4    StoredSize    i32, imploded bytes that follow when Compressed
//   16   4    Compressed    i32, non-zero = imploded, 0 = stored as is
//   20   24   reserved      0
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace format {

inline constexpr std::size_t kSettingsSize = 1240;
inline constexpr std::size_t kMediaCountOffset = 212;
inline constexpr std::size_t kMediaEntrySize = 264;
inline constexpr std::size_t kMediaFileNameSize = 256;
inline constexpr std::size_t kMediaHeaderSize = 44;
// The installer's table has 109 rows; row 0 stays zero, so 108 media files fit.
inline constexpr std::int32_t kMaxMediaCount = 108;
// The installer writes the settings block under this name into the install folder.
inline constexpr std::string_view kSettingsFileName = "saver.dat";
inline constexpr std::size_t kMediaTableRows = 109;
inline constexpr std::array<std::uint8_t, 4> kMediaTag = {'C', 'H', 'U', 'N'};

namespace media_entry_offset {
inline constexpr std::size_t kMediaType = 0;
inline constexpr std::size_t kExtra = 1;
inline constexpr std::size_t kFileName = 2;
inline constexpr std::size_t kDataOffset = 260;
}  // namespace media_entry_offset

namespace media_header_offset {
inline constexpr std::size_t kTag = 0;
inline constexpr std::size_t kMediaType = 4;
inline constexpr std::size_t kUnpackedSize = 8;
inline constexpr std::size_t kStoredSize = 12;
inline constexpr std::size_t kCompressed = 16;
}  // namespace media_header_offset

static_assert(media_entry_offset::kFileName + kMediaFileNameSize + 2 ==
              media_entry_offset::kDataOffset);
static_assert(media_entry_offset::kDataOffset + 4 == kMediaEntrySize);

// The settings block; only MediaCount is interpreted, the rest passes through.
struct SaverSettings {
  std::array<std::uint8_t, kSettingsSize> Bytes{};

  std::int32_t MediaCount() const;
  void SetMediaCount(std::int32_t count);
  // Rows the table really has: MediaCount, or 0 when it is zero or negative.
  std::int32_t RowCount() const;
};

struct MediaEntry {
  std::uint8_t MediaType = 0;
  std::uint8_t Extra = 0;
  std::string FileName;  // "\"-separated; empty = a row without a file
  std::int32_t DataOffset = 0;

  bool HasFile() const { return !FileName.empty(); }
};

struct MediaHeader {
  std::array<std::uint8_t, 4> Tag = kMediaTag;
  std::int32_t MediaType = 0;
  std::int32_t UnpackedSize = 0;
  std::int32_t StoredSize = 0;
  std::int32_t Compressed = 0;

  bool Imploded() const { return Compressed != 0; }
  // Bytes that follow the header: StoredSize when imploded, else UnpackedSize.
  std::int64_t DataLength() const { return Imploded() ? StoredSize : UnpackedSize; }
};

// The installer's in-memory table: row 0 always zero, rows 1..MediaCount read
// from the file, the rest zero.
struct MediaTable {
  std::array<MediaEntry, kMediaTableRows> Rows{};
};

SaverSettings ParseSaverSettings(std::span<const std::uint8_t, kSettingsSize> bytes);

MediaEntry ParseMediaEntry(std::span<const std::uint8_t, kMediaEntrySize> bytes);
// False when FileName does not fit (255 bytes and its zero at most).
bool WriteMediaEntry(const MediaEntry& entry, std::span<std::uint8_t, kMediaEntrySize> bytes);

MediaHeader ParseMediaHeader(std::span<const std::uint8_t, kMediaHeaderSize> bytes);
void WriteMediaHeader(const MediaHeader& header, std::span<std::uint8_t, kMediaHeaderSize> bytes);

// Offset of the table row `row` (1-based, as in MediaTable) and the end of a
// table of `rows` rows.
std::int64_t MediaEntryOffset(std::int32_t row);
std::int64_t MediaTableEnd(std::int32_t rows);

}  // namespace format
