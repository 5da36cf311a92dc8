#include "format/validation.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "base/text.h"

namespace format {

namespace {

std::string SlotLabel(std::size_t slotNumber, const PackageEntry& entry) {
  return "slot " + std::to_string(slotNumber) + " " + Quoted(entry.Name);
}

std::string RowLabel(std::int32_t row, const MediaEntry& entry) {
  return "media row " + std::to_string(row) + " " + Quoted(entry.FileName);
}

void Add(Problems& problems, StatusCode code, std::string message) {
  problems.push_back(Problem{code, std::move(message)});
}

template <std::size_t N>
std::span<const std::uint8_t, N> FixedAt(std::span<const std::uint8_t> file, std::int64_t offset) {
  return std::span<const std::uint8_t, N>(file.subspan(static_cast<std::size_t>(offset), N));
}

}  // namespace

namespace {

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows opens a device for these names in any folder, whatever follows
// the first dot and in any letter case: "nul.txt" is the null device and
// "COM1.jpg" a serial port. The digits include the superscripts 1, 2 and 3
// of code page 1252, which Windows reads as digits here too.
bool IsDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string upper(stem);
  for (char& c : upper) c = AsciiUpper(c);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  if (upper.size() != 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0))
    return false;
  const auto digit = static_cast<unsigned char>(upper[3]);
  return (digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  if (name.empty()) return false;
  // Folder separators and a drive or stream colon leave the folder; the
  // wildcards and the others are refused by Windows, or matched by searches.
  if (name.find_first_of("\\/:<>\"|?*") != std::string_view::npos) return false;
  // Control characters (a zero byte above all) are no part of a Windows name
  // and would cut the name short where it is handed to the system.
  if (std::any_of(name.begin(), name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return false;
  }
  // Windows drops trailing dots and spaces, so "a." is written as "a" and
  // ". ." names the folder itself.
  if (name.back() == '.' || name.back() == ' ') return false;
  return !IsDeviceName(name);
}

bool IsSafeTitle(std::string_view title) {
  // The title names the install folder and the uninstall entry's key; an
  // empty one (or one that is only dots and spaces, which Windows trims
  // away) would name the whole Uninstall key.
  if (title.find_first_not_of(". ") == std::string_view::npos) return false;
  return IsPlainFileName(std::string(title) + " dir");
}

std::vector<std::string> MediaPathParts(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto end = path.find('\\', start);
    parts.emplace_back(
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool IsSafeMediaPath(std::string_view path) {
  const auto parts = MediaPathParts(path);
  return std::all_of(parts.begin(), parts.end(),
                     [](const std::string& part) { return IsPlainFileName(part); });
}

std::string Quoted(std::string_view name) {
  std::string text = "\"";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    } else {
      text += c;
    }
  }
  return text + "\"";
}

void ValidateEntry(std::size_t slotNumber, const PackageEntry& entry, std::int64_t fileSize,
                   Problems& problems) {
  if (!entry.Present()) return;
  const std::string label = SlotLabel(slotNumber, entry);
  if (!IsPlainFileName(entry.Name)) {
    Add(problems, status::kEntryUnsafeName, label + ": the name is not a plain file name");
  }
  if (entry.Kind < kMinKind || entry.Kind > kMaxKind) {
    Add(problems, status::kEntryBadKind,
        label + ": Kind " + std::to_string(entry.Kind) + " is outside 1..6");
  }
  // PackedSize is informative only: the installer never reads it.
  if (entry.UnpackedSize < 0) {
    Add(problems, status::kEntryNegativeSize,
        label + ": negative UnpackedSize " + std::to_string(entry.UnpackedSize));
  }
  const std::int64_t length = entry.StoredLength();
  if (length < 0) {
    Add(problems, status::kEntryEndBeforeStart,
        label + ": EndOffset " + std::to_string(entry.EndOffset) + " is below StartOffset " +
            std::to_string(entry.StartOffset) + " - 1");
  } else if (entry.StartOffset < 0 || entry.StartOffset + length > fileSize) {
    Add(problems, status::kEntryOutsideFile,
        label + ": bytes " + std::to_string(entry.StartOffset) + ".." +
            std::to_string(entry.EndOffset) + " lie outside the installer file (" +
            std::to_string(fileSize) + " bytes)");
  }
}

namespace {

// The folder the installer takes a slot from once written; none for the
// slots it only writes (the engine files) or never writes.
std::optional<DestinationFolder> FolderTakenFrom(std::size_t slotNumber) {
  switch (slotNumber) {
    case slot::kCodec:
    case slot::kFlashInstaller:
    case slot::kSaver:
      return DestinationFolder::Windows;
    case slot::kPreview:
    case slot::kLicense:
    case slot::kCompanion:
    case slot::kSaverData:
      return DestinationFolder::Install;
    default:
      return std::nullopt;
  }
}

std::string FolderName(DestinationFolder folder) {
  return folder == DestinationFolder::Windows ? "the Windows folder" : "the install folder";
}

}  // namespace

void ValidateSlotDestinations(const PackageHeader& header, Problems& problems) {
  for (std::size_t k = 0; k < kSlotCount; ++k) {
    const PackageEntry& entry = header.Entries[k];
    const auto takenFrom = FolderTakenFrom(k);
    const auto destination = DestinationOf(entry);
    if (!entry.Present() || !SlotRequired(header, k) || !takenFrom || !destination) continue;
    const std::string label = SlotLabel(k, entry);
    if (destination->folder != *takenFrom) {
      Add(problems, status::kEntryWrongFolder,
          label + ": Kind " + std::to_string(entry.Kind) + " writes it to " +
              FolderName(destination->folder) + ", but the installer takes it from " +
              FolderName(*takenFrom));
    } else if (k == slot::kSaver && !EndsWithIgnoreCase(destination->fileName, ".scr")) {
      Add(problems, status::kSaverNotScreenSaver,
          label + ": the screen saver is written as " + Quoted(destination->fileName) +
              ", not as a \".scr\" file");
    }
  }
}

Problems ValidatePackageHeader(const PackageHeader& header, std::int64_t fileSize) {
  Problems problems;
  if (!IsSafeTitle(header.Title)) {
    Add(problems, status::kUnsafeTitle, "Title " + Quoted(header.Title) + " cannot name a folder");
  }
  for (std::size_t k = 0; k < kSlotCount; ++k) {
    if (SlotRequired(header, k)) ValidateEntry(k, header.Entries[k], fileSize, problems);
  }
  ValidateSlotDestinations(header, problems);
  return problems;
}

Problems ValidateIgnoredEntries(const PackageHeader& header, std::int64_t fileSize) {
  Problems problems;
  for (std::size_t k = 0; k < kSlotCount; ++k) {
    if (!SlotRequired(header, k)) ValidateEntry(k, header.Entries[k], fileSize, problems);
  }
  return problems;
}

void ValidateSaverSettings(const SaverSettings& settings, std::int64_t dataFileSize,
                           Problems& problems) {
  if (dataFileSize < static_cast<std::int64_t>(kSettingsSize)) {
    Add(problems, status::kDataFileTooShort,
        "saver data file: " + std::to_string(dataFileSize) + " bytes, shorter than its " +
            std::to_string(kSettingsSize) + "-byte settings block");
    return;
  }
  const std::int32_t count = settings.MediaCount();
  if (count > kMaxMediaCount) {
    Add(problems, status::kMediaCountTooLarge,
        "saver data file: MediaCount " + std::to_string(count) + " is above " +
            std::to_string(kMaxMediaCount));
    return;
  }
  if (MediaTableEnd(count) > dataFileSize) {
    Add(problems, status::kMediaTableOutsideFile,
        "saver data file: the table of " + std::to_string(count) + " media rows ends at " +
            std::to_string(MediaTableEnd(count)) + ", past the end of the file (" +
            std::to_string(dataFileSize) + " bytes)");
  }
}

void ValidateMediaEntry(std::int32_t row, const MediaEntry& entry, std::int64_t dataFileSize,
                        Problems& problems) {
  if (!entry.HasFile()) return;
  const std::string label = RowLabel(row, entry);
  if (!IsSafeMediaPath(entry.FileName)) {
    Add(problems, status::kMediaUnsafeName,
        label + ": the name is not a relative path of plain file names");
  }
  if (entry.DataOffset < 0 ||
      entry.DataOffset + static_cast<std::int64_t>(kMediaHeaderSize) > dataFileSize) {
    Add(problems, status::kMediaHeaderOutsideFile,
        label + ": DataOffset " + std::to_string(entry.DataOffset) + " leaves no room for its " +
            std::to_string(kMediaHeaderSize) + "-byte header inside the data file (" +
            std::to_string(dataFileSize) + " bytes)");
  }
}

void ValidateMediaRecord(std::int32_t row, const MediaEntry& entry, const MediaHeader& header,
                         std::int64_t dataFileSize, Problems& problems) {
  if (!entry.HasFile()) return;
  const std::string label = RowLabel(row, entry);
  if (header.UnpackedSize < 0 || header.StoredSize < 0) {
    Add(problems, status::kMediaNegativeSize,
        label + ": negative size (UnpackedSize " + std::to_string(header.UnpackedSize) +
            ", StoredSize " + std::to_string(header.StoredSize) + ")");
    return;
  }
  // A record with UnpackedSize 0 writes nothing, so its data are never read.
  if (header.UnpackedSize == 0) return;
  const std::int64_t dataStart = static_cast<std::int64_t>(entry.DataOffset) + kMediaHeaderSize;
  if (dataStart + header.DataLength() > dataFileSize) {
    Add(problems, status::kMediaDataOutsideFile,
        label + ": " + std::to_string(header.DataLength()) + " bytes from offset " +
            std::to_string(dataStart) + " run past the end of the data file (" +
            std::to_string(dataFileSize) + " bytes)");
  }
}

Problems ValidateSaverData(std::span<const std::uint8_t> file) {
  Problems problems;
  const auto size = static_cast<std::int64_t>(file.size());
  if (file.size() < kSettingsSize) {
    ValidateSaverSettings(SaverSettings{}, size, problems);
    return problems;
  }
  const SaverSettings settings = ParseSaverSettings(file.first<kSettingsSize>());
  ValidateSaverSettings(settings, size, problems);
  if (!problems.empty()) return problems;
  for (std::int32_t row = 1; row <= settings.RowCount(); ++row) {
    const MediaEntry entry = ParseMediaEntry(FixedAt<kMediaEntrySize>(file, MediaEntryOffset(row)));
    const std::size_t before = problems.size();
    ValidateMediaEntry(row, entry, size, problems);
    if (problems.size() != before || !entry.HasFile()) continue;
    const MediaHeader header = ParseMediaHeader(FixedAt<kMediaHeaderSize>(file, entry.DataOffset));
    ValidateMediaRecord(row, entry, header, size, problems);
  }
  return problems;
}

namespace {

// Windows compares names ignoring case; this folds the letters of code page
// 1252 (ASCII, the Latin-1 letters and the few at 0x8A..0x9F) to one case.
char FoldCase(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7))
    return static_cast<char>(byte + 0x20);
  if (byte == 0x8A || byte == 0x8C || byte == 0x8E) return static_cast<char>(byte + 0x10);
  if (byte == 0x9F) return static_cast<char>(0xFF);
  return c;
}

}  // namespace

Problems CheckInstalledNames(const PackageHeader& header,
                             std::span<const std::string> mediaPaths) {
  Problems problems;
  const auto& flash = header.Entries[slot::kFlashInstaller];
  if (SlotRequired(header, slot::kFlashInstaller) && flash.Present() &&
      flash.Name != kFlashInstallerName) {
    Add(problems, status::kFlashInstallerMisnamed,
        SlotLabel(slot::kFlashInstaller, flash) +
            ": the Flash installer must be named \"flashax.exe\" (case included), or it is "
            "written under another name and never found");
  }

  // Every file the install run writes, by the folder-relative path it gets
  // there ("w\" Windows folder, "i\" install folder), folded to one case.
  std::map<std::string, std::string> files;    // folded path -> what writes it
  std::map<std::string, std::string> folders;  // folded folder path -> what needs it
  auto folded = [](std::string path) {
    for (char& c : path) c = FoldCase(c);
    return path;
  };
  auto addFile = [&](const std::string& folder, const std::string& path, const std::string& what) {
    const std::string key = folder + folded(path);
    const auto [known, added] = files.emplace(key, what);
    if (!added) {
      Add(problems, status::kNamesCollide,
          what + " and " + known->second + " are written to the same file (" +
              (folder == "w\\" ? "Windows" : "install") +
              " folder; Windows compares names ignoring case)");
    }
    for (std::size_t cut = key.find('\\', 2); cut != std::string::npos;
         cut = key.find('\\', cut + 1))
      folders.emplace(key.substr(0, cut), what);
  };

  for (std::size_t k = 0; k < kSlotCount; ++k) {
    const PackageEntry& entry = header.Entries[k];
    if (!entry.Present() || !SlotRequired(header, k)) continue;
    PackageEntry installed = entry;
    if (k == slot::kPreview) installed.Name = PreviewName(header.InstallerType, entry.Name);
    const auto destination = DestinationOf(installed);
    if (!destination) continue;  // refused by ValidateEntry
    addFile(destination->folder == DestinationFolder::Windows ? "w\\" : "i\\",
            destination->fileName, SlotLabel(k, installed));
  }
  for (std::size_t n = 0; n < mediaPaths.size(); ++n) {
    if (mediaPaths[n].empty()) continue;  // a row without a file
    addFile("i\\", mediaPaths[n], "media row " + std::to_string(n + 1) + " " + Quoted(mediaPaths[n]));
  }
  addFile("i\\", std::string(kSettingsFileName), Quoted(kSettingsFileName) + " (the settings)");

  for (const auto& [folder, what] : folders) {
    const auto file = files.find(folder);
    if (file != files.end()) {
      Add(problems, status::kNamesCollide,
          what + " needs a folder where " + file->second + " writes a file");
    }
  }
  return problems;
}

std::optional<Problem> CheckSaverNamedForTitle(const PackageHeader& header) {
  const PackageEntry& saver = header.Entries[slot::kSaver];
  if (!saver.Present()) return std::nullopt;
  const std::string expected = header.Title + ".scr";
  const bool same = saver.Name.size() == expected.size() &&
                    std::equal(saver.Name.begin(), saver.Name.end(), expected.begin(),
                               [](char a, char b) { return AsciiUpper(a) == AsciiUpper(b); });
  if (same) return std::nullopt;
  return Problem{status::kSaverNotNamedForTitle,
                 "slot 6 " + Quoted(saver.Name) + ": the screen saver is not named after the title " +
                     Quoted(expected) + ", which the uninstall entry starts with \"/u\"; removing it "
                     "from the list of installed programs would not find it"};
}

}  // namespace format
