// scrpack.exe run as a Windows user runs it: build an installer from a folder
// of files, list, verify and extract it, and refuse damaged and hostile files,
// with Windows paths and Windows file calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/package.h"
#include "support/temp_folder.h"
#include "system/file_utils.h"

namespace {

// What one run of scrpack.exe left: its exit code and everything written to stdout and stderr.
struct Outcome {
  // Starts at 0xFFFFFFFF, so a process that never started cannot pass for exit code 0.
  DWORD code = 0xFFFFFFFF;
  std::string out;
};

// 200 lines cycling through 13 forms; it fills licence.txt, media\fish.txt and, with "engine"
// added, engine.dll.
std::string Licence() {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "Line " + std::to_string(i % 13) + " of the licence.\r\n";
  return text;
}

class ScrpackExe : public testing::Test {
 protected:
  void SetUp() override {
    // Parents come before children, since CreateDirectoryA makes only the last level; a folder
    // already there fails the assertion.
    for (const char* folder : {"in", "in\\media", "in\\media\\sea", "in\\media\\sea\\deep", "stubs"})
      ASSERT_TRUE(CreateDirectoryA((temp / folder).c_str(), nullptr)) << folder;
    // The stub names carry kBuildArch, the same value written as arch into the manifest;
    // BuildInstaller points --stubs at this folder.
    ASSERT_TRUE(CopyFileA(BuildTreeFile(INSTALLER_PATH).c_str(), (temp / ("stubs\\install-" + std::string(kBuildArch) + ".exe")).c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(BuildTreeFile(IMPBORL_PATH).c_str(), (temp / ("stubs\\impborl-" + std::string(kBuildArch) + ".dll")).c_str(), FALSE));
    WriteTestFile(temp / "in\\preview.bmp", std::string(300, 'P'));
    WriteTestFile(temp / "in\\licence.txt", Licence());
    WriteTestFile(temp / "in\\Test.scr", "the screen saver program");
    WriteTestFile(temp / "in\\engine.dll", Licence() + "engine");
    WriteTestFile(temp / "in\\one.dat", "one");
    WriteTestFile(temp / "in\\two.dat", "two");
    WriteTestFile(temp / "in\\media\\fish.txt", Licence());
    // The explicit length keeps the zero byte, which would otherwise end the string.
    WriteTestFile(temp / "in\\media\\sea\\deep\\wave.bin", std::string("\0\1\2\3", 4));
    // Three engine files, only the first imploded; the media folder holds fish.txt and the nested
    // sea\deep\wave.bin.
    WriteTestFile(temp / "in\\m.toml", R"(
title = "Test"
type = "bitmap"
arch = ")" + std::string(kBuildArch) + R"("
[options]
show_license = true
[preview]
file = "preview.bmp"
[license]
file = "licence.txt"
mode = "ascii"
[saver]
file = "Test.scr"
[[engine]]
file = "engine.dll"
method = "implode"
[[engine]]
file = "one.dat"
[[engine]]
file = "two.dat"
[data]
name = "test.sdt"
media_dir = "media"
)");
  }

  // Runs scrpack.exe with `arguments` in the test folder; stdout and stderr together.
  Outcome Run(const std::string& arguments) {
    // Output goes to a file, so the child never blocks on a full pipe and the wait below can be
    // INFINITE before anything is read.
    const std::string outPath = temp / "output.txt";
    // The handle must be inheritable, and CreateProcessA gets TRUE for inheritance as well, for
    // the child to receive it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(output, INVALID_HANDLE_VALUE);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Without STARTF_USESTDHANDLES the three handles below are ignored; stdin is left as none.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    // The program path is quoted; arguments follow as given, so any argument with spaces needs its
    // own quotes.
    std::string command = "\"" + BuildTreeFile(SCRPACK_PATH) + "\" " + arguments;
    Outcome outcome;
    // The test folder is the child's current folder, so relative arguments such as in\m.toml and
    // test.exe resolve inside it.
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, temp.Path().c_str(),
                       &startup, &process)) {
      WaitForSingleObject(process.hProcess, INFINITE);
      GetExitCodeProcess(process.hProcess, &outcome.code);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    } else {
      ADD_FAILURE() << "cannot start " << command << ": " << GetLastError();
    }
    // Closed before reading and deleting: a handle open without FILE_SHARE_DELETE would make
    // DeleteFileA fail.
    CloseHandle(output);
    outcome.out = ReadTestFile(outPath);
    DeleteFileA(outPath.c_str());
    return outcome;
  }

  // The path is returned even when the build failed, so later steps fail with the build output
  // already reported.
  std::string BuildInstaller() {
    const Outcome build = Run("build in\\m.toml -o test.exe --stubs stubs");
    EXPECT_EQ(build.code, 0u) << build.out;
    return temp / "test.exe";
  }

  // Reads the installer's header, lets `change` alter it or the bytes, writes it back.
  template <typename Change>
  void Alter(const std::string& path, Change change) {
    std::string file = ReadTestFile(path);
    std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(file.data()), file.size());
    // The header sits right after the stub, format::StubSize bytes in, and is kHeaderSize bytes
    // long.
    auto headerBytes = bytes.subspan<format::StubSize, format::kHeaderSize>();
    format::PackageHeader header;
    // ASSERT inside a helper returns only from Alter; the calling test goes on with the file
    // unchanged.
    ASSERT_EQ(format::ParsePackageHeader(headerBytes, header), 0);
    // change may edit header fields, payload bytes or both; bytes it changes inside the header
    // range are overwritten by the write-back below.
    change(header, bytes);
    ASSERT_TRUE(format::WritePackageHeader(header, headerBytes));
    WriteTestFile(path, file);
  }

  TempFolder temp;
};

TEST_F(ScrpackExe, BuildsListsVerifiesAndExtracts) {
  BuildInstaller();
  const Outcome list = Run("list test.exe");
  EXPECT_EQ(list.code, 0u) << list.out;
  EXPECT_NE(list.out.find("title    \"Test\""), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("sea\\deep\\wave.bin"), std::string::npos) << list.out;

  const Outcome verify = Run("verify test.exe");
  EXPECT_EQ(verify.code, 0u) << verify.out;

  // The saver and the impborl stub land under out\windows, the rest under out\install; media lose
  // the "media" folder but keep their sub-folders.
  const Outcome extract = Run("extract test.exe -d out");
  ASSERT_EQ(extract.code, 0u) << extract.out;
  const struct {
    std::string input;
    const char* extracted;
  } files[] = {
      {"in\\licence.txt", "out\\install\\licence.txt"},
      {"in\\Test.scr", "out\\windows\\Test.scr"},
      {"in\\engine.dll", "out\\install\\engine.dll"},
      {"in\\two.dat", "out\\install\\two.dat"},
      {"in\\media\\fish.txt", "out\\install\\fish.txt"},
      {"in\\media\\sea\\deep\\wave.bin", "out\\install\\sea\\deep\\wave.bin"},
      {"stubs\\impborl-" + std::string(kBuildArch) + ".dll", "out\\windows\\impborl.dll"},
  };
  for (const auto& file : files)
    EXPECT_EQ(ReadTestFile(temp / file.extracted), ReadTestFile(temp / file.input)) << file.extracted;

  // Extracting again replaces what is there.
  WriteTestFile(temp / "out\\install\\licence.txt", "stale");
  const Outcome again = Run("extract test.exe -d out");
  ASSERT_EQ(again.code, 0u) << again.out;
  EXPECT_EQ(ReadTestFile(temp / "out\\install\\licence.txt"), Licence());
  // A 1240-byte settings block; 2 is the number of media files, fish.txt and wave.bin.
  std::string settings(1240, '\0');  // zeros, but for MediaCount at 212
  settings[212] = 2;
  EXPECT_TRUE(ReadTestFile(temp / "out\\install\\saver.dat") == settings);
}

TEST_F(ScrpackExe, CorruptImplodedEntryFailsVerifyAndLeavesNoPartialFile) {
  const std::string installer = BuildInstaller();
  Alter(installer, [](format::PackageHeader& header, std::span<std::uint8_t> bytes) {
    // The assertion checks that index 9 is an imploded entry before its bytes are changed.
    const format::PackageEntry& engine = header.Entries[9];
    ASSERT_TRUE(engine.Imploded());
    // XORs from StartOffset + 2 through EndOffset inclusive with 0x5A; the first two bytes stay as
    // they were.
    for (std::int64_t at = engine.StartOffset + 2; at <= engine.EndOffset; ++at)
      bytes[static_cast<std::size_t>(at)] ^= 0x5A;
  });
  const Outcome verify = Run("verify test.exe");
  // Damage gives exit code 3 from verify and 2 from extract, and the message names the file.
  EXPECT_EQ(verify.code, 3u) << verify.out;
  EXPECT_NE(verify.out.find("engine.dll"), std::string::npos) << verify.out;

  const Outcome extract = Run("extract test.exe -d out");
  EXPECT_EQ(extract.code, 2u) << extract.out;
  // No partly written engine.dll is left behind.
  EXPECT_FALSE(FileExists(temp / "out\\install\\engine.dll"));
}

TEST_F(ScrpackExe, HostileNameIsRefusedBeforeAnythingIsWritten) {
  const std::string installer = BuildInstaller();
  Alter(installer, [](format::PackageHeader& header, std::span<std::uint8_t>) {
    // The renamed entry climbs two folders above the output folder; the header is written back, so
    // the name is in the file.
    header.Entries[10].Name = "..\\..\\escaped.dat";
  });
  const Outcome extract = Run("extract test.exe -d out");
  EXPECT_EQ(extract.code, 2u) << extract.out;
  // The output folder itself is never made: the name is refused before any write.
  EXPECT_FALSE(DirectoryExists(temp / "out"));
  EXPECT_FALSE(FileExists(temp / "escaped.dat"));
  // One level above the test folder, where the path would have led.
  EXPECT_FALSE(FileExists(temp / "..\\escaped.dat"));
}

// A link planted below the output folder (a junction on Windows) must not carry
// a write out of it: at the first folder, deeper down, and at a file's place.
// Links to files are not among them: Wine shows them as plain files.
TEST_F(ScrpackExe, FolderLinkBelowTheOutputFolderIsRefused) {
  // Built once; each case plants a link, runs extract, then removes both trees so the next case
  // starts from nothing.
  BuildInstaller();
  const struct {
    const char* link;     // below the output folder
    // The tool names paths with forward slashes, so the expected text uses them.
    const char* message;  // what the refusal names
  } cases[] = {
      {"install", "out/install: is a link"},
      {"install\\sea", "out/install/sea: is a link"},
      {"install\\licence.txt", "out/install/licence.txt: is a link"},
  };
  for (const auto& place : cases) {
    SCOPED_TRACE(place.link);
    const std::string elsewhere = temp / "elsewhere";
    ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
    const std::string link = temp / "out\\" + place.link;
    // Makes the folders above the link, cut at its last backslash: for "install\\sea" that is
    // out\install\, so sea itself becomes the link.
    CreateFolderPath(link.substr(0, link.rfind('\\') + 1));
    {
      // The link goes away at the end of this block, before the target folder is listed.
      UnixLink planted(elsewhere, link);
      ASSERT_TRUE(IsFolderLink(link));

      const Outcome extract = Run("extract test.exe -d out");
      EXPECT_EQ(extract.code, 2u) << extract.out;
      EXPECT_NE(extract.out.find(place.message), std::string::npos) << extract.out;
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((elsewhere + "\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
      const std::string name = found.cFileName;
      // Only "." and ".." may be in the target: any other name was written through the link.
      EXPECT_TRUE(name == "." || name == "..") << "written outside: " << name;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // Both trees go, so the next case's CreateDirectoryA for elsewhere succeeds and out starts
    // empty.
    DeleteFolderTree(temp / "out\\");
    DeleteFolderTree(elsewhere + "\\");
  }
}

}  // namespace
