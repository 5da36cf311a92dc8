// The compressor adapter over "impborl.dll", loaded for real.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "common/report.h"
#include "package/pk_stuff.h"
#include "support/package_fixture.h"
#include "system/file_utils.h"

namespace {

// Puts `source` (a Linux path of this build) in place of the Windows folder's
// "impborl.dll".
void InstallAsCodec(const char* source) {
  // Clearing the destination first means a library left by an earlier test cannot be the one found
  // if the copy below fails.
  RemoveCodecLibrary();
  ASSERT_TRUE(CopyFileA(BuildTreeFile(source).c_str(), TCompressor::LibraryPath().c_str(), FALSE));
}

// With no library at all, the adapter reports itself unavailable and tells the user nothing,
// unlike the damaged-library case below.
TEST(Compressor, NoLibraryIsUnavailableWithoutAMessage) {
  RemoveCodecLibrary();
  RecordingUser user;
  TCompressor compressor(user);
  EXPECT_FALSE(compressor.FAvailable());
  EXPECT_TRUE(user.calls.empty());
}

// One recording user serves two adapters in turn, so a single error proves the warning is
// remembered across instances for the whole process, not per object.
TEST(Compressor, AFileThatIsNoLibraryWarnsOncePerRun) {
  RemoveCodecLibrary();
  WriteTestFile(TCompressor::LibraryPath(), "this is not a program library");
  RecordingUser user;
  {
    TCompressor first(user);
    EXPECT_FALSE(first.FAvailable());
  }
  {
    TCompressor second(user);
    EXPECT_FALSE(second.FAvailable());
  }
  const auto errors = user.Texts(UserCall::kError);
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 equal to 0 means the error starts with this text; whatever follows it is
  // not checked.
  EXPECT_EQ(errors[0].rfind("System experiencing problem using compression. Program will attempt "
                            "to continue with compression disabled.\r\n\r\n",
                            0),
            0u);
  RemoveCodecLibrary();
}

// A library that loads but lacks some entry points counts as unavailable and stays silent. A null
// GetModuleHandleA while the adapter still lives shows that no module of that path is left loaded.
TEST(Compressor, ALibraryWithoutAllEntryPointsIsFreedAgain) {
  InstallAsCodec(PARTIAL_CODEC_PATH);
  RecordingUser user;
  {
    TCompressor compressor(user);
    EXPECT_FALSE(compressor.FAvailable());
    EXPECT_EQ(GetModuleHandleA(TCompressor::LibraryPath().c_str()), nullptr);
  }
  EXPECT_TRUE(user.calls.empty());
  RemoveCodecLibrary();
}

// Undecodable input still returns 0 and leaves an output file, so a caller must check the written
// size itself, as the extraction tests' size cases do.
TEST(Compressor, GarbageStillLeavesTheDestinationFile) {
  InstallCodecLibrary();
  TempFolder temp;
  RecordingUser user;
  TCompressor compressor(user);
  ASSERT_TRUE(compressor.FAvailable());
  const std::uint8_t garbage[] = {0x07, 0x09, 0xFF, 0x00, 0x12};
  EXPECT_EQ(compressor.ExplodeToFile(temp / "out.bin", garbage, sizeof garbage, 100), 0);
  EXPECT_TRUE(FileExists(temp / "out.bin"));
  EXPECT_TRUE(user.calls.empty());
}

TEST(Compressor, ExplodesIntoTheDestination) {
  InstallCodecLibrary();
  TempFolder temp;
  RecordingUser user;
  const std::string text(10000, 'z');
  const std::string packed = Implode(text);
  TCompressor compressor(user);
  ASSERT_TRUE(compressor.FAvailable());
  // The 20000-byte prefill is longer than the 10000 exploded bytes, so equal content proves the
  // file was truncated rather than written over in place.
  WriteTestFile(temp / "out.bin", std::string(20000, 'o'));  // truncated, not merged
  EXPECT_EQ(compressor.ExplodeToFile(temp / "out.bin",
                                     reinterpret_cast<const std::uint8_t*>(packed.data()),
                                     packed.size(), text.size()),
            0);
  EXPECT_EQ(ReadTestFile(temp / "out.bin"), text);
}

// A stream that explodes to far more than its record says stops one byte past
// that size: the caller's size check refuses it, and the disk is not filled.
TEST(Compressor, StopsWritingOneBytePastTheExpectedSize) {
  InstallCodecLibrary();
  TempFolder temp;
  RecordingUser user;
  const std::string text(1 << 20, 'z');
  const std::string packed = Implode(text);
  TCompressor compressor(user);
  ASSERT_TRUE(compressor.FAvailable());
  // With 1000 expected against a 1 MiB stream, the file ends at exactly 1001 bytes: one more than
  // expected, enough for a size check to fail.
  EXPECT_EQ(compressor.ExplodeToFile(temp / "out.bin",
                                     reinterpret_cast<const std::uint8_t*>(packed.data()),
                                     packed.size(), 1000),
            0);
  EXPECT_EQ(ReadTestFile(temp / "out.bin"), std::string(1001, 'z'));
}

// Creating the file in a missing folder fails with the system code passed straight back. The user
// sees the zip error text followed by the system's own message for that code.
TEST(Compressor, AnUncreatableDestinationIsAZipError) {
  InstallCodecLibrary();
  TempFolder temp;
  RecordingUser user;
  TCompressor compressor(user);
  const std::uint8_t data[] = {0, 4, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f};
  const StatusCode code =
      compressor.ExplodeToFile(temp / "no such folder\\out.bin", data, sizeof data, 100);
  EXPECT_EQ(code, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(user.Texts(UserCall::kError),
            std::vector<std::string>{"Zip Error: Problem expanding data in memory. \r\n\r\n" +
                                     SystemText(ERROR_PATH_NOT_FOUND)});
}

}  // namespace
