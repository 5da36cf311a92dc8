// The installer package: what follows the installer program image inside an
// installer file. Portable code shared by the Windows installer and scrpack;
// it reads and writes byte buffers and never touches a file itself.
//
// All integers are little-endian. Offsets inside the package are counted from
// the first byte of the installer file, not from the start of the package.
//
// Installer file
//   0         StubSize (667136)   installer program image (described by slot 0)
//   667136    3432                PackageHeader
//   670568    ...                 stored entries, back to back in slot order;
//                                 absent slots take no bytes; the last stored
//                                 entry ends at the last byte of the file
//
// PackageHeader (3432 bytes)
//   0    1         InstallerType       1 bitmap, 2 Flash, 3 picture, 4 silent, 8 JPEG
//   1    1         ShowLicense         zero / non-zero
//   2    1         OpenCompanion       zero / non-zero
//   3    1         reserved            0
//   4    1         RequireFlash        zero / non-zero
//   5    1         OfferDisplayPanel   zero / non-zero
//   6    64        Title               ANSI, zero-padded; up to the first zero or all 64
//   70   2         alignment           0
//   72   12 x 280  Entries             slot k at 72 + 280 * k
//
// PackageEntry (280 bytes)
//   0    1    Name length    0 = absent slot (nothing else in it counts)
//   1    255  Name           ANSI file name; only the first `length` bytes count
//   256  4    StartOffset    i32, first stored byte in the installer file
//   260  4    EndOffset      i32, last stored byte, inclusive
//   264  4    Kind           i32, 1..6, selects the destination folder
//   268  1    Compressed     0 stored as is, non-zero imploded (PKWARE DCL)
//   269  3    padding        0
//   272  4    PackedSize     i32, imploded size (informative only)
//   276  4    UnpackedSize   i32, size of the written file
//
// Slots (kind as the authoring tool writes it)
//   0 installer image "install.exe" (6)   6 screen saver ".scr" (2)
//   1 codec "impborl.dat" (3)             7 unused (5)
//   2 Flash installer "flashax.exe" (3)   8 saver data file (4)
//   3 preview picture or movie (5)        9, 10, 11 engine files (5)
//   4 licence text (5)
//   5 companion file (5)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/status_codes.h"

namespace format {

// Size of the installer program image and so the offset of the header. A
// build constant: the file does not record it.
inline constexpr std::int64_t StubSize = 667136;

inline constexpr std::size_t kHeaderSize = 3432;
inline constexpr std::size_t kEntrySize = 280;
inline constexpr std::size_t kSlotCount = 12;
inline constexpr std::size_t kTitleSize = 64;
inline constexpr std::size_t kMaxNameLength = 255;
inline constexpr std::int64_t kFirstDataOffset = StubSize + static_cast<std::int64_t>(kHeaderSize);

// Field offsets inside PackageHeader.
namespace header_offset {
inline constexpr std::size_t kInstallerType = 0;
inline constexpr std::size_t kShowLicense = 1;
inline constexpr std::size_t kOpenCompanion = 2;
inline constexpr std::size_t kRequireFlash = 4;
inline constexpr std::size_t kOfferDisplayPanel = 5;
inline constexpr std::size_t kTitle = 6;
inline constexpr std::size_t kEntries = 72;
}  // namespace header_offset

// Field offsets inside PackageEntry.
namespace entry_offset {
inline constexpr std::size_t kNameLength = 0;
inline constexpr std::size_t kName = 1;
inline constexpr std::size_t kStartOffset = 256;
inline constexpr std::size_t kEndOffset = 260;
inline constexpr std::size_t kKind = 264;
inline constexpr std::size_t kCompressed = 268;
inline constexpr std::size_t kPackedSize = 272;
inline constexpr std::size_t kUnpackedSize = 276;
}  // namespace entry_offset

static_assert(header_offset::kEntries + kSlotCount * kEntrySize == kHeaderSize);
static_assert(header_offset::kTitle + kTitleSize <= header_offset::kEntries);
static_assert(entry_offset::kName + kMaxNameLength == entry_offset::kStartOffset);

// InstallerType values; any other value shows the window without a preview.
namespace installer_type {
inline constexpr std::uint8_t kBitmapPreview = 1;  // preview renamed to ".BMP" first
inline constexpr std::uint8_t kFlashPreview = 2;
inline constexpr std::uint8_t kPicturePreview = 3;  // preview loaded under its own name
inline constexpr std::uint8_t kSilent = 4;
inline constexpr std::uint8_t kJpegPreview = 8;  // preview renamed to ".jpg" first
}  // namespace installer_type

// Slot numbers with a fixed role.
namespace slot {
inline constexpr std::size_t kInstaller = 0;
inline constexpr std::size_t kCodec = 1;
inline constexpr std::size_t kFlashInstaller = 2;
inline constexpr std::size_t kPreview = 3;
inline constexpr std::size_t kLicense = 4;
inline constexpr std::size_t kCompanion = 5;
inline constexpr std::size_t kSaver = 6;
inline constexpr std::size_t kUnused = 7;
inline constexpr std::size_t kSaverData = 8;
inline constexpr std::size_t kFirstEngine = 9;
inline constexpr std::size_t kLastEngine = 11;
}  // namespace slot

// Kind values 1..6 and the folder each selects.
inline constexpr std::int32_t kMinKind = 1;
inline constexpr std::int32_t kMaxKind = 6;
inline constexpr std::int32_t kKindWindowsDll = 3;  // Windows folder, extension ".dll"

// The kind the authoring tool writes for each slot, absent or present.
inline constexpr std::array<std::int32_t, kSlotCount> kUsualKind = {6, 3, 3, 5, 5, 5,
                                                                    2, 5, 4, 5, 5, 5};

// Slot 0 as the authoring tool describes the program image.
inline constexpr std::string_view kInstallerEntryName = "install.exe";
// The one kind-3 name that keeps its extension (compared byte for byte).
inline constexpr std::string_view kFlashInstallerName = "flashax.exe";
// Stored name of the codec; the installer writes it as "impborl.dll".
inline constexpr std::string_view kCodecEntryName = "impborl.dat";

struct PackageEntry {
  std::string Name;  // the first `Name length` bytes; empty = absent slot
  std::int32_t StartOffset = 0;
  std::int32_t EndOffset = 0;
  std::int32_t Kind = 0;
  std::uint8_t Compressed = 0;
  std::int32_t PackedSize = 0;
  std::int32_t UnpackedSize = 0;

  bool Present() const { return !Name.empty(); }
  bool Imploded() const { return Compressed != 0; }
  // EndOffset is inclusive; 64-bit so that hostile offsets cannot overflow.
  std::int64_t StoredLength() const {
    return static_cast<std::int64_t>(EndOffset) - StartOffset + 1;
  }
};

struct PackageHeader {
  std::uint8_t InstallerType = 0;
  std::uint8_t ShowLicense = 0;
  std::uint8_t OpenCompanion = 0;
  std::uint8_t RequireFlash = 0;
  std::uint8_t OfferDisplayPanel = 0;
  std::string Title;  // at most kTitleSize bytes, no zero byte
  std::array<PackageEntry, kSlotCount> Entries;
};

// The title: the bytes up to the first zero byte, or all of them when there is none.
std::string TitleFromBytes(std::span<const std::uint8_t, kTitleSize> bytes);

PackageEntry ParsePackageEntry(std::span<const std::uint8_t, kEntrySize> bytes);

// Reads the header from its 3432 bytes (the first ones of `bytes`). Returns
// status::kOk, or status::kHeaderTooShort when fewer bytes are given. Values
// are taken as they stand: ValidatePackageHeader judges them.
StatusCode ParsePackageHeader(std::span<const std::uint8_t> bytes, PackageHeader& header);

// Writes every byte of the record: names and title zero-padded, reserved bytes
// zero. False (and nothing defined written) when a name is longer than 255
// bytes or the title longer than 64.
bool WritePackageEntry(const PackageEntry& entry, std::span<std::uint8_t, kEntrySize> bytes);
bool WritePackageHeader(const PackageHeader& header, std::span<std::uint8_t, kHeaderSize> bytes);

// An absent slot filled as the authoring tool fills it: both offsets at
// `nextStart` (where the next stored entry begins), sizes 0, the usual kind.
PackageEntry AbsentEntry(std::size_t slotNumber, std::int32_t nextStart);

// Slot 0: the program image itself, stored as is.
PackageEntry InstallerImageEntry();

// Whether the installer needs the slot, given the header's options: slots 1,
// 6 and 8..11 always, 2 with RequireFlash, 3 unless silent, 4 with
// ShowLicense, 5 with OpenCompanion.
bool SlotRequired(const PackageHeader& header, std::size_t slotNumber);

// Where an entry is written, relative to the folders of the installing machine.
enum class DestinationFolder { Windows, Install };

struct Destination {
  DestinationFolder folder;
  std::string fileName;
};

// The name with its extension (from the last dot on) replaced by `extension`,
// or `extension` appended when there is no dot.
std::string WithExtension(std::string_view name, std::string_view extension);
std::string WithDllExtension(std::string_view name);

// The preview's name as the installer writes it: types 1 and 8 give it the
// extension ".BMP" and ".jpg"; other types keep the stored name. At most 255
// characters, as a header name can hold.
std::string PreviewName(std::uint8_t installerType, std::string_view storedName);

// The destination of an entry from its Kind; nothing for a kind outside 1..6.
std::optional<Destination> DestinationOf(const PackageEntry& entry);

}  // namespace format
