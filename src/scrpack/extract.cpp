#include "scrpack/extract.h"

#include "format/validation.h"
#include "scrpack/ansi.h"
#include "scrpack/errors.h"

namespace scrpack {

namespace {

std::string Joined(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& part : parts) {
    if (!path.empty()) path += '/';
    path += part;
  }
  return path;
}

std::string ProblemList(const std::string& name, const format::Problems& problems,
                        const std::string& outcome = "refused, nothing written") {
  std::string text = name + ": " + outcome + ":";
  for (const format::Problem& problem : problems) text += "\n  " + problem.message;
  return text;
}

// Copies or explodes `length` bytes at `offset` of `in` into a new file.
void WriteOne(RandomInput& in, std::uint64_t offset, std::uint64_t length, bool imploded,
              std::uint64_t unpacked, OutputTree& out, const std::vector<std::string>& parts,
              const std::string& label, const ProgressFn& progress) {
  const std::unique_ptr<OutputFile> file = out.Create(parts);
  const WriteFn write = [&](std::span<const std::uint8_t> bytes) { file->Write(bytes); };
  if (imploded) {
    const auto outcome = ExplodeRange(in, offset, length, unpacked, write, progress);
    if (const auto fault = CheckExploded(outcome, unpacked)) {
      throw FileError(in.Name() + ": " + label + ": " + fault->text);
    }
  } else {
    CopyRange(in, offset, length, write, progress);
  }
  file->Commit();
}

}  // namespace

std::vector<std::string> ExtractPackage(RandomInput& package, OutputTree& out,
                                        const ScratchFn& scratch, const ProgressFn& progress,
                                        format::Problems* skipped) {
  const PackageView view = ReadPackage(package);
  if (!view.problems.empty()) throw FileError(ProblemList(package.Name(), view.problems));
  const format::PackageEntry& dataEntry = view.header.Entries[format::slot::kSaverData];
  if (view.sound[format::slot::kSaverData]) {
    const EntryInput data = OpenEntry(package, format::slot::kSaverData, dataEntry, scratch);
    if (data.fault) {
      throw FileError(package.Name() + ": " + SlotLabel(format::slot::kSaverData, dataEntry) +
                      ": " + data.fault->text);
    }
    const SaverDataView tables = ReadSaverData(*data.input);
    if (!tables.problems.empty()) {
      throw FileError(ProblemList(
          package.Name() + " " + SlotLabel(format::slot::kSaverData, dataEntry), tables.problems));
    }
  }

  std::vector<std::string> written;
  std::vector<std::string> dataParts;
  for (std::size_t k = 0; k < format::kSlotCount; ++k) {
    const format::PackageEntry& entry = view.header.Entries[k];
    if (!entry.Present()) continue;
    if (!view.sound[k]) {  // only a slot the installer never writes gets here
      if (skipped)
        format::ValidateEntry(k, entry, static_cast<std::int64_t>(view.fileSize), *skipped);
      continue;
    }
    const auto destination = format::DestinationOf(entry);  // validation guarantees one
    const std::vector<std::string> parts = {
        destination->folder == format::DestinationFolder::Windows ? kWindowsFolderName
                                                                  : kInstallFolderName,
        AnsiToUtf8(destination->fileName)};
    WriteOne(package, static_cast<std::uint64_t>(entry.StartOffset),
             static_cast<std::uint64_t>(entry.StoredLength()), entry.Imploded(),
             static_cast<std::uint64_t>(entry.UnpackedSize), out, parts, SlotLabel(k, entry),
             progress);
    written.push_back(Joined(parts));
    if (k == format::slot::kSaverData) dataParts = parts;
  }
  if (dataParts.empty()) return written;

  // The media files, as the installer expands them from the saver data file
  // it has just written.
  const std::unique_ptr<RandomInput> data = out.Open(dataParts);
  const SaverDataView view8 = ReadSaverData(*data);
  if (!view8.problems.empty()) {
    // The copy just written differs from what was checked (another entry
    // landed on it): say what is there, not that nothing was written.
    throw FileError(ProblemList(data->Name(), view8.problems,
                                "stopped after writing the entries, no media file written"));
  }
  for (const MediaRow& row : view8.rows) {
    // Rows without a file and empty media files write nothing, as in the installer.
    if (!row.entry.HasFile() || row.header->UnpackedSize == 0) continue;
    std::vector<std::string> parts = {kInstallFolderName};
    for (const std::string& part : format::MediaPathParts(row.entry.FileName))
      parts.push_back(AnsiToUtf8(part));
    const format::MediaHeader& header = *row.header;
    WriteOne(*data, static_cast<std::uint64_t>(row.entry.DataOffset) + format::kMediaHeaderSize,
             static_cast<std::uint64_t>(header.DataLength()), header.Imploded(),
             static_cast<std::uint64_t>(header.UnpackedSize), out, parts, RowLabel(row), progress);
    written.push_back(Joined(parts));
  }

  const std::vector<std::string> settingsParts = {kInstallFolderName, std::string(format::kSettingsFileName)};
  const std::unique_ptr<OutputFile> settings = out.Create(settingsParts);
  settings->Write(view8.settings.Bytes);
  settings->Commit();
  written.push_back(Joined(settingsParts));
  return written;
}

}  // namespace scrpack
