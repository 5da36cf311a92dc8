#include "scrpack/listing.h"

#include <cstdio>

#include "scrpack/ansi.h"
#include "scrpack/builder.h"
#include "scrpack/extract.h"

namespace scrpack {

namespace {

std::string Padded(std::string text, std::size_t width, bool right = false) {
  // Widths count characters, and the names are UTF-8.
  std::size_t shown = 0;
  for (const char c : text) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (shown >= width) return text;
  return right ? std::string(width - shown, ' ') + text : text + std::string(width - shown, ' ');
}

std::string Number(std::int64_t value, std::size_t width) {
  return Padded(std::to_string(value), width, true);
}

const char* YesNo(std::uint8_t value) { return value ? "yes" : "no"; }

// `text` converts the names: AnsiToUtf8 for JSON, AnsiToDisplay for a terminal.
std::optional<std::string> DestinationText(const format::PackageEntry& entry,
                                           std::string (*text)(std::string_view)) {
  const auto destination = format::DestinationOf(entry);
  if (!destination) return std::nullopt;
  return std::string(destination->folder == format::DestinationFolder::Windows
                         ? kWindowsFolderName
                         : kInstallFolderName) +
         "/" + text(destination->fileName);
}

format::Problems AllProblems(const PackageListing& listing) {
  format::Problems problems = listing.package.problems;
  const std::string label =
      SlotLabel(format::slot::kSaverData, listing.package.header.Entries[format::slot::kSaverData]);
  if (listing.data) {
    for (const format::Problem& problem : listing.data->problems) {
      problems.push_back({problem.code, label + ": " + problem.message});
    }
  }
  if (!listing.dataError.empty())
    problems.push_back({status::kBadImplodedData, label + ": " + listing.dataError});
  return problems;
}

void PrintMediaRows(std::ostream& out, const SaverDataView& data) {
  out << "  row  " << Padded("path", 32) << " type    offset    stored  unpacked  data\n";
  for (const MediaRow& row : data.rows) {
    out << "  " << Number(row.row, 3) << "  " << Padded(AnsiToDisplay(row.entry.FileName), 32) << " "
        << Number(row.entry.MediaType, 4) << " " << Number(row.entry.DataOffset, 9);
    if (!row.entry.HasFile()) {
      out << "  (no file)\n";
    } else if (!row.header) {
      out << "  (not read)\n";
    } else {
      out << " " << Number(row.header->StoredSize, 9) << " " << Number(row.header->UnpackedSize, 9)
          << "  " << (row.header->Imploded() ? "imploded" : "stored") << "\n";
    }
  }
}

void PrintProblems(std::ostream& out, const format::Problems& problems,
                   const char* heading = "problems") {
  if (problems.empty()) return;
  out << "\n" << heading << ":\n";
  for (const format::Problem& problem : problems) out << "  " << problem.message << "\n";
}

nlohmann::ordered_json ProblemsJson(const format::Problems& problems) {
  auto list = nlohmann::ordered_json::array();
  for (const format::Problem& problem : problems) {
    list.push_back({{"code", problem.code}, {"message", problem.message}});
  }
  return list;
}

nlohmann::ordered_json MediaJson(const SaverDataView& data) {
  nlohmann::ordered_json json;
  json["size"] = data.fileSize;
  json["media_count"] = data.settings.MediaCount();
  auto rows = nlohmann::ordered_json::array();
  for (const MediaRow& row : data.rows) {
    nlohmann::ordered_json item;
    item["row"] = row.row;
    item["path"] = AnsiToUtf8(row.entry.FileName);
    item["type"] = row.entry.MediaType;
    item["data_offset"] = row.entry.DataOffset;
    if (row.header) {
      item["compressed"] = row.header->Imploded();
      item["stored_size"] = row.header->StoredSize;
      item["unpacked_size"] = row.header->UnpackedSize;
    }
    rows.push_back(std::move(item));
  }
  json["rows"] = std::move(rows);
  return json;
}

}  // namespace

std::string InstallerTypeText(std::uint8_t type) {
  switch (type) {
    case format::installer_type::kBitmapPreview:
      return "bitmap preview";
    case format::installer_type::kFlashPreview:
      return "Flash movie preview";
    case format::installer_type::kPicturePreview:
      return "picture preview";
    case format::installer_type::kSilent:
      return "silent";
    case format::installer_type::kJpegPreview:
      return "JPEG preview";
    default:
      return "no preview";
  }
}

void PrintPackage(std::ostream& out, const PackageListing& listing) {
  const format::PackageHeader& header = listing.package.header;
  out << listing.fileName << ": installer, " << listing.package.fileSize << " bytes\n"
      << "  type     " << static_cast<int>(header.InstallerType) << " ("
      << InstallerTypeText(header.InstallerType) << ")\n"
      << "  title    \"" << AnsiToDisplay(header.Title) << "\"\n"
      << "  options  show_license " << YesNo(header.ShowLicense) << ", open_companion "
      << YesNo(header.OpenCompanion) << ", require_flash " << YesNo(header.RequireFlash)
      << ", offer_display_panel " << YesNo(header.OfferDisplayPanel) << "\n\n";

  out << "  slot  " << Padded("role", 10) << Padded("name", 20) << " kind  "
      << Padded("destination", 28) << "     start       end    stored  unpacked  data\n";
  for (std::size_t k = 0; k < format::kSlotCount; ++k) {
    const format::PackageEntry& entry = header.Entries[k];
    out << "  " << Number(static_cast<std::int64_t>(k), 4) << "  "
        << Padded(std::string(kSlotRoles[k]), 10);
    if (!entry.Present()) {
      out << Padded("-", 20) << " " << Number(entry.Kind, 4) << "  (absent)\n";
      continue;
    }
    out << Padded(AnsiToDisplay(entry.Name), 20) << " " << Number(entry.Kind, 4) << "  "
        << Padded(DestinationText(entry, AnsiToDisplay).value_or("(none)"), 28) << " "
        << Number(entry.StartOffset, 9) << " " << Number(entry.EndOffset, 9) << " "
        << Number(entry.StoredLength(), 9) << " " << Number(entry.UnpackedSize, 9) << "  "
        << (entry.Imploded() ? "imploded" : "stored") << "\n";
  }

  if (listing.data) {
    out << "\nsaver data (slot 8): " << listing.data->fileSize << " bytes, MediaCount "
        << listing.data->settings.MediaCount() << "\n";
    PrintMediaRows(out, *listing.data);
  }
  PrintProblems(out, AllProblems(listing));
  PrintProblems(out, listing.package.warnings, "warnings (slots the installer does not write)");
}

nlohmann::ordered_json PackageJson(const PackageListing& listing) {
  const format::PackageHeader& header = listing.package.header;
  nlohmann::ordered_json json;
  json["file"] = listing.fileName;
  json["size"] = listing.package.fileSize;
  json["installer_type"] = header.InstallerType;
  json["installer_type_text"] = InstallerTypeText(header.InstallerType);
  json["title"] = AnsiToUtf8(header.Title);
  json["options"] = {{"show_license", header.ShowLicense != 0},
                     {"open_companion", header.OpenCompanion != 0},
                     {"require_flash", header.RequireFlash != 0},
                     {"offer_display_panel", header.OfferDisplayPanel != 0}};
  auto slots = nlohmann::ordered_json::array();
  for (std::size_t k = 0; k < format::kSlotCount; ++k) {
    const format::PackageEntry& entry = header.Entries[k];
    nlohmann::ordered_json item;
    item["slot"] = k;
    item["role"] = kSlotRoles[k];
    item["present"] = entry.Present();
    item["name"] = AnsiToUtf8(entry.Name);
    item["kind"] = entry.Kind;
    const auto destination = entry.Present() ? DestinationText(entry, AnsiToUtf8) : std::nullopt;
    item["destination"] =
        destination ? nlohmann::ordered_json(*destination) : nlohmann::ordered_json();
    item["start_offset"] = entry.StartOffset;
    item["end_offset"] = entry.EndOffset;
    item["stored_size"] = entry.Present() ? entry.StoredLength() : 0;
    item["packed_size"] = entry.PackedSize;
    item["unpacked_size"] = entry.UnpackedSize;
    item["compressed"] = entry.Imploded();
    slots.push_back(std::move(item));
  }
  json["slots"] = std::move(slots);
  json["saver_data"] = listing.data ? MediaJson(*listing.data) : nlohmann::ordered_json();
  json["problems"] = ProblemsJson(AllProblems(listing));
  json["warnings"] = ProblemsJson(listing.package.warnings);
  return json;
}

void PrintSaverData(std::ostream& out, const std::string& fileName, const SaverDataView& data) {
  out << fileName << ": saver data file, " << data.fileSize << " bytes, MediaCount "
      << data.settings.MediaCount() << "\n";
  PrintMediaRows(out, data);
  PrintProblems(out, data.problems);
}

nlohmann::ordered_json SaverDataJson(const std::string& fileName, const SaverDataView& data) {
  nlohmann::ordered_json json;
  json["file"] = fileName;
  json.update(MediaJson(data));
  json["problems"] = ProblemsJson(data.problems);
  return json;
}

}  // namespace scrpack
