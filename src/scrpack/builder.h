// Writing installer files and saver data files. Inputs come as RandomInputs
// and the result goes to a seekable std::ostream; the tables are written last,
// once every offset is known. Each file is copied or imploded in chunks; with
// several workers, the files to implode are imploded ahead on as many threads
// (implode_ahead.h), and the output is the same to the byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "format/package.h"
#include "format/saver_data.h"
#include "scrpack/implode_ahead.h"
#include "scrpack/io.h"
#include "scrpack/manifest.h"

namespace scrpack {

// What each slot is for, as the manifest and the listings call it.
inline constexpr std::array<std::string_view, format::kSlotCount> kSlotRoles = {
    "installer", "codec", "flash", "preview", "license", "companion",
    "saver",     "extra", "data",  "engine",  "engine",  "engine"};

struct EntrySource {
  std::string name;  // ANSI stored name
  RandomInput* input = nullptr;
  Compression compression;
};

struct PackagePlan {
  format::PackageHeader header;  // options and title; BuildPackage fills the entries
  RandomInput* stub = nullptr;   // the installer program image, at most StubSize bytes
  // The processor the programs must be built for; every one of them that is
  // a PE image is checked against it.
  std::optional<Arch> arch;
  std::array<std::optional<EntrySource>, format::kSlotCount> slots;  // 1..11; slot 0 is the stub
};

struct BuiltPackage {
  format::PackageHeader header;  // as written
  std::uint64_t size = 0;  // bytes that belong to the file; anything behind them is to be cut off
};

// Throws PlanError for a plan the installer could not use (a missing
// required slot, a stub too large, names that do not fit) and FileError for
// I/O problems. `progress` is called from the workers' threads too.
BuiltPackage BuildPackage(const PackagePlan& plan, std::ostream& out, const std::string& outName,
                          const ProgressFn& progress = {}, const Workers& workers = {});

struct MediaSource {
  std::string path;  // ANSI, "\"-separated, relative to the install folder
  RandomInput* input = nullptr;
  Compression compression;
  std::uint8_t type = 0;
};

// Writes a saver data file at the current position of `out`; returns its
// size (anything behind it is to be cut off). MediaCount is set to the number
// of media files; the rest of `settings` is kept.
std::uint64_t BuildSaverData(format::SaverSettings settings, const std::vector<MediaSource>& media,
                             std::ostream& out, const std::string& outName,
                             const ProgressFn& progress = {}, const Workers& workers = {});

// Total bytes the builders read, for a progress display.
std::uint64_t InputBytes(const PackagePlan& plan);

}  // namespace scrpack
