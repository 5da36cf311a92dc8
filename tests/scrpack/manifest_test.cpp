// scrpack's portable code in-process: text conversion, the manifest reader
// and a build-and-verify round trip in memory.
#include "scrpack/manifest.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "scrpack/ansi.h"
#include "scrpack/builder.h"
#include "scrpack/errors.h"
#include "scrpack/verify.h"
#include "memory_input.h"

namespace {

using scrpack::ParseManifest;
using scrpack_test::MemoryInput;

// Bytes 1 to 255 each appear once, and byte zero is left out. Each byte must convert to UTF-8 and
// back unchanged, so the reverse conversion has to succeed for all of them.
TEST(Ansi, EveryByteSurvivesTheTripThroughUtf8) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  const auto back = scrpack::Utf8ToAnsi(scrpack::AnsiToUtf8(all));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, all);
}

// Utf8ToAnsi returns an optional. It is empty both for well-formed characters outside the code
// page and for malformed UTF-8, such as a truncated or overlong sequence. AnsiToUtf8 returns a
// plain string.
TEST(Ansi, CodePage1252CharactersAndNothingElse) {
  EXPECT_EQ(scrpack::Utf8ToAnsi("Caf\xC3\xA9 \xE2\x82\xAC"), std::string("Caf\xE9 \x80"));
  EXPECT_EQ(scrpack::AnsiToUtf8("\x80\x81"), "\xE2\x82\xAC\xC2\x81");
  EXPECT_FALSE(scrpack::Utf8ToAnsi("\xE4\xB8\xAD").has_value());  // a CJK character
  EXPECT_FALSE(scrpack::Utf8ToAnsi("\xC3").has_value());          // cut short
  EXPECT_FALSE(scrpack::Utf8ToAnsi("\xC0\xAF").has_value());      // overlong "/"
}

// The second argument to ParseManifest is the file name that error messages start with, as the
// BadManifests cases show.
TEST(Manifest, ReadsEveryPart) {
  const scrpack::Manifest manifest = ParseManifest(R"(
title = "Caf\u00e9 Saver"
type = "silent"
arch = "win64"
stub = "stubs/install.exe"
[options]
show_license = true
require_flash = true
[compression]
method = "implode"
dictionary = 2048
[license]
file = "licence.txt"
mode = "ascii"
[saver]
file = "bin/Caf.scr"
name = "Cafe.scr"
method = "store"
[[engine]]
file = "e1.dll"
[[engine]]
file = "e2.dll"
[data]
settings = "settings.bin"
media_dir = "media"
[data.media_compression]
method = "auto"
[[data.media]]
file = "x/fish.jpg"
path = "images/fish.jpg"
type = 3
)",
                                                   "m.toml");
  // The title is stored in the single-byte code page, so the escaped character in the TOML source
  // becomes one byte.
  EXPECT_EQ(manifest.title, "Caf\xE9 Saver");
  // A string type is mapped to its numeric installer type; "silent" becomes 4.
  EXPECT_EQ(manifest.installerType, 4);
  EXPECT_EQ(manifest.arch, scrpack::Arch::kWin64);
  EXPECT_EQ(manifest.stub, "stubs/install.exe");
  EXPECT_TRUE(manifest.showLicense);
  EXPECT_TRUE(manifest.requireFlash);
  EXPECT_FALSE(manifest.openCompanion);
  // The four entries are the license, the saver and the two engines, in that order, each placed in
  // a fixed slot.
  ASSERT_EQ(manifest.entries.size(), 4u);
  EXPECT_EQ(manifest.entries[0].slot, 4u);
  // Entries with no method of their own take [compression] as their default, and the dictionary
  // size is inherited with it.
  EXPECT_EQ(manifest.entries[0].compression.method,
            scrpack::Method::kImplode);  // from [compression]
  EXPECT_EQ(manifest.entries[0].compression.mode, codec::LiteralMode::Ascii);
  EXPECT_EQ(manifest.entries[0].compression.dictionary, 2048u);
  EXPECT_EQ(manifest.entries[1].slot, 6u);
  // The saver keeps its name and its own "store" method, which overrides the default.
  EXPECT_EQ(manifest.entries[1].name, "Cafe.scr");
  EXPECT_EQ(manifest.entries[1].compression.method, scrpack::Method::kStore);
  // The second engine lands in slot 10.
  EXPECT_EQ(manifest.entries[3].slot, 10u);
  ASSERT_TRUE(manifest.data.has_value());
  ASSERT_EQ(manifest.data->media.size(), 1u);
  // The forward slash in the manifest path is stored as a backslash.
  EXPECT_EQ(manifest.data->media[0].path, "images\\fish.jpg");
  EXPECT_EQ(manifest.data->media[0].type, 3);
  EXPECT_EQ(manifest.data->media[0].compression.method, scrpack::Method::kAuto);
  // media_compression overrides only the method, so the dictionary still comes from [compression].
  EXPECT_EQ(manifest.data->media[0].compression.dictionary, 2048u);
}

// label names the case, text is the manifest source, and says must appear somewhere in the error
// message.
struct BadManifest {
  const char* label;
  const char* text;
  const char* says;
};

// This makes gtest print the label rather than the raw struct bytes when a case fails.
void PrintTo(const BadManifest& bad, std::ostream* out) { *out << bad.label; }

class BadManifests : public testing::TestWithParam<BadManifest> {};

// A FileError passes if its message contains the expected text. Acceptance hits FAIL, and any
// other exception type escapes and fails the test.
TEST_P(BadManifests, NameTheFilePlaceAndProblem) {
  try {
    ParseManifest(GetParam().text, "m.toml");
    FAIL() << "accepted";
  } catch (const scrpack::FileError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().says), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadManifests,
    testing::Values(
        BadManifest{"Syntax", "title = \"x", "m.toml:1:"},
        BadManifest{"NoTitle", "type = 1", "m.toml:1:1: the manifest needs a title"},
        BadManifest{"UnknownKey", "title = \"x\"\nsurprise = 1",
                    "m.toml:2:1: unknown key surprise"},
        BadManifest{"UnknownNestedKey",
                    "title = \"x\"\n[saver]\nfile = \"a.scr\"\nmethd = \"store\"",
                    "m.toml:4:1: unknown key saver.methd"},
        BadManifest{"WrongType", "title = 5", "m.toml:1:9: title must be a string"},
        BadManifest{"TitleTooLong",
                    "title = \"0123456789012345678901234567890123456789012345678901234567890"
                    "123456\"",
                    "title is 67 bytes long"},
        BadManifest{"TitleLeavesTheFolder", "title = '..\\Fonts'",
                    "title names the install folder"},
        BadManifest{"TitleOutside1252", "title = \"\u4e2d\"", "code page 1252"},
        BadManifest{"BadType", "title = \"x\"\ntype = \"movie\"", "m.toml:2:8: type must be"},
        BadManifest{"BadMethod", "title = \"x\"\n[compression]\nmethod = \"zip\"",
                    "compression.method must be auto, store or implode"},
        BadManifest{"BadDictionary", "title = \"x\"\n[preview]\nfile = \"p.bmp\"\ndictionary = 512",
                    "preview.dictionary must be 1024, 2048 or 4096"},
        BadManifest{"EntryWithoutFile", "title = \"x\"\n[preview]\nname = \"p.bmp\"",
                    "preview: needs a file"},
        BadManifest{"NameWithFolder",
                    "title = \"x\"\n[preview]\nfile = \"p.bmp\"\nname = \"a\\\\p.bmp\"",
                    "preview.name must be a plain file name"},
        BadManifest{
            "FourEngines",
            "title = "
            "\"x\"\n[[engine]]\nfile=\"a\"\n[[engine]]\nfile=\"b\"\n[[engine]]\nfile=\"c\"\n"
            "[[engine]]\nfile=\"d\"",
            "m.toml:8:1: there are three engine slots"},
        BadManifest{"MediaLeavesTheFolder",
                    "title = \"x\"\n[data]\n[[data.media]]\nfile = \"a.jpg\"\npath = \"../a.jpg\"",
                    "data.media[1].path must be a relative path"},
        BadManifest{"DataFileAndMedia",
                    "title = \"x\"\n[data]\nfile = \"d.sdt\"\nmedia_dir = \"media\"", "not both"}),
    [](const testing::TestParamInfo<BadManifest>& info) { return info.param.label; });

TEST(BuildAndVerify, InMemory) {
  // Repeated bytes shrink well under implode, so "auto" compresses entries built from this text.
  const std::string text(5000, 'a');
  MemoryInput stub(std::string(100, 'S'), "stub");
  MemoryInput codecFile(std::string(50, 'C'), "codec");
  MemoryInput preview("picture", "preview");
  MemoryInput saver("saver program", "saver");
  MemoryInput media(text, "media");
  MemoryInput engine(text + "engine", "engine");

  std::stringstream data;
  // BuildSaverData writes into the stream and returns the data size. Only that many bytes are then
  // used as the data file.
  const std::uint64_t dataSize = scrpack::BuildSaverData(
      {}, {{"pics\\a.txt", &media, {scrpack::Method::kImplode}, 0}}, data, "data");
  MemoryInput dataInput(data.str().substr(0, dataSize), "data");

  scrpack::PackagePlan plan;
  plan.header.Title = "Memory";
  plan.stub = &stub;
  // The slots array is indexed by slot number, and unset slots stay empty.
  plan.slots[1] = scrpack::EntrySource{"impborl.dat", &codecFile, {scrpack::Method::kImplode}};
  plan.slots[3] = scrpack::EntrySource{"preview.bmp", &preview, {}};
  plan.slots[6] = scrpack::EntrySource{"memory.scr", &saver, {}};
  plan.slots[8] = scrpack::EntrySource{"memory.sdt", &dataInput, {scrpack::Method::kImplode}};
  for (std::size_t k = 9; k <= 11; ++k)
    plan.slots[k] = scrpack::EntrySource{"e" + std::to_string(k), &engine, {}};
  std::stringstream package;
  const scrpack::BuiltPackage built = scrpack::BuildPackage(plan, package, "package");
  EXPECT_EQ(built.header.Entries[1].Compressed, 0);  // the codec is stored whatever the plan says
  EXPECT_EQ(built.header.Entries[8].Compressed, 1);
  EXPECT_EQ(built.header.Entries[9].Compressed, 1);  // "auto" implodes what shrinks...
  EXPECT_EQ(built.header.Entries[3].Compressed, 0);  // ...and stores what does not

  // Only the first built.size bytes of the stream form the package that gets verified.
  MemoryInput result(package.str().substr(0, built.size), "package");
  // The factory hands VerifyPackage a fresh in-memory stream each time it needs scratch space.
  const auto scratch = [] { return std::make_unique<std::stringstream>(); };
  const format::Problems problems = scrpack::VerifyPackage(result, scratch);
  // An intact package must yield no problems, and each problem reported becomes its own test
  // failure.
  for (const auto& problem : problems) ADD_FAILURE() << problem.message;

  std::string damaged = package.str().substr(0, built.size);
  // Flipping one byte ten bytes into slot 9's stored data must produce exactly one problem. That
  // problem is attributed to slot 9 by number and name, and rfind from position 0 checks that the
  // message starts that way.
  damaged[static_cast<std::size_t>(built.header.Entries[9].StartOffset) + 10] ^= 0x55;
  MemoryInput bad(damaged, "package");
  const format::Problems found = scrpack::VerifyPackage(bad, scratch);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].message.rfind("slot 9 \"e9\": ", 0), 0u) << found[0].message;
}

// The installer loads exactly "impborl.dll" from the Windows folder, and the
// codec slot is written there under its name with the extension ".dll".
struct CodecName {
  const char* name;
  // Whether BuildPackage is expected to accept this codec name.
  bool accepted;
};

void PrintTo(const CodecName& codec, std::ostream* out) { *out << codec.name; }

class CodecNames : public testing::TestWithParam<CodecName> {};

// Only a stem of exactly "impborl" with at most one extension is built. "impborl.dll.dat" has the
// stem "impborl.dll", so it is refused.
TEST_P(CodecNames, OnlyTheStemImpborlIsBuilt) {
  MemoryInput stub("stub", "stub");
  MemoryInput file("file", "file");
  MemoryInput data(std::string(1240, '\0'), "data");  // settings only, no media
  scrpack::PackagePlan plan;
  plan.header.Title = "Codec";
  plan.header.InstallerType = 4;  // silent: no preview needed
  plan.stub = &stub;
  plan.slots[1] = scrpack::EntrySource{GetParam().name, &file, {}};
  // Slot 8 gets the data input, and slots 9 to 11 reuse the plain file.
  for (const std::size_t k : {8, 9, 10, 11})
    plan.slots[k] = scrpack::EntrySource{"f" + std::to_string(k), k == 8 ? &data : &file, {}};
  plan.slots[6] = scrpack::EntrySource{"Codec.scr", &file, {}};
  std::stringstream package;
  try {
    scrpack::BuildPackage(plan, package, "package");
    // Reaching this line means the build succeeded.
    EXPECT_TRUE(GetParam().accepted);
  } catch (const scrpack::PlanError& error) {
    EXPECT_FALSE(GetParam().accepted) << error.what();
    EXPECT_NE(std::string(error.what())
                  .find("slot 1 (codec): the codec must be stored with the "
                        "stem \"impborl\""),
              std::string::npos)
        << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Names, CodecNames,
                         testing::Values(CodecName{"impborl.dat", true}, CodecName{"impborl", true},
                                         CodecName{"codec.dat", false},
                                         CodecName{"impborl.dll.dat", false},
                                         CodecName{"impborl2.dat", false}),
                         [](const testing::TestParamInfo<CodecName>& info) {
                           // gtest parameter names may hold only letters, digits and underscores,
                           // so each dot becomes an underscore, turning "impborl.dat" into
                           // "impborl_dat".
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

}  // namespace
