// Installer and saver data files made in memory with the shared format code, and
// an installer context whose Windows and install folders live in a test folder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/installer_context.h"
#include "format/package.h"
#include "format/saver_data.h"
#include "support/recording_user.h"
#include "support/temp_folder.h"

std::string Implode(const std::string& data);

struct FixtureEntry {
  FixtureEntry(std::string name, std::string data, bool imploded = false,
               std::optional<std::int32_t> kind = std::nullopt,
               std::optional<std::int32_t> unpackedSize = std::nullopt)
      : name(std::move(name)), data(std::move(data)), imploded(imploded), kind(kind),
        unpackedSize(unpackedSize) {}

  std::string name;
  std::string data;
  bool imploded;
  std::optional<std::int32_t> kind;          // default: the slot's usual kind
  std::optional<std::int32_t> unpackedSize;  // default: the real size
};

// An installer file: a zero stub, the header, the present entries back to back.
struct PackageFixture {
  std::uint8_t installerType = 3;
  bool openCompanion = false;
  bool showLicense = false;
  bool requireFlash = false;
  std::string title = "Test Saver";
  std::array<std::optional<FixtureEntry>, format::kSlotCount> slots;

  // A package with every slot the install run needs (6, 8 to 11).
  static PackageFixture Complete();
  // Writes the installer file; returns the header it holds.
  format::PackageHeader Write(const std::string& path) const;
};

struct FixtureMedia {
  FixtureMedia(std::string fileName, std::string data, bool imploded = false,
               std::optional<std::int32_t> unpackedSize = std::nullopt)
      : fileName(std::move(fileName)), data(std::move(data)), imploded(imploded),
        unpackedSize(unpackedSize) {}

  std::string fileName;  // empty: a row without a file
  std::string data;
  bool imploded;
  std::optional<std::int32_t> unpackedSize;
};

// A saver data file: settings (MediaCount set from the rows unless given),
// the rows, the records back to back.
std::string SaverDataFile(const std::vector<FixtureMedia>& media,
                          std::optional<std::int32_t> mediaCount = std::nullopt);

// "impborl.dll" of this build in the system's Windows folder, or none.
void InstallCodecLibrary();
void RemoveCodecLibrary();

// A context on a fresh test folder: windowsFolder = <temp>\win\,
// installFolder = <temp>\win\<title> dir\ (created), the package read.
struct InstallFixture {
  TempFolder temp;
  RecordingUser user;
  InstallerContext context{user};
  std::string packagePath;

  explicit InstallFixture(const PackageFixture& package);
};
