// Arbitrary bytes through the package and saver data readers and checks, and
// through the JPEG orientation reader (the saver and scrpack read it from
// any picture they are given).
// The first 3432 bytes are read as a package header sitting at StubSize of an
// installer file that ends where the input ends; the whole input is also read
// as a saver data file. Beyond "no crash", what validation lets through must
// be safe to use: a destination, a plain name, bytes inside the file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "format/exif_orientation.h"
#include "format/package.h"
#include "format/saver_data.h"
#include "format/validation.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void FuzzHeader(std::span<const std::uint8_t> input) {
  format::PackageHeader header;
  if (format::ParsePackageHeader(input, header) != status::kOk) {
    Check(input.size() < format::kHeaderSize);
    return;
  }
  const std::int64_t fileSize = format::StubSize + static_cast<std::int64_t>(input.size());
  const format::Problems problems = format::ValidatePackageHeader(header, fileSize);
  for (std::size_t k = 0; k < format::kSlotCount; ++k) {
    const format::PackageEntry& entry = header.Entries[k];
    format::Problems own;
    format::ValidateEntry(k, entry, fileSize, own);
    if (!entry.Present() || !own.empty()) continue;
    const auto destination = format::DestinationOf(entry);
    Check(destination.has_value());
    Check(format::IsPlainFileName(destination->fileName));
    Check(entry.StartOffset >= 0 && entry.StartOffset + entry.StoredLength() <= fileSize);
  }
  if (problems.empty()) Check(format::IsSafeTitle(header.Title));
  const std::string media[] = {header.Title, header.Entries[9].Name};
  format::ValidateIgnoredEntries(header, fileSize);
  format::CheckInstalledNames(header, media);

  // What was read writes back and reads again the same.
  std::array<std::uint8_t, format::kHeaderSize> bytes;
  Check(format::WritePackageHeader(header, bytes));
  format::PackageHeader again;
  Check(format::ParsePackageHeader(bytes, again) == status::kOk);
  Check(again.Title == header.Title && again.InstallerType == header.InstallerType);
  for (std::size_t k = 0; k < format::kSlotCount; ++k) {
    Check(again.Entries[k].Name == header.Entries[k].Name);
    Check(again.Entries[k].StartOffset == header.Entries[k].StartOffset);
    Check(again.Entries[k].UnpackedSize == header.Entries[k].UnpackedSize);
  }
}

void FuzzSaverData(std::span<const std::uint8_t> input) {
  const format::Problems problems = format::ValidateSaverData(input);
  if (!problems.empty() || input.size() < format::kSettingsSize) return;
  const auto settings = format::ParseSaverSettings(input.first<format::kSettingsSize>());
  Check(settings.MediaCount() <= format::kMaxMediaCount);
  const auto size = static_cast<std::int64_t>(input.size());
  for (std::int32_t row = 1; row <= settings.RowCount(); ++row) {
    const auto offset = static_cast<std::size_t>(format::MediaEntryOffset(row));
    const auto entry =
        format::ParseMediaEntry(std::span<const std::uint8_t, format::kMediaEntrySize>(
            input.subspan(offset, format::kMediaEntrySize)));
    if (!entry.HasFile()) continue;
    Check(format::IsSafeMediaPath(entry.FileName));
    Check(entry.DataOffset >= 0 &&
          entry.DataOffset + static_cast<std::int64_t>(format::kMediaHeaderSize) <= size);
    const auto header =
        format::ParseMediaHeader(std::span<const std::uint8_t, format::kMediaHeaderSize>(
            input.subspan(static_cast<std::size_t>(entry.DataOffset), format::kMediaHeaderSize)));
    Check(header.UnpackedSize >= 0 && header.StoredSize >= 0);
    if (header.UnpackedSize > 0) {
      Check(entry.DataOffset + static_cast<std::int64_t>(format::kMediaHeaderSize) +
                header.DataLength() <=
            size);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  FuzzHeader(input);
  FuzzSaverData(input);
  const auto orientation = static_cast<int>(format::JpegOrientation(input));
  Check(orientation >= 1 && orientation <= 8);
  return 0;
}
