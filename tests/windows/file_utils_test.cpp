// File and folder utilities against real files, attributes and sharing locks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "common/report.h"
#include "support/recording_user.h"
#include "support/temp_folder.h"
#include "system/file_utils.h"

namespace {

class ForceDelete : public testing::TestWithParam<DWORD> {};

TEST_P(ForceDelete, RemovesFilesWhateverTheirAttributes) {
  TempFolder temp;
  const std::string file = temp / "f.txt";
  WriteTestFile(file);
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), GetParam()));
  EXPECT_EQ(ForceDeleteFile(file), 0);
  EXPECT_FALSE(FileExists(file));
}

INSTANTIATE_TEST_SUITE_P(Attributes, ForceDelete,
                         testing::Values(FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_READONLY,
                                         FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM,
                                         FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                             FILE_ATTRIBUTE_SYSTEM),
                         [](const testing::TestParamInfo<DWORD>& info) {
                           return "Attributes" + std::to_string(info.param);
                         });

TEST(ForceDeleteFile, NothingThereIsSuccess) {
  TempFolder temp;
  EXPECT_EQ(ForceDeleteFile(temp / "missing.txt"), 0);
}

TEST(ForceDeleteFile, LeavesAFolderOfThatNameAlone) {
  TempFolder temp;
  ASSERT_TRUE(CreateDirectoryA((temp / "sub").c_str(), nullptr));
  EXPECT_EQ(ForceDeleteFile(temp / "sub"), 0);
  EXPECT_TRUE(DirectoryExists(temp / "sub"));
}

TEST(ForceDeleteFile, LockedFileIsBusy) {
  TempFolder temp;
  const std::string file = temp / "locked.dll";
  WriteTestFile(file);
  {
    FileLock lock(file);
    EXPECT_EQ(ForceDeleteFile(file), -32);
    EXPECT_TRUE(FileExists(file));
  }
  EXPECT_EQ(ForceDeleteFile(file), 0);
}

TEST(DeleteFolderTree, EmptyPathIsRefused) { EXPECT_EQ(DeleteFolderTree(""), -1); }

TEST(DeleteFolderTree, MissingFolderIsSuccess) {
  TempFolder temp;
  EXPECT_EQ(DeleteFolderTree(temp / "missing\\"), 0);
}

TEST(DeleteFolderTree, RemovesAWholeTreeWithAwkwardAttributes) {
  TempFolder temp;
  const std::string top = temp / "top\\";
  CreateFolderPath(top + "hidden\\inner\\");
  CreateFolderPath(top + "empty\\");
  WriteTestFile(top + "readonly.txt");
  WriteTestFile(top + "hidden\\a.bin");
  WriteTestFile(top + "hidden\\inner\\b.bin");
  SetFileAttributesA((top + "readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA((top + "hidden").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
  SetFileAttributesA((top + "hidden\\a.bin").c_str(), FILE_ATTRIBUTE_SYSTEM);

  EXPECT_EQ(DeleteFolderTree(top), 0);
  EXPECT_FALSE(DirectoryExists(top));
}

TEST(DeleteFolderTree, LockedFileInASubfolderKeepsThatSubfolderOnly) {
  TempFolder temp;
  const std::string top = temp / "top\\";
  CreateFolderPath(top + "locked\\");
  CreateFolderPath(top + "other\\");
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    WriteTestFile(top + name);
    WriteTestFile(top + "locked\\" + name);
    WriteTestFile(top + "other\\" + name);
  }
  const std::vector<std::string> inLocked = FolderNames(top + "locked\\");
  const std::string victim = inLocked[1];  // one in the middle of the enumeration
  FileLock lock(top + "locked\\" + victim);

  EXPECT_EQ(DeleteFolderTree(top), -1);

  // The subfolder keeps the locked file and what was enumerated after it.
  std::vector<std::string> expected(inLocked.begin() + 1, inLocked.end());
  std::vector<std::string> left = FolderNames(top + "locked\\");
  std::sort(expected.begin(), expected.end());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, expected);
  EXPECT_EQ(FolderNames(top), std::vector<std::string>{"locked"});
}

TEST(DeleteFolderTree, LockedFileOnTopStopsTheEnumeration) {
  TempFolder temp;
  const std::string top = temp / "top\\";
  CreateFolderPath(top);
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) WriteTestFile(top + name);
  const std::vector<std::string> before = FolderNames(top);
  FileLock lock(top + before[1]);

  EXPECT_EQ(DeleteFolderTree(top), -32);

  std::vector<std::string> expected(before.begin() + 1, before.end());
  std::vector<std::string> left = FolderNames(top);
  std::sort(expected.begin(), expected.end());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, expected);
}

// The size after an explode is read from exactly the file written: a
// wildcard in the path must not find another file of the right size.
TEST(FileSizeOf, ReadsExactlyTheNamedFile) {
  TempFolder temp;
  WriteTestFile(temp / "real.dll", std::string(10, 'x'));
  CreateFolderPath(temp / "folder");
  std::int64_t size = -1;
  EXPECT_TRUE(FileSizeOf(temp / "real.dll", size));
  EXPECT_EQ(size, 10);
  for (const char* pattern : {"*.dll", "real.*", "re?l.dll", "missing.dll", "folder"}) {
    size = -1;
    EXPECT_FALSE(FileSizeOf(temp / pattern, size)) << pattern;
    EXPECT_EQ(size, -1) << pattern;
  }
}

// What a link points to: a folder outside the tree that is deleted, with a
// file and a subfolder holding one; all of it must stay.
std::string MakeLinkTarget(const TempFolder& temp) {
  const std::string outside = temp / "outside\\";
  CreateFolderPath(outside + "inner\\");
  WriteTestFile(outside + "keep.txt", "outside");
  WriteTestFile(outside + "inner\\keep.bin", "inner");
  return outside;
}

void ExpectLinkTargetKept(const std::string& outside) {
  EXPECT_EQ(ReadTestFile(outside + "keep.txt"), "outside");
  EXPECT_EQ(ReadTestFile(outside + "inner\\keep.bin"), "inner");
}

// A folder link inside the tree (a junction on Windows) goes itself; the folder
// it points to, outside the tree, keeps everything. Links to files cannot be
// tested here: Wine shows them as plain files, and its DeleteFileA deletes
// the file they point to.
TEST(DeleteFolderTree, RemovesAFolderLinkWithoutEnteringIt) {
  TempFolder temp;
  const std::string outside = MakeLinkTarget(temp);
  const std::string top = temp / "top\\";
  CreateFolderPath(top + "sub\\");
  WriteTestFile(top + "a.txt");
  WriteTestFile(top + "sub\\b.txt");
  UnixLink link(temp / "outside", top + "link");
  ASSERT_TRUE(IsFolderLink(top + "link"));

  const StatusCode result = DeleteFolderTree(top);

  ExpectLinkTargetKept(outside);
  // Windows removes the link with RemoveDirectoryA and the tree with it. Wine
  // cannot remove it (see UnixLink) and refuses since its target holds files,
  // so there the link alone is left, and so is the top folder: -1.
  const std::vector<std::string> left = FolderNames(top);
  EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"link"});
  EXPECT_EQ(result, DirectoryExists(top) ? -1 : 0);
}

// The top folder itself a link: an install folder that was a junction before
// the run, or a work or preview folder under TEMP swapped for one while the
// window waited. Nothing of the folder it points to may go.
TEST(DeleteFolderTree, TopFolderThatIsALinkIsNotEntered) {
  TempFolder temp;
  const std::string outside = MakeLinkTarget(temp);
  UnixLink link(temp / "outside", temp / "top");
  ASSERT_TRUE(IsFolderLink(temp / "top"));

  const StatusCode result = DeleteFolderTree(temp / "top\\");

  ExpectLinkTargetKept(outside);
  // Windows removes the link; Wine cannot (see UnixLink), which is -1.
  EXPECT_EQ(result, IsFolderLink(temp / "top") ? -1 : 0);
}

TEST(CreateFolderPath, CreatesMissingLevelsAndIsIdempotent) {
  TempFolder temp;
  const std::string deep = temp / "one\\two\\three\\";
  CreateFolderPath(deep);
  EXPECT_TRUE(DirectoryExists(deep));
  WriteTestFile(deep + "keep.txt");
  CreateFolderPath(temp / "one\\two\\three");  // without the backslash, again
  EXPECT_TRUE(FileExists(deep + "keep.txt"));
}

// Restores the current folder however the test ends.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) {
    char buffer[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    saved_.assign(buffer, length < sizeof buffer ? length : 0);
    EXPECT_TRUE(SetCurrentDirectoryA(folder.c_str())) << folder;
  }
  ~CurrentFolder() { SetCurrentDirectoryA(saved_.c_str()); }

 private:
  std::string saved_;
};

// The recursion must stop at a drive that does not exist ("Q:" is its own
// parent) and at a bare name (no parent): the call returning at all is what
// the drive case checks; a folder on a missing drive cannot be made anyway.
TEST(CreateFolderPath, MissingDriveAndBareNameEndQuietly) {
  ASSERT_EQ(GetDriveTypeA("Q:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR)) << "drive Q: exists here";
  CreateFolderPath("Q:\\no\\such\\drive\\");
  CreateFolderPath("Q:");

  TempFolder temp;
  CurrentFolder inside(temp.Path());
  CreateFolderPath("bare");
  EXPECT_TRUE(DirectoryExists(temp / "bare"));
}

}  // namespace

namespace {

struct BusyCase {
  const char* name;
  const char* file;
  bool report;
  StatusCode expected;
};

class DeleteWithRetries : public testing::TestWithParam<BusyCase> {};

TEST_P(DeleteWithRetries, BusyFileGivesItsCodeAndReportsOnceWhenAsked) {
  TempFolder temp;
  const std::string file = temp / GetParam().file;
  WriteTestFile(file);
  RecordingUser user;
  {
    FileLock lock(file);
    EXPECT_EQ(DeleteFileWithRetries(user, file, GetParam().report), GetParam().expected);
  }
  EXPECT_TRUE(FileExists(file));
  if (GetParam().report) {
    ASSERT_EQ(user.calls.size(), 1u);
    EXPECT_EQ(user.calls[0].text, InstallErrorMessage(GetParam().expected, file));
  } else {
    EXPECT_TRUE(user.calls.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteWithRetries,
    testing::Values(BusyCase{"ScreenSaver", "Saver.scr", true, -38},
                    BusyCase{"ScreenSaverUpperCase", "SAVER.SCR", true, -38},
                    BusyCase{"OtherFile", "engine.dat", true, -32},
                    BusyCase{"DotInFolderOnly", "x.scr\\..\\plain", true, -32},
                    BusyCase{"Quiet", "Saver.scr", false, -38}),
    [](const testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

// Another program lets go of the file while the retries go on. Every attempt
// clears the file's attributes before its second delete; the holder marks the
// file read-only again each time it sees that, and lets go after three.
struct Holder {
  std::string path;
  HANDLE lock;
  std::atomic<bool> callReturned{false};
  int attemptsSeen = 0;
};

DWORD WINAPI HoldForThreeAttempts(LPVOID context) {
  auto& holder = *static_cast<Holder*>(context);
  while (holder.attemptsSeen < 3 && !holder.callReturned) {
    const DWORD attributes = GetFileAttributesA(holder.path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
      ++holder.attemptsSeen;
      SetFileAttributesA(holder.path.c_str(), FILE_ATTRIBUTE_READONLY);
    }
  }
  CloseHandle(holder.lock);
  return 0;
}

TEST(DeleteFileWithRetries, FileReleasedPartWayIsDeleted) {
  TempFolder temp;
  RecordingUser user;
  Holder holder;
  holder.path = temp / "engine.dat";
  WriteTestFile(holder.path);
  ASSERT_TRUE(SetFileAttributesA(holder.path.c_str(), FILE_ATTRIBUTE_READONLY));
  holder.lock = CreateFileA(holder.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder.lock, INVALID_HANDLE_VALUE);
  HANDLE thread = CreateThread(nullptr, 0, &HoldForThreeAttempts, &holder, 0, nullptr);
  ASSERT_NE(thread, nullptr);

  const StatusCode code = DeleteFileWithRetries(user, holder.path, true);
  holder.callReturned = true;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);

  EXPECT_EQ(holder.attemptsSeen, 3);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(FileExists(holder.path));
  EXPECT_TRUE(user.calls.empty());
}

TEST(DeleteFileWithRetries, RemovesReadOnlyFilesAndAcceptsMissingOnes) {
  TempFolder temp;
  RecordingUser user;
  const std::string file = temp / "old.scr";
  WriteTestFile(file);
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(DeleteFileWithRetries(user, file, true), 0);
  EXPECT_FALSE(FileExists(file));
  EXPECT_EQ(DeleteFileWithRetries(user, file, true), 0);
  EXPECT_TRUE(user.calls.empty());
}

}  // namespace
