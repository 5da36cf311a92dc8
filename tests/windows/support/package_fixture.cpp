/*
 * Builds test package files and screen-saver data files from in-memory descriptions, and installs
 * or removes the codec library. PackageFixture::Write lays the present slots back to back, fills
 * in their offsets and sizes, gives absent slots entries that point at the following data, and
 * writes a stub, the header and the data to a file. SaverDataFile builds settings bytes, a media
 * table and media records. Entries of either kind can be stored imploded through Implode.
 * InstallFixture writes a package into its temp folder and fills a context that says where the
 * install goes.
 */
#include "support/package_fixture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "codec/codec.h"
#include "system/file_utils.h"

// Compresses in the codec's binary literal mode. A failure is reported as a test failure, but
// whatever output exists is still returned.
std::string Implode(const std::string& data) {
  std::vector<std::uint8_t> out;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  EXPECT_EQ(codec::ImplodeBuffer({bytes, data.size()}, out, codec::LiteralMode::Binary, 4096),
            codec::Result::Ok);
  return std::string(out.begin(), out.end());
}

// Every slot set here is stored uncompressed; slot 9 holds 5000 bytes and the others hold a few
// bytes each.
PackageFixture PackageFixture::Complete() {
  PackageFixture package;
  package.slots[format::slot::kCodec] = FixtureEntry{"impborl.dat", "not really a library"};
  package.slots[format::slot::kPreview] = FixtureEntry{"preview.bmp", "BM picture"};
  package.slots[format::slot::kSaver] = FixtureEntry{"Test Saver.scr", "MZ screen saver"};
  package.slots[format::slot::kSaverData] = FixtureEntry{"Test Saver.dat", SaverDataFile({})};
  package.slots[9] = FixtureEntry{"engine1.bin", std::string(5000, 'e')};
  package.slots[10] = FixtureEntry{"engine2.bin", "second engine"};
  package.slots[11] = FixtureEntry{"engine3.bin", "third engine"};
  return package;
}

format::PackageHeader PackageFixture::Write(const std::string& path) const {
  format::PackageHeader header;
  header.InstallerType = installerType;
  header.OpenCompanion = openCompanion ? 1 : 0;
  header.ShowLicense = showLicense ? 1 : 0;
  header.RequireFlash = requireFlash ? 1 : 0;
  header.Title = title;
  std::string data;
  // Present entries in slot order, back to back.
  std::vector<std::string> stored(format::kSlotCount);
  auto next = static_cast<std::int32_t>(format::kFirstDataOffset);
  for (std::size_t slot = 0; slot < format::kSlotCount; ++slot) {
    if (!slots[slot]) continue;
    const FixtureEntry& fixture = *slots[slot];
    stored[slot] = fixture.imploded ? Implode(fixture.data) : fixture.data;
    format::PackageEntry& entry = header.Entries[slot];
    entry.Name = fixture.name;
    entry.StartOffset = next;
    // EndOffset is inclusive: an entry that starts at 1000 with 10 stored bytes ends at 1009.
    entry.EndOffset = next + static_cast<std::int32_t>(stored[slot].size()) - 1;
    entry.Kind = fixture.kind.value_or(format::kUsualKind[slot]);
    entry.Compressed = fixture.imploded ? 1 : 0;
    // A packed size is recorded only for imploded entries; plain entries get 0.
    entry.PackedSize = fixture.imploded ? static_cast<std::int32_t>(stored[slot].size()) : 0;
    // The unpacked size defaults to the original data length; an override lets a test record a
    // size that does not match the data.
    entry.UnpackedSize =
        fixture.unpackedSize.value_or(static_cast<std::int32_t>(fixture.data.size()));
    next += static_cast<std::int32_t>(stored[slot].size());
    data += stored[slot];
  }
  // Absent slots point at the start of the next present one (or the end).
  std::int32_t following = next;
  // Walks backwards, so `following` always holds the start of the nearest present slot after this
  // one. Example: slots 3 and 4 absent and slot 5 at 2000 give both absent slots 2000. Absent
  // slots after the last present one get `next`, the end of the data.
  for (std::size_t slot = format::kSlotCount; slot-- > 0;) {
    if (slots[slot])
      following = header.Entries[slot].StartOffset;
    else
      header.Entries[slot] = format::AbsentEntry(slot, following);
  }

  // The file is a zero-filled stub of StubSize bytes, then the header bytes, then the data.
  std::string file(static_cast<std::size_t>(format::StubSize), '\0');
  std::array<std::uint8_t, format::kHeaderSize> headerBytes{};
  EXPECT_TRUE(format::WritePackageHeader(header, headerBytes));
  file.append(headerBytes.begin(), headerBytes.end());
  file += data;
  WriteTestFile(path, file);
  return header;
}

std::string SaverDataFile(const std::vector<FixtureMedia>& media,
                          std::optional<std::int32_t> mediaCount) {
  format::SaverSettings settings;
  for (std::size_t i = 0; i < settings.Bytes.size(); ++i)
    settings.Bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);  // recognisable settings
  // The recorded count can be overridden, so a test can make it differ from the number of rows
  // written.
  settings.SetMediaCount(mediaCount.value_or(static_cast<std::int32_t>(media.size())));

  std::string rows;
  std::string records;
  // The first record starts right after the table for the rows actually written. Each record is
  // its media header followed by the stored bytes, and recordOffset advances by both.
  std::int64_t recordOffset = format::MediaTableEnd(static_cast<std::int32_t>(media.size()));
  for (const FixtureMedia& item : media) {
    const std::string stored = item.imploded ? Implode(item.data) : item.data;
    format::MediaEntry entry;
    entry.FileName = item.fileName;
    entry.DataOffset = static_cast<std::int32_t>(recordOffset);
    std::array<std::uint8_t, format::kMediaEntrySize> row{};
    EXPECT_TRUE(format::WriteMediaEntry(entry, row));
    rows.append(row.begin(), row.end());

    format::MediaHeader header;
    header.UnpackedSize = item.unpackedSize.value_or(static_cast<std::int32_t>(item.data.size()));
    header.StoredSize = static_cast<std::int32_t>(stored.size());
    header.Compressed = item.imploded ? 1 : 0;
    std::array<std::uint8_t, format::kMediaHeaderSize> headerBytes{};
    format::WriteMediaHeader(header, headerBytes);
    records.append(headerBytes.begin(), headerBytes.end());
    records += stored;
    recordOffset += static_cast<std::int64_t>(headerBytes.size() + stored.size());
  }
  return std::string(settings.Bytes.begin(), settings.Bytes.end()) + rows + records;
}

namespace {
std::string SystemCodecPath() {
  return WindowsFolder() + "impborl.dll";
}
}  // namespace

void InstallCodecLibrary() {
  // The build's DLL, reached through Wine's view of the Linux file system.
  const std::string built = BuildTreeFile(IMPBORL_DLL_PATH);
  // FALSE lets the copy replace an existing file.
  ASSERT_TRUE(CopyFileA(built.c_str(), SystemCodecPath().c_str(), FALSE)) << built;
}

void RemoveCodecLibrary() {
  const std::string path = SystemCodecPath();
  // The attributes are cleared first so that a read-only copy can still be deleted; the assertion
  // checks that the file is gone.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(path.c_str());
  ASSERT_FALSE(FileExists(path));
}

InstallFixture::InstallFixture(const PackageFixture& package) {
  context.windowsFolder = temp / "win\\";
  context.title = package.title;
  context.installFolder = context.windowsFolder + package.title + " dir\\";
  CreateFolderPath(context.installFolder);
  packagePath = temp / "temp.dat";
  context.packageHeader = package.Write(packagePath);
  context.installerType = package.installerType;
  // Built from entry 8's name in the header just written, so Write must run before this line.
  context.saverDataPath = context.installFolder + context.packageHeader.Entries[8].Name;
}
