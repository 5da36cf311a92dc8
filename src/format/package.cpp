#include "format/package.h"

#include <algorithm>

#include "format/little_endian.h"

namespace format {

namespace {

template <std::size_t Offset, std::size_t Size, std::size_t N>
std::span<const std::uint8_t, Size> Field(std::span<const std::uint8_t, N> bytes) {
  static_assert(Offset + Size <= N);
  return bytes.template subspan<Offset, Size>();
}

template <std::size_t Offset, std::size_t Size, std::size_t N>
std::span<std::uint8_t, Size> Field(std::span<std::uint8_t, N> bytes) {
  static_assert(Offset + Size <= N);
  return bytes.template subspan<Offset, Size>();
}

std::span<const std::uint8_t, kEntrySize> EntryBytes(
    std::span<const std::uint8_t, kHeaderSize> header, std::size_t slotNumber) {
  return std::span<const std::uint8_t, kEntrySize>(
      header.subspan(header_offset::kEntries + slotNumber * kEntrySize, kEntrySize));
}

std::span<std::uint8_t, kEntrySize> EntryBytes(std::span<std::uint8_t, kHeaderSize> header,
                                               std::size_t slotNumber) {
  return std::span<std::uint8_t, kEntrySize>(
      header.subspan(header_offset::kEntries + slotNumber * kEntrySize, kEntrySize));
}

}  // namespace

std::string TitleFromBytes(std::span<const std::uint8_t, kTitleSize> bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return std::string(bytes.begin(), end);
}

PackageEntry ParsePackageEntry(std::span<const std::uint8_t, kEntrySize> bytes) {
  PackageEntry entry;
  // The length byte can say at most 255, exactly the room there is: any value fits.
  const std::size_t length = LoadU8<entry_offset::kNameLength>(bytes);
  const auto name = Field<entry_offset::kName, kMaxNameLength>(bytes);
  entry.Name.assign(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length));
  entry.StartOffset = LoadI32<entry_offset::kStartOffset>(bytes);
  entry.EndOffset = LoadI32<entry_offset::kEndOffset>(bytes);
  entry.Kind = LoadI32<entry_offset::kKind>(bytes);
  entry.Compressed = LoadU8<entry_offset::kCompressed>(bytes);
  entry.PackedSize = LoadI32<entry_offset::kPackedSize>(bytes);
  entry.UnpackedSize = LoadI32<entry_offset::kUnpackedSize>(bytes);
  return entry;
}

StatusCode ParsePackageHeader(std::span<const std::uint8_t> bytes, PackageHeader& header) {
  if (bytes.size() < kHeaderSize) return status::kHeaderTooShort;
  const auto fixed = bytes.first<kHeaderSize>();
  header.InstallerType = LoadU8<header_offset::kInstallerType>(fixed);
  header.ShowLicense = LoadU8<header_offset::kShowLicense>(fixed);
  header.OpenCompanion = LoadU8<header_offset::kOpenCompanion>(fixed);
  header.RequireFlash = LoadU8<header_offset::kRequireFlash>(fixed);
  header.OfferDisplayPanel = LoadU8<header_offset::kOfferDisplayPanel>(fixed);
  header.Title = TitleFromBytes(Field<header_offset::kTitle, kTitleSize>(fixed));
  for (std::size_t k = 0; k < kSlotCount; ++k)
    header.Entries[k] = ParsePackageEntry(EntryBytes(fixed, k));
  return status::kOk;
}

bool WritePackageEntry(const PackageEntry& entry, std::span<std::uint8_t, kEntrySize> bytes) {
  if (entry.Name.size() > kMaxNameLength) return false;
  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
  StoreU8<entry_offset::kNameLength>(bytes, static_cast<std::uint8_t>(entry.Name.size()));
  std::copy(entry.Name.begin(), entry.Name.end(), bytes.begin() + entry_offset::kName);
  StoreI32<entry_offset::kStartOffset>(bytes, entry.StartOffset);
  StoreI32<entry_offset::kEndOffset>(bytes, entry.EndOffset);
  StoreI32<entry_offset::kKind>(bytes, entry.Kind);
  StoreU8<entry_offset::kCompressed>(bytes, entry.Compressed);
  StoreI32<entry_offset::kPackedSize>(bytes, entry.PackedSize);
  StoreI32<entry_offset::kUnpackedSize>(bytes, entry.UnpackedSize);
  return true;
}

bool WritePackageHeader(const PackageHeader& header, std::span<std::uint8_t, kHeaderSize> bytes) {
  if (header.Title.size() > kTitleSize) return false;
  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
  StoreU8<header_offset::kInstallerType>(bytes, header.InstallerType);
  StoreU8<header_offset::kShowLicense>(bytes, header.ShowLicense);
  StoreU8<header_offset::kOpenCompanion>(bytes, header.OpenCompanion);
  StoreU8<header_offset::kRequireFlash>(bytes, header.RequireFlash);
  StoreU8<header_offset::kOfferDisplayPanel>(bytes, header.OfferDisplayPanel);
  std::copy(header.Title.begin(), header.Title.end(), bytes.begin() + header_offset::kTitle);
  for (std::size_t k = 0; k < kSlotCount; ++k) {
    if (!WritePackageEntry(header.Entries[k], EntryBytes(bytes, k))) return false;
  }
  return true;
}

PackageEntry AbsentEntry(std::size_t slotNumber, std::int32_t nextStart) {
  PackageEntry entry;
  entry.StartOffset = nextStart;
  entry.EndOffset = nextStart;
  entry.Kind = kUsualKind.at(slotNumber);
  return entry;
}

PackageEntry InstallerImageEntry() {
  PackageEntry entry;
  entry.Name = kInstallerEntryName;
  entry.StartOffset = 0;
  entry.EndOffset = static_cast<std::int32_t>(StubSize - 1);
  entry.Kind = kUsualKind[slot::kInstaller];
  entry.PackedSize = 0;
  entry.UnpackedSize = static_cast<std::int32_t>(StubSize);
  return entry;
}

bool SlotRequired(const PackageHeader& header, std::size_t slotNumber) {
  switch (slotNumber) {
    case slot::kCodec:
    case slot::kSaver:
    case slot::kSaverData:
    case 9:
    case 10:
    case 11:
      return true;
    case slot::kFlashInstaller:
      return header.RequireFlash != 0;
    case slot::kPreview:
      return header.InstallerType != installer_type::kSilent;
    case slot::kLicense:
      return header.ShowLicense != 0;
    case slot::kCompanion:
      return header.OpenCompanion != 0;
    default:
      return false;
  }
}

std::string WithExtension(std::string_view name, std::string_view extension) {
  const auto dot = name.rfind('.');
  std::string result(name.substr(0, dot == std::string_view::npos ? name.size() : dot));
  return result.append(extension);
}

std::string WithDllExtension(std::string_view name) { return WithExtension(name, ".dll"); }

std::string PreviewName(std::uint8_t installerType, std::string_view storedName) {
  std::string name(storedName);
  if (installerType == installer_type::kBitmapPreview) name = WithExtension(storedName, ".BMP");
  if (installerType == installer_type::kJpegPreview) name = WithExtension(storedName, ".jpg");
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  return name;
}

std::optional<Destination> DestinationOf(const PackageEntry& entry) {
  switch (entry.Kind) {
    case 1:
    case 4:
    case 5:
    case 6:
      return Destination{DestinationFolder::Install, entry.Name};
    case 2:
      return Destination{DestinationFolder::Windows, entry.Name};
    case kKindWindowsDll:
      return Destination{DestinationFolder::Windows, entry.Name == kFlashInstallerName
                                                         ? entry.Name
                                                         : WithDllExtension(entry.Name)};
    default:
      return std::nullopt;
  }
}

}  // namespace format
