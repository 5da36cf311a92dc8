#include "scrpack/reader.h"

#include <array>
#include <iostream>

#include "scrpack/errors.h"

namespace scrpack {

namespace {

template <std::size_t N>
std::array<std::uint8_t, N> ReadFixed(RandomInput& in, std::uint64_t offset) {
  std::array<std::uint8_t, N> bytes;
  in.ReadAt(offset, bytes);
  return bytes;
}

}  // namespace

std::string SlotLabel(std::size_t slotNumber, const format::PackageEntry& entry) {
  return "slot " + std::to_string(slotNumber) + " " + format::Quoted(entry.Name);
}

std::string RowLabel(const MediaRow& row) {
  return "media row " + std::to_string(row.row) + " " + format::Quoted(row.entry.FileName);
}

PackageView ReadPackage(RandomInput& in) {
  PackageView view;
  view.fileSize = in.Size();
  if (view.fileSize < static_cast<std::uint64_t>(format::kFirstDataOffset)) {
    throw FileError(in.Name() + ": " + std::to_string(view.fileSize) +
                    " bytes, too short for an installer (its package header ends at byte " +
                    std::to_string(format::kFirstDataOffset) + ")");
  }
  const auto bytes =
      ReadFixed<format::kHeaderSize>(in, static_cast<std::uint64_t>(format::StubSize));
  format::ParsePackageHeader(bytes, view.header);  // cannot be short: the size was checked
  view.problems =
      format::ValidatePackageHeader(view.header, static_cast<std::int64_t>(view.fileSize));
  view.warnings =
      format::ValidateIgnoredEntries(view.header, static_cast<std::int64_t>(view.fileSize));
  for (std::size_t k = 0; k < format::kSlotCount; ++k) {
    format::Problems own;
    format::ValidateEntry(k, view.header.Entries[k], static_cast<std::int64_t>(view.fileSize), own);
    view.sound[k] = view.header.Entries[k].Present() && own.empty();
  }
  return view;
}

SaverDataView ReadSaverData(RandomInput& in) {
  SaverDataView view;
  view.fileSize = in.Size();
  const auto size = static_cast<std::int64_t>(view.fileSize);
  if (view.fileSize < format::kSettingsSize) {
    format::ValidateSaverSettings(view.settings, size, view.problems);
    return view;
  }
  view.settings = format::ParseSaverSettings(ReadFixed<format::kSettingsSize>(in, 0));
  format::ValidateSaverSettings(view.settings, size, view.problems);
  if (!view.problems.empty()) return view;  // no row is read from a table that does not fit
  for (std::int32_t row = 1; row <= view.settings.RowCount(); ++row) {
    MediaRow media;
    media.row = row;
    media.entry = format::ParseMediaEntry(ReadFixed<format::kMediaEntrySize>(
        in, static_cast<std::uint64_t>(format::MediaEntryOffset(row))));
    const std::size_t before = view.problems.size();
    format::ValidateMediaEntry(row, media.entry, size, view.problems);
    if (media.entry.HasFile() && view.problems.size() == before) {
      media.header = format::ParseMediaHeader(ReadFixed<format::kMediaHeaderSize>(
          in, static_cast<std::uint64_t>(media.entry.DataOffset)));
      format::ValidateMediaRecord(row, media.entry, *media.header, size, view.problems);
      media.sound = view.problems.size() == before;
    }
    view.rows.push_back(std::move(media));
  }
  return view;
}

EntryInput OpenEntry(RandomInput& package, std::size_t slotNumber,
                     const format::PackageEntry& entry, const ScratchFn& scratch,
                     const ProgressFn& progress) {
  EntryInput opened;
  const std::string label = package.Name() + " " + SlotLabel(slotNumber, entry);
  const auto start = static_cast<std::uint64_t>(entry.StartOffset);
  const auto length = static_cast<std::uint64_t>(entry.StoredLength());
  if (!entry.Imploded()) {
    opened.input = std::make_unique<WindowInput>(package, start, length, label);
    return opened;
  }
  opened.scratch = scratch();
  std::iostream& copy = *opened.scratch;
  const auto outcome = ExplodeRange(
      package, start, length, static_cast<std::uint64_t>(entry.UnpackedSize),
      [&](std::span<const std::uint8_t> bytes) {
        WriteTo(copy, bytes, label + " (temporary copy)");
      },
      progress);
  opened.fault = CheckExploded(outcome, static_cast<std::uint64_t>(entry.UnpackedSize));
  if (opened.fault) return opened;
  copy.flush();
  opened.input = std::make_unique<StreamInput>(copy, label);
  return opened;
}

}  // namespace scrpack
