// The checks that refuse damaged and hostile packages and saver data files.
#include "format/validation.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using format::PackageEntry;

std::vector<StatusCode> Codes(const format::Problems& problems) {
  std::vector<StatusCode> codes;
  for (const auto& problem : problems) codes.push_back(problem.code);
  return codes;
}

TEST(Names, PlainFileNames) {
  // Near the device names, but not one: Windows opens these as files.
  for (const char* name : {"saver.scr", "a", "..x", "x..y", "name with spaces.txt", ".hidden",
                           " lead", "COM10", "LPT", "console.txt", "nul_x.bin", "com1x.jpg",
                           "auxiliary", "x.con", "caf\xE9.jpg"}) {
    EXPECT_TRUE(format::IsPlainFileName(name)) << name;
  }
  const std::vector<std::string> bad = {
      "", ".", "..", "...", ". .", "a\\b", "a/b", "C:x", "x:", std::string("a\0b", 3), "tab\there",
      // Characters Windows refuses in names, or reads as wildcards.
      "a<b", "a>b", "say\"hi\"", "a|b", "what?.dll", "*.dll",
      // Trailing dots and spaces, which Windows drops.
      "x.", "x..", "saver.scr ", "name. ",
      // Device names, in any case, with an extension, with spaces before it.
      "CON", "prn", "Aux", "NUL", "nul.txt", "NUL.tar.gz", "nul .txt", "COM1", "com9.jpg",
      "COM0", "LPT1", "lpt9.dll", "LPT0", "COM\xB9", "lpt\xB2.txt", "COM\xB3"};
  for (const std::string& name : bad) {
    EXPECT_FALSE(format::IsPlainFileName(name)) << format::Quoted(name);
  }
}

TEST(Names, MediaPathsAreRelativeAndStayBelowTheFolder) {
  for (const char* path : {"fish.jpg", "images\\fish.jpg", "a\\b\\c\\d.txt"}) {
    EXPECT_TRUE(format::IsSafeMediaPath(path)) << path;
  }
  for (const char* path : {"", "..\\x.jpg", "a\\..\\..\\x", "\\root.jpg", "sub\\", "a\\\\b",
                           "C:\\x.jpg", "C:x.jpg", "a/b.jpg", "a\\.\\b", "con\\x.jpg",
                           "a\\NUL.txt", "sub.\\x.jpg", "LPT1\\b\\c.jpg"}) {
    EXPECT_FALSE(format::IsSafeMediaPath(path)) << path;
  }
  EXPECT_EQ(format::MediaPathParts("a\\b\\c.jpg"), (std::vector<std::string>{"a", "b", "c.jpg"}));
}

TEST(Names, TitlesMustNameAFolder) {
  // "CON" names the folder "CON dir", which is no device.
  for (const char* title : {"Aquarium", "Sea. Fish", "CON", "Fish.", "x"})
    EXPECT_TRUE(format::IsSafeTitle(title)) << title;
  // An empty title would make the uninstall entry's key the whole Uninstall
  // key; dots and spaces alone are trimmed to nothing.
  for (const char* title : {"", " ", "..", ". .", "..\\..\\Fonts", "a/b", "C:", "tab\t",
                            "nul.x", "Who?"})
    EXPECT_FALSE(format::IsSafeTitle(title)) << title;
  format::PackageHeader header;
  header.Title = "..\\System32";
  const auto problems = format::ValidatePackageHeader(header, 1 << 20);
  ASSERT_EQ(Codes(problems), std::vector<StatusCode>{status::kUnsafeTitle});
  EXPECT_EQ(problems[0].message, "Title \"..\\System32\" cannot name a folder");
}

// An entry stored as the last 100 bytes of a 670668-byte installer file.
constexpr std::int64_t kFileSize = 670668;

PackageEntry GoodEntry() {
  PackageEntry entry;
  entry.Name = "saver.scr";
  entry.StartOffset = 670568;
  entry.EndOffset = 670667;
  entry.Kind = 2;
  entry.PackedSize = 0;
  entry.UnpackedSize = 100;
  return entry;
}

struct EntryCase {
  const char* label;
  std::function<void(PackageEntry&)> change;
  std::vector<StatusCode> expected;
};

void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.label; }

class EntryChecks : public testing::TestWithParam<EntryCase> {};

TEST_P(EntryChecks, GiveTheirCode) {
  PackageEntry entry = GoodEntry();
  GetParam().change(entry);
  format::Problems problems;
  format::ValidateEntry(6, entry, kFileSize, problems);
  EXPECT_EQ(Codes(problems), GetParam().expected);
  for (const auto& problem : problems)
    EXPECT_EQ(problem.message.rfind("slot 6 \"", 0), 0u) << problem.message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryChecks,
    testing::Values(
        EntryCase{"LastByteAtEndOfFile", [](PackageEntry&) {}, {}},
        EntryCase{"EmptyEntryAtEndOfFile",
                  [](PackageEntry& e) { e.StartOffset = 670668, e.EndOffset = 670667; },
                  {}},
        EntryCase{"OneBytePastTheEnd",
                  [](PackageEntry& e) { e.EndOffset = 670668; },
                  {status::kEntryOutsideFile}},
        EntryCase{"NegativeStart",
                  [](PackageEntry& e) { e.StartOffset = -1; },
                  {status::kEntryOutsideFile}},
        EntryCase{"HugeOffsets",
                  [](PackageEntry& e) { e.StartOffset = e.EndOffset = 0x7FFFFFFF; },
                  {status::kEntryOutsideFile}},
        EntryCase{"EndTwoBelowStart",
                  [](PackageEntry& e) { e.EndOffset = e.StartOffset - 2; },
                  {status::kEntryEndBeforeStart}},
        EntryCase{"NegativeUnpackedSize",
                  [](PackageEntry& e) { e.UnpackedSize = -1; },
                  {status::kEntryNegativeSize}},
        // PackedSize is never read by the installer; genuine packages may hold anything there.
        EntryCase{"NegativePackedSize", [](PackageEntry& e) { e.PackedSize = -100; }, {}},
        EntryCase{"KindZero", [](PackageEntry& e) { e.Kind = 0; }, {status::kEntryBadKind}},
        EntryCase{"KindSeven", [](PackageEntry& e) { e.Kind = 7; }, {status::kEntryBadKind}},
        EntryCase{"ParentFolderName",
                  [](PackageEntry& e) { e.Name = "..\\evil.scr"; },
                  {status::kEntryUnsafeName}},
        EntryCase{"DriveName",
                  [](PackageEntry& e) { e.Name = "C:evil.scr"; },
                  {status::kEntryUnsafeName}},
        EntryCase{
            "SlashName", [](PackageEntry& e) { e.Name = "/tmp/evil"; }, {status::kEntryUnsafeName}},
        EntryCase{"DotDot", [](PackageEntry& e) { e.Name = ".."; }, {status::kEntryUnsafeName}},
        EntryCase{"EverythingWrong",
                  [](PackageEntry& e) {
                    e.Name = "..";
                    e.Kind = 9;
                    e.UnpackedSize = -1;
                    e.EndOffset = 0;
                  },
                  {status::kEntryUnsafeName, status::kEntryBadKind, status::kEntryNegativeSize,
                   status::kEntryEndBeforeStart}}),
    [](const testing::TestParamInfo<EntryCase>& info) { return info.param.label; });

TEST(EntryChecks, AbsentSlotsAreNotLookedAt) {
  format::PackageHeader header;
  header.Title = "Gold";
  for (auto& entry : header.Entries) {
    entry.StartOffset = -5;
    entry.EndOffset = -100;
    entry.Kind = 99;
    entry.UnpackedSize = -1;
  }
  EXPECT_TRUE(format::ValidatePackageHeader(header, kFileSize).empty());
  header.Entries[11] = GoodEntry();
  header.Entries[11].Kind = 99;
  const auto problems = format::ValidatePackageHeader(header, kFileSize);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].message, "slot 11 \"saver.scr\": Kind 99 is outside 1..6");
}

// A genuine package is not refused for slots the installer never writes: 0
// and 7 always, the optional ones when their option is off. Their problems
// are still found, as warnings.
TEST(EntryChecks, TheInstallersCheckCoversOnlyTheSlotsItWrites) {
  format::PackageHeader header;
  header.Title = "Gold";
  header.InstallerType = format::installer_type::kSilent;  // no preview
  for (const std::size_t k : {0u, 2u, 3u, 4u, 5u, 7u}) {
    header.Entries[k] = GoodEntry();
    header.Entries[k].Kind = 99;
  }
  EXPECT_TRUE(format::ValidatePackageHeader(header, kFileSize).empty());
  EXPECT_EQ(format::ValidateIgnoredEntries(header, kFileSize).size(), 6u);

  // Each option brings its slot into the check.
  header.RequireFlash = 1;
  header.ShowLicense = 1;
  header.OpenCompanion = 1;
  header.InstallerType = format::installer_type::kBitmapPreview;
  std::vector<std::string> slots;
  for (const auto& problem : format::ValidatePackageHeader(header, kFileSize))
    slots.push_back(problem.message.substr(0, 6));
  EXPECT_EQ(slots, (std::vector<std::string>{"slot 2", "slot 3", "slot 4", "slot 5"}));
  EXPECT_EQ(format::ValidateIgnoredEntries(header, kFileSize).size(), 2u);
}

// Where a slot is written decides what the installer does with it later: it
// takes the licence, preview, companion and saver data from the install
// folder, the codec and the Flash installer from the Windows folder, and it
// enters the screen saver in "system.ini" and deletes it there after a failed
// run (a "win.ini" of kind 5 would have the real one deleted).
struct DestinationCase {
  const char* label;
  std::size_t slot;
  const char* name;
  std::int32_t kind;
  std::vector<StatusCode> expected;
};

void PrintTo(const DestinationCase& c, std::ostream* out) { *out << c.label; }

class SlotDestinations : public testing::TestWithParam<DestinationCase> {};

TEST_P(SlotDestinations, AreWhereTheInstallerTakesThemFrom) {
  // Every option on, so that every slot is needed; the usual kinds.
  format::PackageHeader header;
  header.Title = "Gold";
  header.InstallerType = format::installer_type::kBitmapPreview;
  header.ShowLicense = header.OpenCompanion = header.RequireFlash = 1;
  const char* names[] = {"install.exe", "impborl.dat", "flashax.exe", "p.bmp", "licence.txt", "read.me",
                         "saver.scr",   "unused.bin",  "fish.sdt",    "e1.dll", "e2.dll",     "e3.dll"};
  for (std::size_t k = 0; k < format::kSlotCount; ++k) {
    header.Entries[k] = GoodEntry();
    header.Entries[k].Name = names[k];
    header.Entries[k].Kind = format::kUsualKind[k];
  }
  ASSERT_TRUE(format::ValidatePackageHeader(header, kFileSize).empty());

  const DestinationCase& c = GetParam();
  header.Entries[c.slot].Name = c.name;
  header.Entries[c.slot].Kind = c.kind;
  const auto problems = format::ValidatePackageHeader(header, kFileSize);
  EXPECT_EQ(Codes(problems), c.expected);
  for (const auto& problem : problems)
    EXPECT_EQ(problem.message.rfind("slot " + std::to_string(c.slot) + " \"", 0), 0u) << problem.message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlotDestinations,
    testing::Values(
        DestinationCase{"SaverInTheInstallFolder", 6, "win.ini", 5, {status::kEntryWrongFolder}},
        DestinationCase{"SaverThatIsNoScr", 6, "win.ini", 2, {status::kSaverNotScreenSaver}},
        DestinationCase{"SaverWrittenAsADll", 6, "fish.scr", 3, {status::kSaverNotScreenSaver}},
        DestinationCase{"SaverScrInCapitals", 6, "FISH.SCR", 2, {}},
        DestinationCase{"CodecInTheInstallFolder", 1, "impborl.dat", 5, {status::kEntryWrongFolder}},
        DestinationCase{"FlashInstallerInTheInstallFolder", 2, "flashax.exe", 1,
                        {status::kEntryWrongFolder}},
        DestinationCase{"PreviewInTheWindowsFolder", 3, "p.bmp", 2, {status::kEntryWrongFolder}},
        DestinationCase{"LicenceInTheWindowsFolder", 4, "licence.txt", 3, {status::kEntryWrongFolder}},
        DestinationCase{"CompanionInTheWindowsFolder", 5, "read.me", 2, {status::kEntryWrongFolder}},
        DestinationCase{"SaverDataInTheWindowsFolder", 8, "fish.sdt", 2, {status::kEntryWrongFolder}},
        DestinationCase{"LicenceOfAnotherInstallFolderKind", 4, "licence.txt", 1, {}},
        DestinationCase{"EngineFileInTheWindowsFolder", 9, "e1.dll", 2, {}}),
    [](const testing::TestParamInfo<DestinationCase>& info) { return std::string(info.param.label); });

// What installs wrong though every name is safe: names that land on one
// another in a folder (Windows ignores case), a name used as file and folder,
// a Flash installer under another name.
struct NamesCase {
  const char* label;
  std::function<void(format::PackageHeader&, std::vector<std::string>&)> change;
  std::vector<std::string> expected;  // the problems' messages
};

void PrintTo(const NamesCase& c, std::ostream* out) { *out << c.label; }

class InstalledNames : public testing::TestWithParam<NamesCase> {};

TEST_P(InstalledNames, AreReported) {
  format::PackageHeader header;
  header.Title = "Gold";
  header.InstallerType = format::installer_type::kPicturePreview;
  const std::vector<std::pair<std::size_t, const char*>> names = {
      {1, "impborl.dat"}, {2, "flashax.exe"}, {3, "preview.bmp"}, {4, "licence.txt"},
      {5, "readme.htm"},  {6, "Gold.scr"},    {7, "notes.txt"},   {8, "gold.sdt"},
      {9, "engine.dll"},  {10, "fish.dat"},   {11, "plants.dat"}};
  for (const auto& [k, name] : names) {
    header.Entries[k].Name = name;
    header.Entries[k].Kind = format::kUsualKind[k];
  }
  std::vector<std::string> media = {"images\\fish.bmp", "", "sea.wav"};
  GetParam().change(header, media);
  std::vector<std::string> messages;
  for (const auto& problem : format::CheckInstalledNames(header, media)) messages.push_back(problem.message);
  EXPECT_EQ(messages, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstalledNames,
    testing::Values(
        NamesCase{"Sound", [](auto&, auto&) {}, {}},
        NamesCase{"EnginesDifferOnlyInCase",
                  [](auto& h, auto&) { h.Entries[10].Name = "ENGINE.DLL"; },
                  {"slot 10 \"ENGINE.DLL\" and slot 9 \"engine.dll\" are written to the same file "
                   "(install folder; Windows compares names ignoring case)"}},
        NamesCase{"MediaOverTheSaverDataFile",
                  [](auto&, auto& m) { m[2] = "Gold.SDT"; },
                  {"media row 3 \"Gold.SDT\" and slot 8 \"gold.sdt\" are written to the same file "
                   "(install folder; Windows compares names ignoring case)"}},
        NamesCase{"MediaOverTheSettings",
                  [](auto&, auto& m) { m[0] = "SAVER.dat"; },
                  {"\"saver.dat\" (the settings) and media row 1 \"SAVER.dat\" are written to the "
                   "same file (install folder; Windows compares names ignoring case)"}},
        NamesCase{"TwoMediaRowsInLatinLetters",
                  [](auto&, auto& m) { m[0] = "caf\xC9.bmp", m[2] = "CAF\xE9.BMP"; },
                  {"media row 3 \"CAF\\xE9.BMP\" and media row 1 \"caf\\xC9.bmp\" are written to "
                   "the same file (install folder; Windows compares names ignoring case)"}},
        NamesCase{"BitmapPreviewRenamedOntoAMediaFile",
                  [](auto& h, auto& m) {
                    h.InstallerType = format::installer_type::kBitmapPreview;
                    m[2] = "preview.bmp";
                  },
                  {"media row 3 \"preview.bmp\" and slot 3 \"preview.BMP\" are written to the same "
                   "file (install folder; Windows compares names ignoring case)"}},
        NamesCase{"FileWhereAMediaFolderGoes",
                  [](auto& h, auto&) { h.Entries[9].Name = "Images"; },
                  {"media row 1 \"images\\fish.bmp\" needs a folder where slot 9 \"Images\" "
                   "writes a file"}},
        NamesCase{"ScreenSaverOverTheCodec",
                  [](auto& h, auto&) { h.Entries[6].Name = "IMPBORL.DLL"; },
                  {"slot 6 \"IMPBORL.DLL\" and slot 1 \"impborl.dat\" are written to the same file "
                   "(Windows folder; Windows compares names ignoring case)"}},
        NamesCase{"UnusedSlotsMayCollide",
                  [](auto& h, auto&) {
                    h.Entries[7].Name = "ENGINE.DLL";  // never written
                    h.Entries[4].Name = "engine.dll";  // not written without ShowLicense
                  },
                  {}},
        NamesCase{"FlashInstallerUnderAnotherName",
                  [](auto& h, auto&) {
                    h.RequireFlash = 1;
                    h.Entries[2].Name = "FlashAX.exe";
                  },
                  {"slot 2 \"FlashAX.exe\": the Flash installer must be named \"flashax.exe\" "
                   "(case included), or it is written under another name and never found"}},
        NamesCase{"FlashInstallerNameDoesNotMatterWhenNotUsed",
                  [](auto& h, auto&) { h.Entries[2].Name = "setup.exe"; },
                  {}}),
    [](const testing::TestParamInfo<NamesCase>& info) { return info.param.label; });

// A saver data file in memory: settings, table rows, then records back to back.
struct Record {
  std::string fileName;
  std::int32_t unpackedSize;
  std::int32_t storedSize;
  std::int32_t compressed;
};

std::vector<std::uint8_t> DataFile(const std::vector<Record>& records) {
  std::vector<std::uint8_t> file(format::kSettingsSize + records.size() * format::kMediaEntrySize);
  format::SaverSettings settings;
  settings.SetMediaCount(static_cast<std::int32_t>(records.size()));
  std::copy(settings.Bytes.begin(), settings.Bytes.end(), file.begin());
  for (std::size_t i = 0; i < records.size(); ++i) {
    format::MediaEntry row;
    row.FileName = records[i].fileName;
    row.DataOffset = static_cast<std::int32_t>(file.size());
    format::MediaHeader header;
    header.UnpackedSize = records[i].unpackedSize;
    header.StoredSize = records[i].storedSize;
    header.Compressed = records[i].compressed;
    std::array<std::uint8_t, format::kMediaEntrySize> rowBytes;
    EXPECT_TRUE(format::WriteMediaEntry(row, rowBytes));
    std::copy(rowBytes.begin(), rowBytes.end(), file.begin() + 1240 + 264 * i);
    std::array<std::uint8_t, format::kMediaHeaderSize> headerBytes;
    format::WriteMediaHeader(header, headerBytes);
    file.insert(file.end(), headerBytes.begin(), headerBytes.end());
    file.resize(
        file.size() + static_cast<std::size_t>(std::max<std::int64_t>(0, header.DataLength())),
        'd');
  }
  return file;
}

void PutI32(std::vector<std::uint8_t>& file, std::size_t offset, std::int32_t value) {
  for (int i = 0; i < 4; ++i)
    file.at(offset + i) = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

const std::vector<Record> kTwoRecords = {{"fish.jpg", 10, 10, 0}, {"sea\\waves.wav", 1000, 20, 1}};

struct DataCase {
  const char* label;
  std::function<void(std::vector<std::uint8_t>&)> change;
  std::vector<StatusCode> expected;
};

void PrintTo(const DataCase& c, std::ostream* out) { *out << c.label; }

class SaverDataChecks : public testing::TestWithParam<DataCase> {};

TEST_P(SaverDataChecks, GiveTheirCode) {
  std::vector<std::uint8_t> file = DataFile(kTwoRecords);
  GetParam().change(file);
  EXPECT_EQ(Codes(format::ValidateSaverData(file)), GetParam().expected);
}

// Offsets: row 1 at 1240, row 2 at 1504; record 1 at 1768 (44 + 10 bytes),
// record 2 at 1822 (44 + 20 bytes); 1886 bytes in all.
INSTANTIATE_TEST_SUITE_P(Cases, SaverDataChecks,
                         testing::Values(DataCase{"Sound", [](auto&) {}, {}},
                                         DataCase{"ShorterThanSettings",
                                                  [](auto& f) { f.resize(1239); },
                                                  {status::kDataFileTooShort}},
                                         DataCase{"MediaCount109RefusedBeforeAnyRow",
                                                  [](auto& f) { PutI32(f, 212, 109); },
                                                  {status::kMediaCountTooLarge}},
                                         DataCase{"MediaCount109WithoutRowsBehindIt",
                                                  [](auto& f) {
                                                    f.resize(1240);
                                                    PutI32(f, 212, 109);
                                                  },
                                                  {status::kMediaCountTooLarge}},
                                         DataCase{"NegativeMediaCountMeansNoRows",
                                                  [](auto& f) {
                                                    PutI32(f, 212, -1);
                                                    f.resize(1240);
                                                  },
                                                  {}},
                                         DataCase{"TablePastTheEnd",
                                                  [](auto& f) { PutI32(f, 212, 8); },
                                                  {status::kMediaTableOutsideFile}},
                                         DataCase{"NegativeDataOffset",
                                                  [](auto& f) { PutI32(f, 1240 + 260, -1); },
                                                  {status::kMediaHeaderOutsideFile}},
                                         DataCase{"HeaderCutByTheEnd",
                                                  [](auto& f) { PutI32(f, 1504 + 260, 1886 - 43); },
                                                  {status::kMediaHeaderOutsideFile}},
                                         DataCase{"ImplodedBytesPastTheEnd",
                                                  [](auto& f) { f.pop_back(); },
                                                  {status::kMediaDataOutsideFile}},
                                         DataCase{"StoredBytesPastTheEnd",
                                                  [](auto& f) { PutI32(f, 1768 + 8, 100); },
                                                  {status::kMediaDataOutsideFile}},
                                         DataCase{"NegativeUnpackedSize",
                                                  [](auto& f) { PutI32(f, 1768 + 8, -1); },
                                                  {status::kMediaNegativeSize}},
                                         DataCase{"NegativeStoredSize",
                                                  [](auto& f) { PutI32(f, 1822 + 12, -20); },
                                                  {status::kMediaNegativeSize}},
                                         DataCase{"EmptyRowIsSkippedWhateverItsOffset",
                                                  [](auto& f) {
                                                    f[1240 + 2] = 0;
                                                    PutI32(f, 1240 + 260, -7);
                                                  },
                                                  {}},
                                         DataCase{"ZeroSizeRecordIsNeverRead",
                                                  [](auto& f) {
                                                    PutI32(f, 1822 + 8, 0);
                                                    PutI32(f, 1822 + 12, 5000);
                                                  },
                                                  {}}),
                         [](const testing::TestParamInfo<DataCase>& info) {
                           return info.param.label;
                         });

class HostileMediaNames : public testing::TestWithParam<const char*> {};

TEST_P(HostileMediaNames, AreRefused) {
  const auto problems = format::ValidateSaverData(DataFile({{GetParam(), 10, 10, 0}}));
  ASSERT_EQ(Codes(problems), std::vector<StatusCode>{status::kMediaUnsafeName});
  EXPECT_EQ(problems[0].message.rfind("media row 1 ", 0), 0u) << problems[0].message;
}

INSTANTIATE_TEST_SUITE_P(Names, HostileMediaNames,
                         testing::Values("..\\evil.dll", "sub\\..\\..\\evil.dll", "C:\\evil.dll",
                                         "\\evil.dll", "../evil.dll", "sub\\", "D:evil.dll"));

}  // namespace
