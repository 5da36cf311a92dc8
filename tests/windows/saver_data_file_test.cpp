// The saver data file in the install run: settings, media expansion and
// "saver.dat", against real files under Wine.
#include <gtest/gtest.h>

#include "common/file_stream.h"
#include "common/report.h"
#include "package/saver_data_file.h"
#include "support/package_fixture.h"
#include "system/file_utils.h"

namespace {

class SaverData : public testing::Test {
 protected:
  void SetUp() override { InstallCodecLibrary(); }

  // Writes the data file where the install run leaves it.
  void PlaceDataFile(const std::string& bytes) { WriteTestFile(context().saverDataPath, bytes); }
  InstallerContext& context() { return fixture.context; }
  std::string Installed(const std::string& relative) {
    return ReadTestFile(context().installFolder + relative);
  }
  bool IsInstalled(const std::string& relative) {
    return FileExists(context().installFolder + relative);
  }

  InstallFixture fixture{PackageFixture::Complete()};
};

const std::string kLargeText = [] {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " of the media file\r\n";
  return text;
}();

TEST_F(SaverData, ExpandsStoredAndImplodedFilesIntoSubFolders) {
  PlaceDataFile(SaverDataFile({
      {"first.jpg", "picture bytes"},
      {"", "a row without a file"},
      {"music\\loops\\theme.mid", kLargeText, true},
      {"empty.txt", "", false},
      {"music\\note.txt", "stored in a sub-folder"},
  }));
  SetFileAttributesA(context().installFolder.c_str(), FILE_ATTRIBUTE_DIRECTORY);

  EXPECT_EQ(ExpandAllMedia(context()), 0);

  EXPECT_EQ(Installed("first.jpg"), "picture bytes");
  EXPECT_EQ(Installed("music\\loops\\theme.mid"), kLargeText);
  EXPECT_EQ(Installed("music\\note.txt"), "stored in a sub-folder");
  EXPECT_FALSE(IsInstalled("empty.txt"));  // size 0 writes nothing
  // That row 1's file is marked for archiving cannot be seen here: Wine reports
  // every file as archived (FirstFileKeepsItsOtherAttributes checks the rest).
  EXPECT_FALSE(context().dataFileOpen);
  EXPECT_EQ(fixture.user.calls,
            (std::vector<UserCall>{{UserCall::kStatus, "Expanding files...", {}},
                                   {UserCall::kStep, {}, {}}}));
}

TEST_F(SaverData, RecordTagIsNotChecked) {
  std::string file = SaverDataFile({{"a.txt", "alpha"}, {"b.txt", kLargeText, true}});
  file.replace(static_cast<std::size_t>(format::MediaTableEnd(2)), 4, "XXXX");
  PlaceDataFile(file);
  EXPECT_EQ(ExpandAllMedia(context()), 0);
  EXPECT_EQ(Installed("a.txt"), "alpha");
  EXPECT_EQ(Installed("b.txt"), kLargeText);
}

// Row 1's file gets the archive attribute added when it exists after the
// expansion, even when the expansion did not write it, and keeps the others.
// (Wine reports every file as archived, so only the kept bits show here.)
TEST_F(SaverData, FirstFileKeepsItsOtherAttributes) {
  constexpr DWORD kOlder = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  const std::string path = context().installFolder + "first.txt";
  WriteTestFile(path, "older");
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), kOlder));
  PlaceDataFile(SaverDataFile({{"first.txt", ""}}));  // size 0: nothing written
  EXPECT_EQ(ExpandAllMedia(context()), 0);
  EXPECT_EQ(GetFileAttributesA(path.c_str()), kOlder | FILE_ATTRIBUTE_ARCHIVE);
}

class NoRows : public SaverData, public testing::WithParamInterface<std::int32_t> {};

TEST_P(NoRows, OpenAndCloseWithOneStep) {
  PlaceDataFile(SaverDataFile({}, GetParam()));
  EXPECT_EQ(ExpandAllMedia(context()), 0);
  EXPECT_FALSE(context().dataFileOpen);
  EXPECT_EQ(fixture.user.Count(UserCall::kStep), 1u);
  EXPECT_EQ(fixture.user.Count(UserCall::kError), 0u);
}

INSTANTIATE_TEST_SUITE_P(MediaCount, NoRows, testing::Values(0, -3),
                         [](const testing::TestParamInfo<std::int32_t>& info) {
                           return info.param < 0 ? std::string("Negative") : std::string("Zero");
                         });

TEST_F(SaverData, WrongSizeStopsTheExpansionAndLeavesTheFileOpen) {
  PlaceDataFile(SaverDataFile({
      {"ok.txt", "fine"},
      {"bad.bin", kLargeText, true, static_cast<std::int32_t>(kLargeText.size() + 1)},
      {"later.txt", "never reached"},
  }));
  EXPECT_EQ(ExpandAllMedia(context()), -13);
  EXPECT_TRUE(IsInstalled("ok.txt"));
  EXPECT_FALSE(IsInstalled("bad.bin"));
  EXPECT_FALSE(IsInstalled("later.txt"));
  EXPECT_TRUE(context().dataFileOpen);
  EXPECT_EQ(fixture.user.Count(UserCall::kStep), 0u);
  EXPECT_EQ(fixture.user.Count(UserCall::kError), 0u);  // internal codes go to the status line

  // A second open finds the file still in use and keeps the earlier tables.
  EXPECT_EQ(OpenSaverDataFile(context(), context().saverDataPath), 0);
  EXPECT_EQ(fixture.user.Texts(UserCall::kInformation),
            std::vector<std::string>{"Halcyra Error: Screen saver data file already in use."});
  EXPECT_EQ(context().mediaTable.Rows[2].FileName, "bad.bin");
}

// An older copy of an imploded media file that cannot be written over (here
// held open by another program) and has the new size: the failed creation is
// the result, shown once by the adapter, and is not taken for a success by
// the size check.
TEST_F(SaverData, ImplodedFileThatCannotBeWrittenOverAnOlderCopyFails) {
  PlaceDataFile(SaverDataFile({{"theme.mid", kLargeText, true}}));
  const std::string older = context().installFolder + "theme.mid";
  WriteTestFile(older, std::string(kLargeText.size(), 'o'));
  {
    FileLock lock(older);
    EXPECT_EQ(ExpandAllMedia(context()), ERROR_SHARING_VIOLATION);
  }
  EXPECT_EQ(fixture.user.Count(UserCall::kError), 1u);
  EXPECT_TRUE(Installed("theme.mid") == std::string(kLargeText.size(), 'o'));  // not ours to delete
}

TEST_F(SaverData, MissingLibraryGivesMinus35) {
  RemoveCodecLibrary();
  PlaceDataFile(SaverDataFile({{"packed.txt", kLargeText, true}}));
  EXPECT_EQ(ExpandAllMedia(context()), -35);
  EXPECT_FALSE(IsInstalled("packed.txt"));
}

TEST_F(SaverData, TooManyRowsAreRefusedBeforeAnyIsRead) {
  PlaceDataFile(SaverDataFile({{"a.txt", "a"}}, 109));
  EXPECT_EQ(ExpandAllMedia(context()), status::kMediaCountTooLarge);
  EXPECT_FALSE(IsInstalled("a.txt"));
  EXPECT_FALSE(context().dataFileOpen);
  EXPECT_TRUE(context().mediaTable.Rows[1].FileName.empty());
  EXPECT_EQ(fixture.user.Texts(UserCall::kError),
            std::vector<std::string>{"Problem opening screen saver data file.\r\n\r\nFile: " +
                                     context().saverDataPath + "\r\n\r\n-611"});
}

class HostileName : public SaverData, public testing::WithParamInterface<const char*> {};

TEST_P(HostileName, IsRefusedAndNothingIsWritten) {
  PlaceDataFile(SaverDataFile({{"fine.txt", "fine"}, {GetParam(), "escaped"}}));
  EXPECT_EQ(ExpandAllMedia(context()), status::kMediaUnsafeName);
  EXPECT_FALSE(IsInstalled("fine.txt"));
  EXPECT_FALSE(FileExists(context().windowsFolder + "escaped.txt"));
  EXPECT_FALSE(FileExists(fixture.temp / "escaped.txt"));
  EXPECT_EQ(fixture.user.Count(UserCall::kError), 1u);
}

// Device names open a device instead of a file (NUL swallows the bytes and
// reports success); wildcards and trailing dots name other files than asked.
INSTANTIATE_TEST_SUITE_P(Names, HostileName,
                         testing::Values("..\\escaped.txt", "C:\\escaped.txt", "\\escaped.txt",
                                         "sub\\..\\..\\escaped.txt", "NUL", "com1.txt",
                                         "aux\\x.txt", "what?.txt", "*.txt", "fine.txt."));

TEST_F(SaverData, RecordPastTheEndIsRefused) {
  std::string file = SaverDataFile({{"cut.txt", "this record is cut short"}});
  file.resize(file.size() - 5);
  PlaceDataFile(file);
  EXPECT_EQ(ExpandAllMedia(context()), status::kMediaDataOutsideFile);
  EXPECT_FALSE(IsInstalled("cut.txt"));
  EXPECT_EQ(fixture.user.Texts(UserCall::kError),
            std::vector<std::string>{
                "Halcyra Error: Problem reading screen saver data file. " +
                std::to_string(status::kMediaDataOutsideFile)});
}

TEST_F(SaverData, ExpandMediaFileChecksRowAndOpenFile) {
  PlaceDataFile(SaverDataFile({{"a.txt", "a"}}));
  ASSERT_EQ(ReadSaverSettings(context()), 0);  // knows the count, but the file is not open
  EXPECT_EQ(ExpandMediaFile(context(), context().installFolder, 1), -15);
  ASSERT_EQ(OpenSaverDataFile(context(), context().saverDataPath), 0);
  EXPECT_EQ(ExpandMediaFile(context(), context().installFolder, 2), -12);
  EXPECT_EQ(ExpandMediaFile(context(), context().installFolder, 1), 0);
  EXPECT_EQ(CloseSaverDataFile(context()), 0);
  EXPECT_EQ(CloseSaverDataFile(context()), 0);  // not open: nothing to do
}

// The settings can be read again after the table was filled; the table's own
// size still bounds the row.
TEST_F(SaverData, RowBeyondTheTableIsRefusedWhateverTheCountSays) {
  PlaceDataFile(SaverDataFile({{"a.txt", "a"}}));
  ASSERT_EQ(OpenSaverDataFile(context(), context().saverDataPath), 0);
  context().saverSettings.SetMediaCount(5000);
  EXPECT_EQ(ExpandMediaFile(context(), context().installFolder, 109), -12);
  EXPECT_EQ(ExpandMediaFile(context(), context().installFolder, 4000), -12);
  EXPECT_EQ(CloseSaverDataFile(context()), 0);
}

TEST_F(SaverData, SaverDatIsTheSettingsBlock) {
  const std::string file = SaverDataFile({{"a.txt", "a"}});
  PlaceDataFile(file);
  ASSERT_EQ(ReadSaverSettings(context()), 0);
  ASSERT_EQ(ExpandAllMedia(context()), 0);
  EXPECT_EQ(WriteSaverDat(context()), 0);
  EXPECT_EQ(Installed("saver.dat"), file.substr(0, 1240));
  EXPECT_EQ(fixture.user.Texts(UserCall::kStatus),
            (std::vector<std::string>{"Expanding files...", "Writing saver data file"}));
}

TEST_F(SaverData, ShortSettingsAreAFileError) {
  PlaceDataFile(std::string(1000, 's'));
  EXPECT_EQ(ReadSaverSettings(context()), kShortReadError);
  EXPECT_EQ(fixture.user.Texts(UserCall::kError),
            std::vector<std::string>{InstallErrorMessage(kShortReadError, context().saverDataPath)});
}

}  // namespace
