// Reading installer files and saver data files for listing, verifying and
// extracting: the tables are parsed and validated with the format library,
// and nothing that failed validation is read any further.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format/package.h"
#include "format/saver_data.h"
#include "format/validation.h"
#include "scrpack/io.h"

namespace scrpack {

struct PackageView {
  std::uint64_t fileSize = 0;
  format::PackageHeader header;
  format::Problems problems;  // the installer's own check; empty for a sound header
  // The same checks over slots that the installer never writes with these
  // options (0 and 7 always): worth a warning, no reason to refuse.
  format::Problems warnings;
  std::array<bool, format::kSlotCount>
      sound{};  // present and passed validation: its bytes may be read
};

// Throws FileError when the file is too short to hold a header.
PackageView ReadPackage(RandomInput& in);

struct MediaRow {
  std::int32_t row = 0;  // 1-based, as the installer counts
  format::MediaEntry entry;
  std::optional<format::MediaHeader> header;  // read when the row has a file and a sound DataOffset
  bool sound = false;                         // passed every check, so its bytes may be read
};

struct SaverDataView {
  std::uint64_t fileSize = 0;
  format::SaverSettings settings;
  std::vector<MediaRow> rows;  // every row of the table, with a file or not
  format::Problems problems;
};

// Never throws for a damaged table (problems say what is wrong), only for I/O.
SaverDataView ReadSaverData(RandomInput& in);

// One entry's unpacked bytes as an input of their own: a window of the
// package when stored, an exploded copy in scratch space when imploded.
struct EntryInput {
  std::unique_ptr<std::iostream> scratch;
  std::unique_ptr<RandomInput> input;  // nothing when it did not explode
  std::optional<ExplodeFault> fault;   // why not
};

// The entry must have passed validation.
EntryInput OpenEntry(RandomInput& package, std::size_t slotNumber,
                     const format::PackageEntry& entry, const ScratchFn& scratch,
                     const ProgressFn& progress = {});

// "slot 8 "name"" / "media row 2 "path"", quoted as the format library's
// messages quote them.
std::string SlotLabel(std::size_t slotNumber, const format::PackageEntry& entry);
std::string RowLabel(const MediaRow& row);

}  // namespace scrpack
