// Writing package entries: destinations, older copies, busy files, damaged
// entries and the install run's loop, against real files under Wine.
#include <gtest/gtest.h>

#include "app/report.h"
#include "package/extraction.h"
#include "support/package_fixture.h"
#include "system/file_stream.h"
#include "system/file_utils.h"

namespace {

const std::string kWritingFiles = "Writing screen saver files...";

class Extraction : public testing::Test {
 protected:
  void SetUp() override { InstallCodecLibrary(); }

  // Extracts one slot of `package` in a fresh fixture.
  StatusCode ExtractOne(InstallFixture& fixture, std::size_t slot, bool showProgress = true) {
    FileStream stream;
    EXPECT_EQ(stream.OpenRead(fixture.packagePath), 0);
    return ExtractEntry(fixture.context, slot, stream, showProgress);
  }
};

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
  const std::string content = std::string(3000, 'a') + "tail of " + p.entryName;
  package.slots[p.slot] = FixtureEntry{p.entryName, content, p.imploded, p.kind};
  InstallFixture fixture(package);

  EXPECT_EQ(ExtractOne(fixture, p.slot), 0);

  const std::string folder = std::string(p.where) == "win" ? fixture.context.windowsFolder
                                                           : fixture.context.installFolder;
  EXPECT_EQ(ReadTestFile(folder + p.written), content);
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

TEST_F(Extraction, ReplacesAnOlderReadOnlyCopy) {
  InstallFixture fixture(PackageFixture::Complete());
  const std::string old = fixture.context.windowsFolder + "Test Saver.scr";
  WriteTestFile(old, "old version, longer than the new one");
  SetFileAttributesA(old.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(ExtractOne(fixture, 6), 0);
  EXPECT_EQ(ReadTestFile(old), "MZ screen saver");
}

TEST_F(Extraction, WithoutProgressShowsNothing) {
  InstallFixture fixture(PackageFixture::Complete());
  EXPECT_EQ(ExtractOne(fixture, 1, false), 0);
  EXPECT_TRUE(fixture.user.calls.empty());
}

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
  StatusCode expected;
  bool reported;
};

class BusyOlderCopy : public Extraction, public testing::WithParamInterface<Busy> {};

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
  if (b.reported)
    EXPECT_EQ(errors, std::vector<std::string>{
                          InstallErrorMessage(b.expected == 0 ? -32 : b.expected, path)});
  else
    EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BusyOlderCopy,
    testing::Values(Busy{"DllLeftQuietly", 1, "impborl.dat", 3, "impborl.dll", 0, false},
                    Busy{"UpperCaseDllIsAnOrdinaryFile", 9, "LIB.DLL", 5, "LIB.DLL", 0, true},
                    Busy{"OrdinaryFileReportedAndSkipped", 9, "engine1.bin", 5, "engine1.bin", 0,
                         true},
                    Busy{"ScreenSaverEndsTheRun", 6, "Test Saver.scr", 2, "Test Saver.scr", -38,
                         true}),
    [](const testing::TestParamInfo<Busy>& info) { return std::string(info.param.name); });

TEST_F(Extraction, ImplodedEntryOfTheWrongSizeIsRemoved) {
  PackageFixture package = PackageFixture::Complete();
  package.slots[9] = FixtureEntry{"engine1.bin", std::string(4000, 'x'), true, {}, 4001};
  InstallFixture fixture(package);
  EXPECT_EQ(ExtractOne(fixture, 9), -13);
  EXPECT_FALSE(FileExists(fixture.context.installFolder + "engine1.bin"));
}

TEST_F(Extraction, ImplodedDllOfTheWrongSizeIsReported) {
  PackageFixture package = PackageFixture::Complete();
  package.slots[2] = FixtureEntry{"helper.exe", std::string(100, 'x'), true, 3, 99};
  InstallFixture fixture(package);
  const std::string path = fixture.context.windowsFolder + "helper.dll";
  CreateFolderPath(fixture.context.windowsFolder);
  EXPECT_EQ(ExtractOne(fixture, 2), -13);
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(fixture.user.Texts(UserCall::kError),
            std::vector<std::string>{InstallErrorMessage(-13, path)});
}

TEST_F(Extraction, GarbageImplodedDataLeavesNoFile) {
  PackageFixture package = PackageFixture::Complete();
  InstallFixture fixture(package);
  // Same size on disk, but the stored bytes are not an imploded stream.
  format::PackageEntry& entry = fixture.context.packageHeader.Entries[10];
  entry.Compressed = 1;
  EXPECT_EQ(ExtractOne(fixture, 10), -13);
  EXPECT_FALSE(FileExists(fixture.context.installFolder + "engine2.bin"));
}

TEST_F(Extraction, WithoutTheLibraryNothingIsExploded) {
  RemoveCodecLibrary();
  PackageFixture package = PackageFixture::Complete();
  package.slots[9]->imploded = true;
  InstallFixture fixture(package);
  EXPECT_EQ(ExtractOne(fixture, 9), -35);
  EXPECT_FALSE(FileExists(fixture.context.installFolder + "engine1.bin"));
}

TEST_F(Extraction, EntryPastTheEndOfThePackageIsRefusedBeforeWriting) {
  InstallFixture fixture(PackageFixture::Complete());
  format::PackageEntry& entry = fixture.context.packageHeader.Entries[11];
  entry.EndOffset += 10;  // ten bytes past the end of the file
  entry.UnpackedSize += 10;
  EXPECT_EQ(ExtractOne(fixture, 11), status::kEntryOutsideFile);
  EXPECT_FALSE(FileExists(fixture.context.installFolder + "engine3.bin"));
  EXPECT_EQ(fixture.user.Count(UserCall::kError), 1u);
}

// Names that leave the folder, open a device (NUL swallows the bytes, COM1
// sends them to a port) or match other files: refused at once, with one
// report, before anything is deleted or written.
class HostileEntryName : public Extraction, public testing::WithParamInterface<const char*> {};

TEST_P(HostileEntryName, IsRefusedBeforeWriting) {
  InstallFixture fixture(PackageFixture::Complete());
  fixture.context.packageHeader.Entries[9].Name = GetParam();
  EXPECT_EQ(ExtractOne(fixture, 9), status::kEntryUnsafeName);
  EXPECT_FALSE(FileExists(fixture.temp / "escaped.txt"));
  EXPECT_FALSE(FileExists(fixture.context.windowsFolder + "escaped.txt"));
  EXPECT_EQ(fixture.user.Texts(UserCall::kError),
            std::vector<std::string>{InstallErrorMessage(status::kEntryUnsafeName, GetParam())});
}

INSTANTIATE_TEST_SUITE_P(Names, HostileEntryName,
                         testing::Values("..\\..\\escaped.txt", "NUL", "nul.bin", "COM1",
                                         "lpt1.txt", "*.bin", "engine?.bin", "engine1.bin.",
                                         "engine1.bin "));

// The install run's loop.
class InstallEntries : public Extraction {
 protected:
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
  EXPECT_EQ(ExtractInstallEntries(fixture.context, fixture.packagePath), 0);
  EXPECT_EQ(ReadTestFile(fixture.context.installFolder + "readme.txt"), "companion");
  EXPECT_EQ(fixture.user.Count(UserCall::kStep), 6u);
}

TEST_F(InstallEntries, StopsAtAnAbsentEngineFile) {
  PackageFixture package = PackageFixture::Complete();
  package.slots[10].reset();
  InstallFixture fixture(package);
  CreateFolderPath(fixture.context.windowsFolder);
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
  EXPECT_EQ(ExtractInstallEntries(fixture.context, fixture.packagePath), 0);
  EXPECT_EQ(fixture.user.Count(UserCall::kError), 1u);
  EXPECT_EQ(ReadTestFile(fixture.context.installFolder + "engine3.bin"), "third engine");
}

TEST_F(InstallEntries, CancelBeforeTheLoopWritesNothing) {
  InstallFixture fixture(PackageFixture::Complete());
  fixture.context.abortRequested = true;
  EXPECT_EQ(ExtractInstallEntries(fixture.context, fixture.packagePath), 0);
  EXPECT_TRUE(Written(fixture).empty());
  EXPECT_TRUE(fixture.user.calls.empty());
}

TEST_F(InstallEntries, CancelDuringAStepFinishesThatEntryOnly) {
  InstallFixture fixture(PackageFixture::Complete());
  CreateFolderPath(fixture.context.windowsFolder);
  fixture.user.onStep = [&fixture] { fixture.context.abortRequested = true; };
  EXPECT_EQ(ExtractInstallEntries(fixture.context, fixture.packagePath), 0);
  EXPECT_EQ(Written(fixture), std::vector<std::string>{"Test Saver.scr"});
}

TEST_F(InstallEntries, MissingPackageIsReported) {
  InstallFixture fixture(PackageFixture::Complete());
  const std::string missing = fixture.temp / "gone.dat";
  EXPECT_EQ(ExtractInstallEntries(fixture.context, missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(fixture.user.Texts(UserCall::kError),
            std::vector<std::string>{InstallErrorMessage(ERROR_FILE_NOT_FOUND, missing)});
}

}  // namespace
