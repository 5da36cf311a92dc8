// Package header and slot layout, the title and name rules, and destinations.
// Expected offsets are written out by hand from the layout tables, not taken
// from the library's own constants.
#include "format/package.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

namespace {

using format::PackageEntry;
using format::PackageHeader;

using HeaderBytes = std::array<std::uint8_t, 3432>;

std::int32_t I32At(const HeaderBytes& bytes, std::size_t offset) {
  return static_cast<std::int32_t>(bytes[offset] | bytes[offset + 1] << 8 |
                                   bytes[offset + 2] << 16 |
                                   static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

void PutI32(HeaderBytes& bytes, std::size_t offset, std::int32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

PackageHeader SampleHeader() {
  PackageHeader header;
  header.InstallerType = 8;
  // A different value in every option byte, so that two swapped offsets show.
  header.ShowLicense = 0x11;
  header.OpenCompanion = 0x22;
  header.RequireFlash = 0x44;
  header.OfferDisplayPanel = 0x88;
  header.Title = "Aquarium";
  for (std::size_t k = 0; k < 12; ++k) header.Entries[k] = format::AbsentEntry(k, 670568);
  header.Entries[0] = format::InstallerImageEntry();
  PackageEntry& data = header.Entries[8];
  data.Name = "saver.sdt";
  data.StartOffset = 0x12345678;
  data.EndOffset = -2;
  data.Kind = 4;
  data.Compressed = 1;
  data.PackedSize = 0x01020304;
  data.UnpackedSize = -5;
  return header;
}

TEST(PackageHeader, FieldsLandAtTheirOffsetsAndReadBack) {
  const PackageHeader header = SampleHeader();
  HeaderBytes bytes;
  bytes.fill(0xEE);
  ASSERT_TRUE(format::WritePackageHeader(header, bytes));

  EXPECT_EQ(bytes[0], 8);
  EXPECT_EQ(bytes[1], 0x11);
  EXPECT_EQ(bytes[2], 0x22);
  EXPECT_EQ(bytes[3], 0);  // reserved
  EXPECT_EQ(bytes[4], 0x44);
  EXPECT_EQ(bytes[5], 0x88);
  EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 14), "Aquarium");
  EXPECT_EQ(bytes[14], 0);
  EXPECT_EQ(bytes[69], 0);
  EXPECT_EQ(bytes[70], 0);  // alignment
  EXPECT_EQ(bytes[71], 0);

  // Slot 0 at 72: "install.exe", 0..667135, kind 6, stored, 667136 bytes.
  EXPECT_EQ(bytes[72], 11);
  EXPECT_EQ(std::string(bytes.begin() + 73, bytes.begin() + 84), "install.exe");
  EXPECT_EQ(I32At(bytes, 72 + 256), 0);
  EXPECT_EQ(I32At(bytes, 72 + 260), 667135);
  EXPECT_EQ(I32At(bytes, 72 + 264), 6);
  EXPECT_EQ(bytes[72 + 268], 0);
  EXPECT_EQ(I32At(bytes, 72 + 276), 667136);

  // Slot 8 at 72 + 8 * 280 = 2312.
  EXPECT_EQ(bytes[2312], 9);
  EXPECT_EQ(std::string(bytes.begin() + 2313, bytes.begin() + 2322), "saver.sdt");
  EXPECT_EQ(bytes.at(2322), 0);
  EXPECT_EQ(I32At(bytes, 2312 + 256), 0x12345678);
  EXPECT_EQ(I32At(bytes, 2312 + 260), -2);
  EXPECT_EQ(I32At(bytes, 2312 + 264), 4);
  EXPECT_EQ(bytes[2312 + 268], 1);
  EXPECT_EQ(bytes[2312 + 269], 0);
  EXPECT_EQ(I32At(bytes, 2312 + 272), 0x01020304);
  EXPECT_EQ(I32At(bytes, 2312 + 276), -5);

  // Slot 11, the last, ends exactly at the end of the header.
  EXPECT_EQ(bytes[72 + 11 * 280], 0);
  EXPECT_EQ(I32At(bytes, 72 + 11 * 280 + 264), 5);
  EXPECT_EQ(I32At(bytes, 3428), 0);

  PackageHeader back;
  ASSERT_EQ(format::ParsePackageHeader(bytes, back), 0);
  EXPECT_EQ(back.InstallerType, 8);
  EXPECT_EQ(back.ShowLicense, 0x11);
  EXPECT_EQ(back.OpenCompanion, 0x22);
  EXPECT_EQ(back.RequireFlash, 0x44);
  EXPECT_EQ(back.OfferDisplayPanel, 0x88);
  EXPECT_EQ(back.Title, "Aquarium");
  EXPECT_EQ(back.Entries[8].Name, "saver.sdt");
  EXPECT_EQ(back.Entries[8].StartOffset, 0x12345678);
  EXPECT_EQ(back.Entries[8].EndOffset, -2);
  EXPECT_EQ(back.Entries[8].PackedSize, 0x01020304);
  EXPECT_EQ(back.Entries[8].UnpackedSize, -5);
  EXPECT_EQ(back.Entries[0].UnpackedSize, 667136);
}

TEST(PackageHeader, ShortBufferIsHeaderTooShort) {
  const std::vector<std::uint8_t> bytes(3431, 0);
  PackageHeader header;
  EXPECT_EQ(format::ParsePackageHeader(bytes, header), -31);
}

TEST(PackageHeader, TitleEndsAtItsFirstZeroOrUsesAll64Bytes) {
  HeaderBytes bytes{};
  for (std::size_t i = 0; i < 64; ++i) bytes[6 + i] = static_cast<std::uint8_t>('A' + i % 26);
  bytes[70] = 'X';  // alignment byte right behind the title is not part of it
  PackageHeader header;
  ASSERT_EQ(format::ParsePackageHeader(bytes, header), 0);
  ASSERT_EQ(header.Title.size(), 64u);
  EXPECT_EQ(header.Title.substr(60), "IJKL");

  bytes[6 + 5] = 0;  // bytes after the first zero are not part of it either
  ASSERT_EQ(format::ParsePackageHeader(bytes, header), 0);
  EXPECT_EQ(header.Title, "ABCDE");
}

TEST(PackageHeader, OnlyTheCountedNameBytesCount) {
  HeaderBytes bytes{};
  const std::size_t slot3 = 72 + 3 * 280;
  const std::string leftovers = "preview.bmp.old-name";
  std::copy(leftovers.begin(), leftovers.end(), bytes.begin() + slot3 + 1);
  bytes[slot3] = 11;
  PackageHeader header;
  ASSERT_EQ(format::ParsePackageHeader(bytes, header), 0);
  EXPECT_EQ(header.Entries[3].Name, "preview.bmp");

  bytes[slot3] = 0;  // a zero length is an absent slot, whatever else the slot holds
  PutI32(bytes, slot3 + 256, 700000);
  PutI32(bytes, slot3 + 260, 700000);
  ASSERT_EQ(format::ParsePackageHeader(bytes, header), 0);
  EXPECT_FALSE(header.Entries[3].Present());
  EXPECT_EQ(header.Entries[3].StoredLength(), 1);
}

TEST(PackageHeader, WriterRefusesWhatDoesNotFit) {
  PackageHeader header;
  HeaderBytes bytes;
  header.Title = std::string(64, 'T');
  EXPECT_TRUE(format::WritePackageHeader(header, bytes));
  header.Title += 'T';
  EXPECT_FALSE(format::WritePackageHeader(header, bytes));
  header.Title = "ok";
  header.Entries[9].Name = std::string(256, 'n');
  EXPECT_FALSE(format::WritePackageHeader(header, bytes));
}

TEST(AbsentEntry, FilledAsTheAuthoringToolFillsIt) {
  const std::array<std::int32_t, 12> usual = {6, 3, 3, 5, 5, 5, 2, 5, 4, 5, 5, 5};
  for (std::size_t k = 0; k < 12; ++k) {
    const PackageEntry entry = format::AbsentEntry(k, 680000);
    EXPECT_FALSE(entry.Present());
    EXPECT_EQ(entry.StartOffset, 680000);
    EXPECT_EQ(entry.EndOffset, 680000);
    EXPECT_EQ(entry.Kind, usual[k]) << "slot " << k;
    EXPECT_EQ(entry.UnpackedSize, 0);
    EXPECT_EQ(entry.PackedSize, 0);
  }
}

// The slots the installer needs under each option that changes the answer.
struct RequiredCase {
  const char* label;
  std::uint8_t installerType;
  std::uint8_t showLicense;
  std::uint8_t openCompanion;
  std::uint8_t requireFlash;
  std::vector<std::size_t> required;
};

void PrintTo(const RequiredCase& c, std::ostream* out) { *out << c.label; }

class RequiredSlots : public testing::TestWithParam<RequiredCase> {};

TEST_P(RequiredSlots, FollowTheOptions) {
  PackageHeader header;
  header.InstallerType = GetParam().installerType;
  header.ShowLicense = GetParam().showLicense;
  header.OpenCompanion = GetParam().openCompanion;
  header.RequireFlash = GetParam().requireFlash;
  header.OfferDisplayPanel = 1;  // needs no slot
  std::vector<std::size_t> required;
  for (std::size_t k = 0; k < 12; ++k)
    if (format::SlotRequired(header, k)) required.push_back(k);
  EXPECT_EQ(required, GetParam().required);
}

INSTANTIATE_TEST_SUITE_P(
    Options, RequiredSlots,
    testing::Values(
        RequiredCase{"NoOption", 3, 0, 0, 0, {1, 3, 6, 8, 9, 10, 11}},
        RequiredCase{"LicenceNeedsSlot4", 3, 1, 0, 0, {1, 3, 4, 6, 8, 9, 10, 11}},
        RequiredCase{"CompanionNeedsSlot5", 3, 0, 1, 0, {1, 3, 5, 6, 8, 9, 10, 11}},
        RequiredCase{"FlashNeedsSlot2", 3, 0, 0, 1, {1, 2, 3, 6, 8, 9, 10, 11}},
        RequiredCase{"SilentNeedsNoPreview", 4, 0, 0, 0, {1, 6, 8, 9, 10, 11}},
        RequiredCase{"EveryTypeButSilentNeedsAPreview", 0, 0, 0, 0, {1, 3, 6, 8, 9, 10, 11}},
        // Option bytes count as zero / non-zero, not as 1.
        RequiredCase{
            "AnyNonZeroByteSetsAnOption", 4, 0x80, 0x02, 0xFF, {1, 2, 4, 5, 6, 8, 9, 10, 11}}),
    [](const testing::TestParamInfo<RequiredCase>& info) { return info.param.label; });

struct DestinationCase {
  std::int32_t kind;
  std::string name;
  bool windows;
  std::string fileName;
};

void PrintTo(const DestinationCase& c, std::ostream* out) { *out << c.kind << " " << c.name; }

class Destinations : public testing::TestWithParam<DestinationCase> {};

TEST_P(Destinations, FollowTheKindRule) {
  PackageEntry entry;
  entry.Kind = GetParam().kind;
  entry.Name = GetParam().name;
  const auto destination = format::DestinationOf(entry);
  ASSERT_TRUE(destination.has_value());
  EXPECT_EQ(destination->folder == format::DestinationFolder::Windows, GetParam().windows);
  EXPECT_EQ(destination->fileName, GetParam().fileName);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Destinations,
                         testing::Values(DestinationCase{1, "engine.dat", false, "engine.dat"},
                                         DestinationCase{2, "Aquarium.scr", true, "Aquarium.scr"},
                                         DestinationCase{3, "impborl.dat", true, "impborl.dll"},
                                         DestinationCase{3, "flashax.exe", true, "flashax.exe"},
                                         DestinationCase{3, "FlashAX.exe", true, "FlashAX.dll"},
                                         DestinationCase{3, "codec", true, "codec.dll"},
                                         DestinationCase{3, "a.b.c", true, "a.b.dll"},
                                         DestinationCase{4, "saver.sdt", false, "saver.sdt"},
                                         DestinationCase{5, "preview.bmp", false, "preview.bmp"},
                                         DestinationCase{6, "install.exe", false, "install.exe"}));

TEST(Destinations, NoneForAKindOutside1To6) {
  for (const std::int32_t kind : {0, 7, -1, 0x7FFFFFFF}) {
    PackageEntry entry;
    entry.Name = "x.dat";
    entry.Kind = kind;
    EXPECT_FALSE(format::DestinationOf(entry).has_value()) << kind;
  }
}

}  // namespace
