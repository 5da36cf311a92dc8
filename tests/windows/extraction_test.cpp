// Writing package entries: destinations, older copies, busy files, damaged
// entries and the install run's loop, against real files under Wine.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "common/file_stream.h"
#include "common/report.h"
#include "package/extraction.h"
#include "support/package_fixture.h"
#include "system/file_utils.h"

namespace {

// This status text is shown once per entry before it is written, and the expected call sequences
// below compare against it exactly.
const std::string kWritingFiles = "Writing screen saver files...";

class Extraction : public testing::Test {
 protected:
  // Every test starts with a working codec installed, so cases that need it absent remove it
  // themselves, as BrokenEntry does.
  void SetUp() override { InstallCodecLibrary(); }

  // Extracts one slot of `package` in a fresh fixture.
  StatusCode ExtractOne(InstallFixture& fixture, std::size_t slot, bool showProgress = true) {
    // Each call opens its own read stream on the fixture's package, so one test can extract slots
    // independently.
    FileStream stream;
    EXPECT_EQ(stream.OpenRead(fixture.packagePath), 0);
    return ExtractEntry(fixture.context, slot, stream, showProgress);
  }
};

// One row per destination case. Slot and kind go into the package, and imploded decides whether
// the bytes are stored compressed. The where field picks the folder, and written is the name
// expected there, which can differ from entryName.
struct Placement {
  const char* name;
  std::size_t slot;
  const char* entryName;
  std::int32_t kind;
  bool imploded;
  const char* where;  // "win" or "install"
  const char* written;
};

class Destination : public Extraction, public testing::WithParamInterface<Placement> {};

TEST_P(Destination, LandsInTheRightFolderUnderTheRightName) {
  const Placement& p = GetParam();
  PackageFixture package = PackageFixture::Complete();
  // The content is 3000 'a' characters plus a tail naming the entry, so each row's file is
  // distinct and a mix-up of files would show.
  const std::string content = std::string(3000, 'a') + "tail of " + p.entryName;
  package.slots[p.slot] = FixtureEntry{p.entryName, content, p.imploded, p.kind};
  InstallFixture fixture(package);

  EXPECT_EQ(ExtractOne(fixture, p.slot), 0);

  // Only "win" selects the Windows folder; any other value means the install folder.
  const std::string folder = std::string(p.where) == "win" ? fixture.context.windowsFolder
                                                           : fixture.context.installFolder;
  EXPECT_EQ(ReadTestFile(folder + p.written), content);
  // A successful entry costs exactly one status line and one progress step, and no error.
  EXPECT_EQ(fixture.user.calls, (std::vector<UserCall>{{UserCall::kStatus, kWritingFiles, {}},
                                                       {UserCall::kStep, {}, {}}}));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Destination,
    testing::Values(
        Placement{"ScreenSaverInWindows", 6, "Test Saver.scr", 2, false, "win", "Test Saver.scr"},
        Placement{"ImplodedEngine", 9, "engine1.bin", 5, true, "install", "engine1.bin"},
        Placement{"CodecBecomesDll", 1, "impborl.dat", 3, false, "win", "impborl.dll"},
        Placement{"FlashInstallerKeepsItsName", 2, "flashax.exe", 3, false, "win", "flashax.exe"},
        Placement{"FlashInstallerOtherCaseIsRenamed", 2, "FlashAX.exe", 3, false, "win",
                  "FlashAX.dll"},
        Placement{"NoExtensionGetsDll", 2, "helper", 3, true, "win", "helper.dll"},
        Placement{"DataFileKind4", 8, "Saver.dat", 4, false, "install", "Saver.dat"},
        Placement{"Kind1", 10, "one.txt", 1, false, "install", "one.txt"},
        Placement{"Kind6", 11, "six.txt", 6, true, "install", "six.txt"}),
    [](const testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

// The older copy is read-only and longer than the new content. Reading back exactly the new text
// shows the old file was replaced, not written over in place.
TEST_F(Extraction, ReplacesAnOlderReadOnlyCopy) {
  InstallFixture fixture(PackageFixture::Complete());
  const std::string old = fixture.context.windowsFolder + "Test Saver.scr";
  WriteTestFile(old, "old version, longer than the new one");
  SetFileAttributesA(old.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(ExtractOne(fixture, 6), 0);
  EXPECT_EQ(ReadTestFile(old), "MZ screen saver");
}

// With showProgress false the entry is still written, but the user sees neither the status line
// nor the step.
TEST_F(Extraction, WithoutProgressShowsNothing) {
  InstallFixture fixture(PackageFixture::Complete());
  EXPECT_EQ(ExtractOne(fixture, 1, false), 0);
  EXPECT_EQ(ReadTestFile(fixture.context.windowsFolder + "impborl.dll"), "not really a library");
  EXPECT_TRUE(fixture.user.calls.empty());
}

// An absent slot fails with -531 after the status line but before the step. Its error text is
// built with an empty path.
TEST_F(Extraction, AbsentSlotShowsTheStatusButTakesNoStep) {
  PackageFixture package = PackageFixture::Complete();
  package.slots[4].reset();
  InstallFixture fixture(package);
  EXPECT_EQ(ExtractOne(fixture, 4), -531);
  EXPECT_EQ(fixture.user.calls,
            (std::vector<UserCall>{{UserCall::kStatus, kWritingFiles, {}},
                                   {UserCall::kError, InstallErrorMessage(-531, ""), {}}}));
}

// Busy older copies: what stays, what the user hears and what the call returns.
struct Busy {
  const char* name;
  std::size_t slot;
  const char* entryName;
  std::int32_t kind;
  const char* written;  // in the Windows folder for kinds 2 and 3, else the install folder
  // The value ExtractEntry must return; reported says whether one error reaches the user.
  StatusCode expected;
  bool reported;
};

class BusyOlderCopy : public Extraction, public testing::WithParamInterface<Busy> {};

// The FileLock keeps the older copy from being deleted, so the old content always survives; the
// destination's extension decides the return code and whether the user hears of it.
TEST_P(BusyOlderCopy, IsHandledByItsExtension) {
  const Busy& b = GetParam();
  PackageFixture package = PackageFixture::Complete();
  package.slots[b.slot] = FixtureEntry{b.entryName, "new content", false, b.kind};
  InstallFixture fixture(package);
  const std::string path =
      (b.kind == 2 || b.kind == 3 ? fixture.context.windowsFolder : fixture.context.installFolder) +
      b.written;
  CreateFolderPath(fixture.context.windowsFolder);
  WriteTestFile(path, "old content");
  {
    FileLock lock(path);
    EXPECT_EQ(ExtractOne(fixture, b.slot), b.expected);
  }
  EXPECT_EQ(ReadTestFile(path), "old content");
  const auto errors = fixture.user.Texts(UserCall::kError);
  // When the call still returns 0, the expected report carries -32, the busy code ForceDeleteFile
  // also gives. Otherwise the report carries the returned code.
  if (b.reported)
    EXPECT_EQ(errors, std::vector<std::string>{
                          InstallErrorMessage(b.expected == 0 ? -32 : b.expected, path)});
  else
    EXPECT_TRUE(errors.empty());
}

// Only a lower-case ".dll" destination is skipped silently, while LIB.DLL is handled like any
// file. An ordinary file is reported and skipped with 0. A busy ".scr" returns -38, which also
// ends an install run (see BusyScreenSaverEndsTheRun).
INSTANTIATE_TEST_SUITE_P(
    Cases, BusyOlderCopy,
    testing::Values(Busy{"DllLeftQuietly", 1, "impborl.dat", 3, "impborl.dll", 0, false},
                    Busy{"UpperCaseDllIsAnOrdinaryFile", 9, "LIB.DLL", 5, "LIB.DLL", 0, true},
                    Busy{"OrdinaryFileReportedAndSkipped", 9, "engine1.bin", 5, "engine1.bin", 0,
                         true},
                    Busy{"ScreenSaverEndsTheRun", 6, "Test Saver.scr", 2, "Test Saver.scr", -38,
                         true}),
    [](const testing::TestParamInfo<Busy>& info) { return std::string(info.param.name); });

// Entries that fail after the older copy is gone: the code, no file left, and
// a report only where the removal did not go through the retrying delete
// (".dll" destinations); after it, the user has heard about this entry.
struct Broken {
  const char* name;
  std::size_t slot;
  std::optional<FixtureEntry> entry;  // replaces the slot's usual entry
  bool markedImploded;                // the stored bytes, as they are, marked imploded
  // When false, the test removes the codec before extracting.
  bool withLibrary;
  const char* written;  // in the Windows folder for kinds 2 and 3, else the install folder
  StatusCode expected;
  bool reported;
};

// gtest prints parameters through this, so a failure shows only the row's name.
void PrintTo(const Broken& b, std::ostream* out) { *out << b.name; }

class BrokenEntry : public Extraction, public testing::WithParamInterface<Broken> {};

TEST_P(BrokenEntry, FailsWithoutALeftoverAndIsReportedOnce) {
  const Broken& b = GetParam();
  if (!b.withLibrary) RemoveCodecLibrary();
  PackageFixture package = PackageFixture::Complete();
  if (b.entry) package.slots[b.slot] = b.entry;
  InstallFixture fixture(package);
  // Only the header is edited, after the fixture has written the package, so the stored bytes stay
  // as they were.
  format::PackageEntry& entry = fixture.context.packageHeader.Entries[b.slot];
  if (b.markedImploded) entry.Compressed = 1;
  // The folder follows the entry's kind after any replacement: kinds 2 and 3 use the Windows
  // folder.
  const std::string path = (entry.Kind == 2 || entry.Kind == 3 ? fixture.context.windowsFolder
                                                               : fixture.context.installFolder) +
                           b.written;

  EXPECT_EQ(ExtractOne(fixture, b.slot), b.expected);

  // Whatever failed, no partial destination file may remain.
  EXPECT_FALSE(FileExists(path));
  const auto errors = fixture.user.Texts(UserCall::kError);
  if (b.reported)
    EXPECT_EQ(errors, std::vector<std::string>{InstallErrorMessage(b.expected, path)});
  else
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The fifth value differs from the content length by one in each direction: 4001 against 4000, and
// 99 against 100.
const FixtureEntry kLongerEngine{"engine1.bin", std::string(4000, 'x'), true, {}, 4001};
const FixtureEntry kShorterDll{"helper.exe", std::string(100, 'x'), true, 3, 99};
const FixtureEntry kImplodedEngine{"engine1.bin", std::string(5000, 'e'), true};
const FixtureEntry kImplodedDll{"helper.exe", std::string(100, 'x'), true, 3};

// -13 covers both a size mismatch and undecodable data, and -35 an imploded entry with no codec
// installed. Only rows whose destination ends in ".dll" expect a report.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenEntry,
    testing::Values(
        Broken{"WrongSize", 9, kLongerEngine, false, true, "engine1.bin", -13, false},
        Broken{"WrongSizeDll", 2, kShorterDll, false, true, "helper.dll", -13, true},
        // Same size on disk, but the stored bytes are not an imploded stream.
        Broken{"GarbageImplodedData", 10, {}, true, true, "engine2.bin", -13, false},
        Broken{"NoLibrary", 9, kImplodedEngine, false, false, "engine1.bin", -35, false},
        Broken{"NoLibraryForADll", 2, kImplodedDll, false, false, "helper.dll", -35, true}),
    [](const testing::TestParamInfo<Broken>& info) { return std::string(info.param.name); });

TEST_F(Extraction, EntryPastTheEndOfThePackageIsRefusedBeforeWriting) {
  InstallFixture fixture(PackageFixture::Complete());
  format::PackageEntry& entry = fixture.context.packageHeader.Entries[11];
  // Raising UnpackedSize by the same ten keeps the sizes in step, so the refusal comes from the
  // range check that kEntryOutsideFile names.
  entry.EndOffset += 10;  // ten bytes past the end of the file
  entry.UnpackedSize += 10;
  EXPECT_EQ(ExtractOne(fixture, 11), status::kEntryOutsideFile);
  // The entry is refused before writing: no engine3.bin appears and exactly one error is shown.
  EXPECT_FALSE(FileExists(fixture.context.installFolder + "engine3.bin"));
  EXPECT_EQ(fixture.user.Count(UserCall::kError), 1u);
}

// Names that leave the folder, open a device (NUL swallows the bytes, COM1
// sends them to a port) or match other files: refused at once, with one
// report, before anything is deleted or written.
class HostileEntryName : public Extraction, public testing::WithParamInterface<const char*> {};

TEST_P(HostileEntryName, IsRefusedBeforeWriting) {
  InstallFixture fixture(PackageFixture::Complete());
  // Renaming slot 9 in the header alone is enough. Each name must give kEntryUnsafeName, with the
  // raw name in the message.
  fixture.context.packageHeader.Entries[9].Name = GetParam();
  EXPECT_EQ(ExtractOne(fixture, 9), status::kEntryUnsafeName);
  // escaped.txt is checked for in both the fixture's temp folder and the Windows folder.
  EXPECT_FALSE(FileExists(fixture.temp / "escaped.txt"));
  EXPECT_FALSE(FileExists(fixture.context.windowsFolder + "escaped.txt"));
  EXPECT_EQ(fixture.user.Texts(UserCall::kError),
            std::vector<std::string>{InstallErrorMessage(status::kEntryUnsafeName, GetParam())});
}

// Besides traversal and wildcards, device names are refused bare, with an extension and in lower
// case. Names ending in a dot or a space are refused too: Windows strips those, and the name would
// then match engine1.bin.
INSTANTIATE_TEST_SUITE_P(Names, HostileEntryName,
                         testing::Values("..\\..\\escaped.txt", "NUL", "nul.bin", "COM1",
                                         "lpt1.txt", "*.bin", "engine?.bin", "engine1.bin.",
                                         "engine1.bin "));

// The install run's loop.
class InstallEntries : public Extraction {
 protected:
  // Lists present entries whose file exists in their kind's folder, in slot order, so the result
  // also checks which slots were written.
  static std::vector<std::string> Written(const InstallFixture& fixture) {
    std::vector<std::string> names;
    for (std::size_t slot = 0; slot < format::kSlotCount; ++slot) {
      const format::PackageEntry& entry = fixture.context.packageHeader.Entries[slot];
      if (!entry.Present()) continue;
      const std::string folder = entry.Kind == 2 || entry.Kind == 3 ? fixture.context.windowsFolder
                                                                    : fixture.context.installFolder;
      if (FileExists(folder + entry.Name)) names.push_back(entry.Name);
    }
    return names;
  }
};

// Slot 5 holds a companion and slot 7 an extra file, yet neither is written here. Five files means
// five status-and-step pairs.
TEST_F(InstallEntries, WritesSlotsSixToElevenButSevenWithOneStepEach) {
  PackageFixture package = PackageFixture::Complete();
  package.slots[5] = FixtureEntry{"readme.txt", "companion"};
  package.slots[7] = FixtureEntry{"unused.bin", "never written"};
  InstallFixture fixture(package);
  CreateFolderPath(fixture.context.windowsFolder);

  EXPECT_EQ(ExtractInstallEntries(fixture.context, fixture.packagePath), 0);

  EXPECT_EQ(Written(fixture), (std::vector<std::string>{"Test Saver.scr", "Test Saver.dat",
                                                        "engine1.bin", "engine2.bin",
                                                        "engine3.bin"}));
  std::vector<UserCall> expected;
  for (int entry = 0; entry < 5; ++entry) {
    expected.push_back({UserCall::kStatus, kWritingFiles, {}});
    expected.push_back({UserCall::kStep, {}, {}});
  }
  EXPECT_EQ(fixture.user.calls, expected);
}

TEST_F(InstallEntries, CompanionFileComesFirstWhenItIsToBeOpened) {
  PackageFixture package = PackageFixture::Complete();
  package.openCompanion = true;
  package.slots[5] = FixtureEntry{"readme.txt", "companion"};
  InstallFixture fixture(package);
  CreateFolderPath(fixture.context.windowsFolder);
  // Each entry takes its step before it is written: what exists at each step
  // shows the order.
  std::vector<std::vector<std::string>> atEachStep;
  // The step callback runs before each entry is written, so each snapshot shows the files already
  // there before that entry.
  fixture.user.onStep = [&] { atEachStep.push_back(Written(fixture)); };
  EXPECT_EQ(ExtractInstallEntries(fixture.context, fixture.packagePath), 0);
  EXPECT_EQ(ReadTestFile(fixture.context.installFolder + "readme.txt"), "companion");
  // Six steps: the companion plus the five usual entries. The companion's step comes first and the
  // screen saver's second.
  ASSERT_EQ(atEachStep.size(), 6u);
  EXPECT_TRUE(atEachStep[0].empty());
  EXPECT_EQ(atEachStep[1], std::vector<std::string>{"readme.txt"});
  EXPECT_EQ(atEachStep[2], (std::vector<std::string>{"readme.txt", "Test Saver.scr"}));
}

TEST_F(InstallEntries, StopsAtAnAbsentEngineFile) {
  PackageFixture package = PackageFixture::Complete();
  package.slots[10].reset();
  InstallFixture fixture(package);
  CreateFolderPath(fixture.context.windowsFolder);
  // A missing slot 10 stops the loop with -531. Files of earlier slots stay, and later slots are
  // never written.
  EXPECT_EQ(ExtractInstallEntries(fixture.context, fixture.packagePath), -531);
  EXPECT_EQ(Written(fixture),
            (std::vector<std::string>{"Test Saver.scr", "Test Saver.dat", "engine1.bin"}));
}

TEST_F(InstallEntries, BusyScreenSaverEndsTheRun) {
  InstallFixture fixture(PackageFixture::Complete());
  const std::string saver = fixture.context.windowsFolder + "Test Saver.scr";
  CreateFolderPath(fixture.context.windowsFolder);
  WriteTestFile(saver, "running");
  FileLock lock(saver);
  // A locked screen saver returns -38 with one error and ends the run before the next entry, the
  // data file in the install folder.
  EXPECT_EQ(ExtractInstallEntries(fixture.context, fixture.packagePath), -38);
  EXPECT_EQ(fixture.user.Count(UserCall::kError), 1u);
  EXPECT_FALSE(FileExists(fixture.context.installFolder + "Test Saver.dat"));
}

TEST_F(InstallEntries, BusyEngineFileIsSkippedAndTheRunGoesOn) {
  InstallFixture fixture(PackageFixture::Complete());
  const std::string engine = fixture.context.installFolder + "engine2.bin";
  CreateFolderPath(fixture.context.windowsFolder);
  WriteTestFile(engine, "old");
  FileLock lock(engine);
  // A locked engine2.bin is reported once, but the run returns 0 and still writes the later
  // engine3.bin.
  EXPECT_EQ(ExtractInstallEntries(fixture.context, fixture.packagePath), 0);
  EXPECT_EQ(fixture.user.Count(UserCall::kError), 1u);
  EXPECT_EQ(ReadTestFile(fixture.context.installFolder + "engine3.bin"), "third engine");
}

TEST_F(InstallEntries, CancelBeforeTheLoopWritesNothing) {
  InstallFixture fixture(PackageFixture::Complete());
  fixture.context.abortRequested = true;
  // With abortRequested set beforehand, the loop returns 0 without any status, step or file.
  EXPECT_EQ(ExtractInstallEntries(fixture.context, fixture.packagePath), 0);
  EXPECT_TRUE(Written(fixture).empty());
  EXPECT_TRUE(fixture.user.calls.empty());
}

TEST_F(InstallEntries, CancelDuringAStepFinishesThatEntryOnly) {
  InstallFixture fixture(PackageFixture::Complete());
  CreateFolderPath(fixture.context.windowsFolder);
  // Setting the flag in the first step's callback lets that entry finish writing and stops the
  // loop before the second one.
  fixture.user.onStep = [&fixture] { fixture.context.abortRequested = true; };
  EXPECT_EQ(ExtractInstallEntries(fixture.context, fixture.packagePath), 0);
  EXPECT_EQ(Written(fixture), std::vector<std::string>{"Test Saver.scr"});
}

TEST_F(InstallEntries, MissingPackageIsReported) {
  InstallFixture fixture(PackageFixture::Complete());
  const std::string missing = fixture.temp / "gone.dat";
  // A package that cannot be opened returns the system code and one report naming the package
  // path.
  EXPECT_EQ(ExtractInstallEntries(fixture.context, missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(fixture.user.Texts(UserCall::kError),
            std::vector<std::string>{InstallErrorMessage(ERROR_FILE_NOT_FOUND, missing)});
}

}  // namespace
