// scrpack run as a user runs it: build, list, verify and extract real files in
// a temporary folder. Expected offsets are worked out by hand from the layout
// tables; StormLib explodes what our codec imploded.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "scrpack/pictures.h"

namespace fs = std::filesystem;

// StormLib's PKWARE DCL explode, an independent implementation.
extern "C" unsigned int explode(unsigned int (*read)(char* buffer, unsigned int* size, void* param),
                                void (*write)(char* buffer, unsigned int* size, void* param),
                                char* work, void* param);

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kHeader = 667136;     // StubSize: where the header starts
constexpr std::size_t kFirstData = 670568;  // StubSize + 3432
std::size_t Slot(std::size_t k) { return kHeader + 72 + 280 * k; }
constexpr std::size_t kStart = 256, kEnd = 260, kKind = 264, kCompressed = 268, kPacked = 272,
                      kUnpacked = 276;

Bytes Pattern(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  for (auto& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(seed >> 16);
  }
  return bytes;
}

Bytes Text(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i)
    text += "Line " + std::to_string(i % 17) + " of the licence text.\r\n";
  return Bytes(text.begin(), text.end());
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const fs::path& path, const std::string& text) {
  WriteFile(path, Bytes(text.begin(), text.end()));
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::int32_t I32(const Bytes& bytes, std::size_t offset) {
  return static_cast<std::int32_t>(bytes.at(offset) | bytes.at(offset + 1) << 8 |
                                   bytes.at(offset + 2) << 16 |
                                   static_cast<std::uint32_t>(bytes.at(offset + 3)) << 24);
}

void PutI32(Bytes& bytes, std::size_t offset, std::int32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes.at(offset + i) = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

void PutName(Bytes& bytes, std::size_t offset, const std::string& name) {
  bytes.at(offset) = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset) + 1);
}

std::string Str(const Bytes& bytes, std::size_t offset, std::size_t size) {
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                     bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Every file below `root`, relative, for "nothing written elsewhere" checks.
std::vector<std::string> Listing(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(root))
    files.push_back(item.path().lexically_relative(root));
  std::sort(files.begin(), files.end());
  return files;
}

class Scrpack : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/scrpack-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    inputs_ = dir_ / "in";
    WriteFile(inputs_ / "stub.exe", Bytes(1000, 'S'));
    WriteFile(inputs_ / "codec.dll", Bytes(100, 'C'));
    WriteFile(inputs_ / "preview.bmp", Bytes(10, 'P'));
    WriteFile(inputs_ / "license.txt", Bytes(5, 'L'));
    WriteFile(inputs_ / "Gold.scr", Bytes(20, 'G'));
    WriteFile(inputs_ / "e1.dll", Bytes(1, '1'));
    WriteFile(inputs_ / "e2.dat", Bytes(2, '2'));
    WriteFile(inputs_ / "e3.dat", Bytes(3, '3'));
    WriteFile(inputs_ / "gold.sdt", Bytes(1240, 0));
  }

  void TearDown() override { fs::remove_all(dir_); }

  Outcome Scr(const std::vector<std::string>& args) {
    std::string command = "'" SCRPACK_PROGRAM "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    command +=
        " >'" + (dir_ / "stdout").string() + "' 2>'" + (dir_ / "stderr").string() + "' </dev/null";
    const int status = std::system(command.c_str());
    Outcome run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const Bytes out = ReadFile(dir_ / "stdout");
    const Bytes err = ReadFile(dir_ / "stderr");
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    fs::remove(dir_ / "stdout");
    fs::remove(dir_ / "stderr");
    return run;
  }

  // Builds `manifest` (placed among the inputs) into dir/name; fails the test otherwise.
  fs::path Build(const std::string& manifest, const std::string& name = "out.exe") {
    WriteFile(inputs_ / "m.toml", manifest);
    const fs::path output = dir_ / name;
    const Outcome run = Scr({"build", (inputs_ / "m.toml").string(), "-o", output.string()});
    EXPECT_EQ(run.code, 0) << run.err;
    return output;
  }

  fs::path dir_;
  fs::path inputs_;
};

// Every slot filled except the Flash installer, the companion and slot 7;
// everything stored, so that every offset follows from the input sizes.
const std::string kGoldManifest = R"(
title = "Gold"
type = "jpeg"
stub = "stub.exe"
codec = "codec.dll"
[options]
show_license = true
offer_display_panel = true
[compression]
method = "store"
[preview]
file = "preview.bmp"
[license]
file = "license.txt"
[saver]
file = "Gold.scr"
[data]
file = "gold.sdt"
[[engine]]
file = "e1.dll"
[[engine]]
file = "e2.dat"
[[engine]]
file = "e3.dat"
)";

TEST_F(Scrpack, BuildWritesTheLayoutByteForByte) {
  const Bytes file = ReadFile(Build(kGoldManifest));
  // Data: codec 100, preview 10, licence 5, saver 20, data 1240, engines 1+2+3.
  ASSERT_EQ(file.size(), 671949u);

  EXPECT_EQ(Bytes(file.begin(), file.begin() + 1000), Bytes(1000, 'S'));
  EXPECT_EQ(std::count(file.begin() + 1000, file.begin() + kHeader, 0),
            667136 - 1000);  // zero padding

  EXPECT_EQ(file[667136], 8);  // InstallerType
  EXPECT_EQ(file[667137], 1);  // ShowLicense
  EXPECT_EQ(file[667138], 0);  // OpenCompanion
  EXPECT_EQ(file[667139], 0);  // reserved
  EXPECT_EQ(file[667140], 0);  // RequireFlash
  EXPECT_EQ(file[667141], 1);  // OfferDisplayPanel
  EXPECT_EQ(Str(file, 667142, 5), std::string("Gold\0", 5));

  // Slot 0 describes the program image.
  EXPECT_EQ(file[667208], 11);
  EXPECT_EQ(Str(file, 667209, 11), "install.exe");
  EXPECT_EQ(I32(file, 667208 + kStart), 0);
  EXPECT_EQ(I32(file, 667208 + kEnd), 667135);
  EXPECT_EQ(I32(file, 667208 + kKind), 6);
  EXPECT_EQ(file[667208 + kCompressed], 0);
  EXPECT_EQ(I32(file, 667208 + kUnpacked), 667136);

  // Slot 1 at 667488: the codec, first behind the header.
  EXPECT_EQ(Str(file, 667489, 11), "impborl.dat");
  EXPECT_EQ(I32(file, 667488 + kStart), 670568);
  EXPECT_EQ(I32(file, 667488 + kEnd), 670667);
  EXPECT_EQ(I32(file, 667488 + kKind), 3);
  EXPECT_EQ(I32(file, 667488 + kUnpacked), 100);
  EXPECT_EQ(file[670568], 'C');

  // Slot 2 at 667768, absent: both offsets where slot 3 begins, sizes 0, kind 3.
  EXPECT_EQ(file[667768], 0);
  EXPECT_EQ(I32(file, 667768 + kStart), 670668);
  EXPECT_EQ(I32(file, 667768 + kEnd), 670668);
  EXPECT_EQ(I32(file, 667768 + kKind), 3);
  EXPECT_EQ(I32(file, 667768 + kPacked), 0);
  EXPECT_EQ(I32(file, 667768 + kUnpacked), 0);

  // Slot 3 at 668048: the preview right behind the codec.
  EXPECT_EQ(I32(file, 668048 + kStart), 670668);
  EXPECT_EQ(I32(file, 668048 + kEnd), 670677);
  EXPECT_EQ(I32(file, 668048 + kKind), 5);

  // Slot 5 at 668608 absent between the licence (670678..670682) and the saver.
  EXPECT_EQ(I32(file, 668608 + kStart), 670683);
  EXPECT_EQ(I32(file, 668608 + kEnd), 670683);
  EXPECT_EQ(I32(file, 668608 + kKind), 5);

  // Slot 6 at 668888: the screen saver, kind 2.
  EXPECT_EQ(file[668888], 8);
  EXPECT_EQ(Str(file, 668889, 8), "Gold.scr");
  EXPECT_EQ(I32(file, 668888 + kStart), 670683);
  EXPECT_EQ(I32(file, 668888 + kKind), 2);

  // Slot 7 at 669168 absent, pointing at the saver data (slot 8 at 669448).
  EXPECT_EQ(I32(file, 669168 + kStart), 670703);
  EXPECT_EQ(I32(file, 669168 + kKind), 5);
  EXPECT_EQ(I32(file, 669448 + kStart), 670703);
  EXPECT_EQ(I32(file, 669448 + kEnd), 671942);
  EXPECT_EQ(I32(file, 669448 + kKind), 4);

  // Slot 11 at 670288: the last entry ends at the last byte of the file.
  EXPECT_EQ(I32(file, 670288 + kStart), 671946);
  EXPECT_EQ(I32(file, 670288 + kEnd), 671948);
  EXPECT_EQ(Str(file, 671946, 3), "333");
}

TEST_F(Scrpack, SixtyFourCharacterTitleFillsTheFieldWithoutAZero) {
  std::string manifest = kGoldManifest;
  const std::string title(64, 'T');
  manifest.replace(manifest.find("\"Gold\""), 6, "\"" + title + "\"");
  const Bytes file = ReadFile(Build(manifest));
  EXPECT_EQ(Str(file, 667142, 64), title);
  EXPECT_EQ(file[667206], 0);  // alignment
  EXPECT_EQ(file[667207], 0);
  const Outcome list = Scr({"list", (dir_ / "out.exe").string(), "--json"});
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(nlohmann::json::parse(list.out)["title"], title);
}

// One option at a time: each lands in its own header byte and is listed under
// its own name, so two options that trade places cannot pass.
TEST_F(Scrpack, EachOptionHasItsOwnByteAndName) {
  WriteFile(inputs_ / "flash.exe", Bytes(7, 'F'));
  WriteFile(inputs_ / "readme.txt", Bytes(6, 'R'));
  const std::string withEveryFile = Replaced(kGoldManifest, "[preview]",
                                             "[flash]\nfile = \"flash.exe\"\n"
                                             "[companion]\nfile = \"readme.txt\"\n[preview]");
  const struct {
    const char* option;
    std::size_t offset;  // inside the header
  } options[] = {
      {"show_license", 1}, {"open_companion", 2}, {"require_flash", 4}, {"offer_display_panel", 5}};
  for (const auto& chosen : options) {
    const std::string manifest =
        Replaced(withEveryFile, "show_license = true\noffer_display_panel = true",
                 std::string(chosen.option) + " = true");
    const Bytes file = ReadFile(Build(manifest));
    ASSERT_GT(file.size(), kHeader + 6) << chosen.option;
    const Outcome list = Scr({"list", (dir_ / "out.exe").string(), "--json"});
    ASSERT_EQ(list.code, 0) << list.err;
    const auto listed = nlohmann::json::parse(list.out)["options"];
    for (const auto& other : options) {
      const bool set = other.offset == chosen.offset;
      EXPECT_EQ(file[kHeader + other.offset], set ? 1 : 0) << chosen.option << " " << other.option;
      EXPECT_EQ(listed[other.option], set) << chosen.option << " " << other.option;
    }
    EXPECT_EQ(file[kHeader + 3], 0) << chosen.option;  // reserved
  }
}

// A silent installer shows no preview, so it needs none.
TEST_F(Scrpack, SilentInstallerNeedsNoPreview) {
  const std::string manifest =
      Replaced(Replaced(kGoldManifest, "type = \"jpeg\"", "type = \"silent\""),
               "[preview]\nfile = \"preview.bmp\"\n", "");
  const fs::path package = Build(manifest);
  const Outcome verify = Scr({"verify", package.string()});
  EXPECT_EQ(verify.code, 0) << verify.out << verify.err;
  const Bytes file = ReadFile(package);
  EXPECT_EQ(file.at(kHeader), 4);
  EXPECT_EQ(file.at(Slot(3)), 0);  // absent
}

// "auto" implodes first and stores what does not shrink over the imploded
// bytes; the longer imploded tail must not stay behind the last entry.
TEST_F(Scrpack, AutoStoredLastFileIsCutWhereItEnds) {
  const Bytes noise = Pattern(5000, 7);
  WriteFile(inputs_ / "e3.dat", noise);
  const Bytes file =
      ReadFile(Build(Replaced(kGoldManifest, "method = \"store\"", "method = \"auto\"")));
  ASSERT_EQ(file.at(Slot(11) + kCompressed), 0);  // stored after all
  EXPECT_EQ(file.at(Slot(10) + kCompressed), 0);  // two bytes: nothing to gain either
  EXPECT_EQ(file.at(Slot(3) + kCompressed), 1);   // ten equal bytes shrink
  const auto end = static_cast<std::size_t>(I32(file, Slot(11) + kEnd));
  EXPECT_EQ(end - static_cast<std::size_t>(I32(file, Slot(11) + kStart)) + 1, noise.size());
  EXPECT_EQ(file.size(), end + 1);
  EXPECT_EQ(Bytes(file.end() - static_cast<std::ptrdiff_t>(noise.size()), file.end()), noise);

  // The same for the last media file of a saver data file.
  const fs::path data = dir_ / "d.sdt";
  const Outcome build =
      Scr({"data", "build", "-o", data.string(), "--method", "auto",
           (inputs_ / "e1.dll").string() + "=a.bin", (inputs_ / "e3.dat").string() + "=noise.bin"});
  ASSERT_EQ(build.code, 0) << build.err;
  const Bytes dataFile = ReadFile(data);
  const std::size_t lastRecord = static_cast<std::size_t>(I32(dataFile, 1240 + 264 + 260));
  EXPECT_EQ(dataFile.size(), lastRecord + 44 + noise.size());
  EXPECT_EQ(Bytes(dataFile.end() - static_cast<std::ptrdiff_t>(noise.size()), dataFile.end()),
            noise);
}

// Media in sub-folders, a settings block and both kinds of storage.
std::string MediaManifest(const std::string& method, const std::string& dataMethod) {
  return R"(
title = "Round Trip"
stub = "stub.exe"
codec = "codec.dll"
[options]
show_license = true
[compression]
method = ")" +
         method + R"("
[preview]
file = "preview.bmp"
[license]
file = "licence.txt"
mode = "ascii"
dictionary = 1024
[saver]
file = "Gold.scr"
[[engine]]
file = "engine.dll"
[[engine]]
file = "e2.dat"
[[engine]]
file = "e3.dat"
[data]
name = "round.sdt"
settings = "settings.bin"
media_dir = "media"
method = ")" +
         dataMethod + R"("
[[data.media]]
file = "extra/deep.bin"
path = 'one\two\deep.bin'
type = 7
)";
}

class MediaPackage : public Scrpack {
 protected:
  fs::path MakePackage(const std::string& method, const std::string& dataMethod) {
    WriteFile(inputs_ / "licence.txt", Text(300));
    WriteFile(inputs_ / "engine.dll", Pattern(20000, 1) + Text(100));
    Bytes settings = Pattern(1240, 2);
    PutI32(settings, 212, 77);  // replaced by the real count
    WriteFile(inputs_ / "settings.bin", settings);
    WriteFile(inputs_ / "media/fish.txt", Text(50));
    WriteFile(inputs_ / "media/sea/empty.txt", Bytes());
    WriteFile(inputs_ / "media/sea/waves.bin", Text(80));
    WriteFile(inputs_ / "extra/deep.bin", Text(10));
    return Build(MediaManifest(method, dataMethod));
  }

  static Bytes EngineBytes() { return Pattern(20000, 1) + Text(100); }
};

// Authors and packagers check downloads by hash: the same inputs give the same
// bytes, imploded entries and media included.
TEST_F(MediaPackage, SameInputsGiveTheSameFile) {
  const Bytes first = ReadFile(MakePackage("implode", "implode"));
  fs::rename(dir_ / "out.exe", dir_ / "first.exe");
  const Bytes second = ReadFile(MakePackage("implode", "implode"));
  ASSERT_GT(first.size(), kFirstData);
  EXPECT_TRUE(first == second);
}

// Each file is imploded on its own, so how many are imploded at once changes
// nothing in the output: `build` (entries and media) and `data build`.
TEST_F(MediaPackage, OneJobAndFourWriteTheSameBytes) {
  // More media files than four workers take at once; "auto" stores the noise.
  for (int i = 0; i < 12; ++i) {
    WriteFile(inputs_ / ("media/more/m" + std::to_string(i) + ".bin"),
              i % 3 == 0 ? Pattern(20000 + static_cast<std::size_t>(i), static_cast<std::uint32_t>(i))
                         : Text(100 + 40 * static_cast<std::size_t>(i)));
  }
  MakePackage("auto", "auto");
  const std::vector<std::vector<std::string>> commands = {
      {"build", (inputs_ / "m.toml").string()},
      {"data", "build", "--dir", (inputs_ / "media").string()},
  };
  for (const auto& command : commands) {
    std::vector<Bytes> outputs;
    for (const char* jobs : {"1", "4"}) {
      std::vector<std::string> args = command;
      const fs::path output = dir_ / (std::string("jobs") + jobs);
      args.insert(args.end(), {"-o", output.string(), "--jobs", jobs});
      const Outcome run = Scr(args);
      ASSERT_EQ(run.code, 0) << run.err;
      outputs.push_back(ReadFile(output));
    }
    EXPECT_GT(outputs[0].size(), 4 * 20000u) << command[0];  // the noise, stored, is in it
    EXPECT_TRUE(outputs[0] == outputs[1]) << command[0];
  }
  EXPECT_EQ(Scr({"build", (inputs_ / "m.toml").string(), "-o", (dir_ / "x").string(), "--jobs", "0"}).code, 1);
}

class RoundTrip : public MediaPackage, public testing::WithParamInterface<const char*> {};

TEST_P(RoundTrip, ListVerifyAndExtractGiveBackEveryFile) {
  const fs::path package = MakePackage(GetParam(), GetParam());
  const bool imploded =
      std::string(GetParam()) != "store";  // auto implodes what shrinks: all of these
  const Outcome list = Scr({"list", package.string(), "--json"});
  ASSERT_EQ(list.code, 0) << list.err;
  const auto json = nlohmann::json::parse(list.out);
  EXPECT_EQ(json["slots"][1]["compressed"], false);  // the codec is never imploded
  EXPECT_EQ(json["slots"][4]["compressed"], imploded);
  EXPECT_EQ(json["slots"][4]["destination"], "install/licence.txt");
  EXPECT_EQ(json["slots"][6]["destination"], "windows/Gold.scr");
  EXPECT_EQ(json["slots"][1]["destination"], "windows/impborl.dll");
  const auto& rows = json["saver_data"]["rows"];
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]["path"], "fish.txt");
  EXPECT_EQ(rows[1]["path"], "sea\\empty.txt");
  EXPECT_EQ(rows[3]["path"], "one\\two\\deep.bin");
  EXPECT_EQ(rows[3]["type"], 7);
  EXPECT_EQ(rows[0]["compressed"], imploded);
  EXPECT_TRUE(json["problems"].empty());

  const Outcome verify = Scr({"verify", package.string()});
  EXPECT_EQ(verify.code, 0) << verify.out << verify.err;

  const fs::path out = dir_ / "x";
  const Outcome extract = Scr({"extract", package.string(), "-d", out.string()});
  ASSERT_EQ(extract.code, 0) << extract.err;
  EXPECT_EQ(ReadFile(out / "install/licence.txt"), Text(300));
  EXPECT_EQ(ReadFile(out / "install/engine.dll"), EngineBytes());
  EXPECT_EQ(ReadFile(out / "windows/impborl.dll"), Bytes(100, 'C'));
  EXPECT_EQ(ReadFile(out / "windows/Gold.scr"), Bytes(20, 'G'));
  EXPECT_EQ(ReadFile(out / "install/fish.txt"), Text(50));
  EXPECT_EQ(ReadFile(out / "install/sea/waves.bin"), Text(80));
  EXPECT_EQ(ReadFile(out / "install/one/two/deep.bin"), Text(10));
  EXPECT_FALSE(fs::exists(out / "install/sea/empty.txt"));  // a media file of size 0 writes nothing
  Bytes settings = Pattern(1240, 2);
  PutI32(settings, 212, 4);
  EXPECT_EQ(ReadFile(out / "install/saver.dat"), settings);
}

INSTANTIATE_TEST_SUITE_P(Methods, RoundTrip, testing::Values("store", "implode", "auto"));

struct StormIo {
  const Bytes* in;
  std::size_t position;
  Bytes out;
};

unsigned int StormRead(char* buffer, unsigned int* size, void* param) {
  auto& io = *static_cast<StormIo*>(param);
  const std::size_t count = std::min<std::size_t>(*size, io.in->size() - io.position);
  std::copy_n(io.in->begin() + static_cast<std::ptrdiff_t>(io.position), count, buffer);
  io.position += count;
  return static_cast<unsigned int>(count);
}

void StormWrite(char* buffer, unsigned int* size, void* param) {
  auto& io = *static_cast<StormIo*>(param);
  io.out.insert(io.out.end(), buffer, buffer + *size);
}

TEST_F(MediaPackage, ImplodedEntriesExplodeWithStormLib) {
  const Bytes file = ReadFile(MakePackage("implode", "store"));
  // Slot 4 (ASCII literals, 1024-byte dictionary) and slot 9 (binary, 4096).
  for (const std::size_t k : {4u, 9u}) {
    ASSERT_EQ(file[Slot(k) + kCompressed], 1) << k;
    const auto start = static_cast<std::size_t>(I32(file, Slot(k) + kStart));
    const auto end = static_cast<std::size_t>(I32(file, Slot(k) + kEnd));
    const Bytes stored(file.begin() + static_cast<std::ptrdiff_t>(start),
                       file.begin() + static_cast<std::ptrdiff_t>(end + 1));
    EXPECT_EQ(I32(file, Slot(k) + kPacked), static_cast<std::int32_t>(stored.size()));
    StormIo io{&stored, 0, {}};
    std::vector<char> work(64 * 1024);
    ASSERT_EQ(explode(StormRead, StormWrite, work.data(), &io), 0u) << k;
    EXPECT_EQ(io.out, k == 4 ? Text(300) : EngineBytes()) << k;
  }
}

// A damaged or hostile copy of a sound package: what verify says, and that
// extract refuses it without writing outside its folder.
struct Damage {
  const char* label;
  std::function<void(Bytes&)> apply;
  int verifyCode;
  std::string verifySays;
  bool refusedBeforeWriting;  // else stopped part-way, inside the output folder
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.label; }

std::size_t DataStart(const Bytes& file) {
  return static_cast<std::size_t>(I32(file, Slot(8) + kStart));
}
// The saver data table: rows at 1240 + 264 * (n - 1); records behind row 4.
std::size_t Row(const Bytes& file, std::size_t n) { return DataStart(file) + 1240 + 264 * (n - 1); }

void PutMediaName(Bytes& file, std::size_t row, const std::string& name) {
  std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(Row(file, row) + 2), 256, 0);
  std::copy(name.begin(), name.end(),
            file.begin() + static_cast<std::ptrdiff_t>(Row(file, row) + 2));
}

void Scramble(Bytes& file, std::size_t start, std::size_t count) {
  const Bytes noise = Pattern(count, 99);
  std::copy(noise.begin(), noise.end(), file.begin() + static_cast<std::ptrdiff_t>(start));
}

class Damaged : public MediaPackage, public testing::WithParamInterface<Damage> {};

TEST_P(Damaged, IsReportedAndNeverWrittenOutsideTheFolder) {
  Bytes file = ReadFile(MakePackage("implode", "store"));
  GetParam().apply(file);
  const fs::path damaged = dir_ / "damaged.exe";
  WriteFile(damaged, file);

  const Outcome verify = Scr({"verify", damaged.string()});
  EXPECT_EQ(verify.code, GetParam().verifyCode) << verify.out << verify.err;
  EXPECT_NE((verify.out + verify.err).find(GetParam().verifySays), std::string::npos)
      << verify.out << verify.err;

  const Outcome extract = Scr({"extract", damaged.string(), "-d", (dir_ / "x").string()});
  EXPECT_EQ(extract.code, 2) << extract.out << extract.err;
  EXPECT_NE(extract.err.find(GetParam().verifySays), std::string::npos) << extract.err;
  EXPECT_EQ(fs::exists(dir_ / "x"), !GetParam().refusedBeforeWriting);
  for (const std::string& path : Listing(dir_)) {
    const bool ours = path.rfind("in", 0) == 0 || path.rfind("x", 0) == 0 || path == "out.exe" ||
                      path == "damaged.exe";
    EXPECT_TRUE(ours) << "written outside the output folder: " << path;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Damaged,
    testing::Values(
        Damage{"TruncatedHeader", [](Bytes& f) { f.resize(kHeader + 1000); }, 2,
               "too short for an installer", true},
        Damage{"EntryPastTheEnd",
               [](Bytes& f) { PutI32(f, Slot(11) + kEnd, static_cast<std::int32_t>(f.size())); }, 3,
               "slot 11 \"e3.dat\": bytes", true},
        Damage{"EndBelowStartMinusOne",
               [](Bytes& f) { PutI32(f, Slot(10) + kEnd, I32(f, Slot(10) + kStart) - 2); }, 3,
               "slot 10 \"e2.dat\": EndOffset", true},
        Damage{"NegativeSize", [](Bytes& f) { PutI32(f, Slot(9) + kUnpacked, -1); }, 3,
               "negative UnpackedSize", true},
        Damage{"BadKind", [](Bytes& f) { PutI32(f, Slot(9) + kKind, 7); }, 3,
               "Kind 7 is outside 1..6", true},
        Damage{"ParentFolderName", [](Bytes& f) { PutName(f, Slot(6), "..\\evil.scr"); }, 3,
               "not a plain file name", true},
        Damage{"DriveName", [](Bytes& f) { PutName(f, Slot(9), "C:evil.dll"); }, 3,
               "not a plain file name", true},
        Damage{"UnsafeTitle",
               [](Bytes& f) { std::copy_n("..\\..\\x", 8, f.begin() + kHeader + 6); }, 3,
               "cannot name a folder", true},
        Damage{"EmptyTitle", [](Bytes& f) { f[kHeader + 6] = 0; }, 3, "Title \"\" cannot name",
               true},
        Damage{"DeviceName", [](Bytes& f) { PutName(f, Slot(9), "nul.dll"); }, 3,
               "slot 9 \"nul.dll\": the name is not a plain file name", true},
        Damage{"WildcardName", [](Bytes& f) { PutName(f, Slot(10), "*.dll"); }, 3,
               "slot 10 \"*.dll\": the name is not a plain file name", true},
        Damage{"DeviceAsMediaFolder", [](Bytes& f) { PutMediaName(f, 3, "COM1\\waves.bin"); }, 3,
               "media row 3 \"COM1\\waves.bin\"", true},
        Damage{"MediaCount109", [](Bytes& f) { PutI32(f, DataStart(f) + 212, 109); }, 3,
               "MediaCount 109 is above 108", true},
        Damage{"BadDataOffset", [](Bytes& f) { PutI32(f, Row(f, 1) + 260, 0x7FFFFF00); }, 3,
               "media row 1 \"fish.txt\": DataOffset", true},
        Damage{"MediaInParentFolder", [](Bytes& f) { PutMediaName(f, 3, "..\\..\\evil.bin"); }, 3,
               "media row 3", true},
        Damage{"MediaOnADrive", [](Bytes& f) { PutMediaName(f, 1, "C:\\evil.txt"); }, 3,
               "media row 1", true},
        Damage{"CorruptImplodedEntry",
               [](Bytes& f) {
                 Scramble(f, static_cast<std::size_t>(I32(f, Slot(9) + kStart)) + 100, 200);
               },
               3, "slot 9 \"engine.dll\"", false},
        Damage{"CorruptImplodedMedia",
               [](Bytes& f) {
                 // Row 3's record: its 44-byte header, then the imploded bytes.
                 Scramble(
                     f, DataStart(f) + static_cast<std::size_t>(I32(f, Row(f, 3) + 260)) + 44 + 20,
                     30);
               },
               3, "media row 3", false}),
    [](const testing::TestParamInfo<Damage>& info) { return info.param.label; });

// What the installer never reads cannot refuse a genuine package: slot 7
// with any content, a PackedSize of any value on an entry stored as is.
TEST_F(MediaPackage, FieldsTheInstallerIgnoresOnlyWarn) {
  Bytes file = ReadFile(MakePackage("store", "store"));
  PutName(file, Slot(7), "notes.txt");
  PutI32(file, Slot(7) + kKind, 99);
  PutI32(file, Slot(3) + kPacked, -5);
  WriteFile(dir_ / "quirky.exe", file);

  const Outcome verify = Scr({"verify", (dir_ / "quirky.exe").string()});
  EXPECT_EQ(verify.code, 0) << verify.out << verify.err;
  EXPECT_NE(verify.out.find("quirky.exe: warning: slot 7 \"notes.txt\": Kind 99 is outside 1..6"),
            std::string::npos)
      << verify.out;
  EXPECT_NE(verify.out.find("quirky.exe: sound"), std::string::npos) << verify.out;

  const Outcome extract = Scr({"extract", (dir_ / "quirky.exe").string(), "-d", (dir_ / "x").string()});
  EXPECT_EQ(extract.code, 0) << extract.err;
  EXPECT_NE(extract.err.find("skipped slot 7 \"notes.txt\": Kind 99"), std::string::npos)
      << extract.err;
  EXPECT_EQ(ReadFile(dir_ / "x/install/preview.bmp"), Bytes(10, 'P'));
}

// Safe names that still install wrong: two files on one name.
TEST_F(MediaPackage, NamesThatLandOnOneAnotherAreReported) {
  Bytes file = ReadFile(MakePackage("store", "store"));
  PutName(file, Slot(10), "round.sdt");  // the saver data file's own name
  PutMediaName(file, 1, "ENGINE.DLL");
  WriteFile(dir_ / "clash.exe", file);

  const Outcome verify = Scr({"verify", (dir_ / "clash.exe").string()});
  EXPECT_EQ(verify.code, 3) << verify.out << verify.err;
  EXPECT_NE(verify.out.find("slot 10 \"round.sdt\" and slot 8 \"round.sdt\" are written to the "
                            "same file (install folder; Windows compares names ignoring case)"),
            std::string::npos)
      << verify.out;
  EXPECT_NE(verify.out.find("media row 1 \"ENGINE.DLL\" and slot 9 \"engine.dll\""),
            std::string::npos)
      << verify.out;

  // Slot 10 overwrites the saver data file, so the media cannot follow; the
  // entries written before stay, and the message says so.
  const Outcome extract = Scr({"extract", (dir_ / "clash.exe").string(), "-d", (dir_ / "x").string()});
  EXPECT_EQ(extract.code, 2) << extract.err;
  EXPECT_NE(extract.err.find("stopped after writing the entries"), std::string::npos) << extract.err;
  EXPECT_EQ(extract.err.find("nothing written"), std::string::npos) << extract.err;
  EXPECT_TRUE(fs::exists(dir_ / "x/windows/Gold.scr"));
}

// Names are shown, never obeyed: a terminal gets no control character.
TEST_F(MediaPackage, ListShowsControlCharactersEscaped) {
  Bytes file = ReadFile(MakePackage("store", "store"));
  PutName(file, Slot(11), "e\x1b[2J3.dat");
  PutMediaName(file, 2, "sea\\\r\x9b" "1mempty.txt");
  WriteFile(dir_ / "shout.exe", file);
  const Outcome list = Scr({"list", (dir_ / "shout.exe").string()});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_NE(list.out.find("e\\x1B[2J3.dat"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("sea\\\\x0D\\x9B1mempty.txt"), std::string::npos) << list.out;
  for (const char c : list.out) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 || c == '\n') << "control character " << int(byte) << " in output";
  }
  EXPECT_EQ(list.out.find("\xC2\x9B"), std::string::npos);  // nor the C1 one, as UTF-8
}

TEST_F(MediaPackage, CorruptEntryLeavesNoPartialFile) {
  Bytes file = ReadFile(MakePackage("implode", "store"));
  Scramble(file, static_cast<std::size_t>(I32(file, Slot(9) + kStart)) + 100, 200);
  WriteFile(dir_ / "damaged.exe", file);
  EXPECT_EQ(Scr({"extract", (dir_ / "damaged.exe").string(), "-d", (dir_ / "x").string()}).code, 2);
  EXPECT_TRUE(fs::exists(dir_ / "x/windows/Gold.scr"));  // written before the damaged entry
  EXPECT_FALSE(fs::exists(dir_ / "x/install/engine.dll"));
}

TEST_F(MediaPackage, LinkedFolderInTheOutputIsNotFollowed) {
  const fs::path package = MakePackage("auto", "auto");
  fs::create_directories(dir_ / "outside");
  fs::create_directories(dir_ / "x");
  fs::create_directory_symlink(dir_ / "outside", dir_ / "x/install");
  const Outcome extract = Scr({"extract", package.string(), "-d", (dir_ / "x").string()});
  EXPECT_EQ(extract.code, 2);
  EXPECT_NE(extract.err.find("x/install: is a symbolic link"), std::string::npos) << extract.err;
  EXPECT_TRUE(fs::is_empty(dir_ / "outside"));
}

TEST_F(MediaPackage, LinkedFileInTheOutputIsReplacedNotWrittenThrough) {
  const fs::path package = MakePackage("auto", "auto");
  WriteFile(dir_ / "victim.txt", "keep");
  fs::create_directories(dir_ / "x/install");
  fs::create_symlink(dir_ / "victim.txt", dir_ / "x/install/preview.bmp");
  fs::create_hard_link(dir_ / "victim.txt", dir_ / "x/install/fish.txt");
  const Outcome extract = Scr({"extract", package.string(), "-d", (dir_ / "x").string()});
  ASSERT_EQ(extract.code, 0) << extract.err;
  EXPECT_EQ(ReadFile(dir_ / "victim.txt"), Bytes({'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(fs::is_symlink(dir_ / "x/install/preview.bmp"));
  EXPECT_EQ(ReadFile(dir_ / "x/install/preview.bmp"), Bytes(10, 'P'));
  EXPECT_EQ(ReadFile(dir_ / "x/install/fish.txt"), Text(50));
}

TEST_F(MediaPackage, VerifyFindsWhatValidationLetsThrough) {
  Bytes file = ReadFile(MakePackage("store", "store"));
  PutI32(file, Slot(3) + kUnpacked, 11);  // stored as is, yet a different size
  file[Slot(5)] = 0;                      // absent, though the options need...
  file[kHeader + 2] = 1;                  // ...the companion now
  file[Slot(1) + kCompressed] = 1;        // the codec cannot explode itself
  WriteFile(dir_ / "odd.exe", file);
  const Outcome verify = Scr({"verify", (dir_ / "odd.exe").string()});
  EXPECT_EQ(verify.code, 3);
  EXPECT_NE(verify.out.find("slot 3 \"preview.bmp\": stored as is, but UnpackedSize 11"),
            std::string::npos)
      << verify.out;
  EXPECT_NE(verify.out.find("slot 5 (companion) is absent"), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find("slot 1 \"impborl.dat\": the codec is imploded"), std::string::npos)
      << verify.out;
}

// Problems with what a manifest names, found when the files are opened.
struct BadBuild {
  const char* label;
  std::string manifest;
  std::string says;
};

void PrintTo(const BadBuild& build, std::ostream* out) { *out << build.label; }

class BadBuilds : public Scrpack, public testing::WithParamInterface<BadBuild> {
 protected:
  // No default stubs anywhere, whatever this machine has built.
  void SetUp() override {
    Scrpack::SetUp();
    setenv("SCRPACK_STUBS", (dir_ / "no-stubs").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("SCRPACK_STUBS");
    Scrpack::TearDown();
  }
};

TEST_P(BadBuilds, FailWithTheFileAndTheProblem) {
  WriteFile(inputs_ / "big.exe", Bytes(667137, 'B'));
  WriteFile(inputs_ / "short.bin", Bytes(1239, 's'));
  WriteFile(inputs_ / "long.bin", Bytes(1241, 'l'));
  WriteFile(inputs_ / "m.toml", GetParam().manifest);
  const Outcome run =
      Scr({"build", (inputs_ / "m.toml").string(), "-o", (dir_ / "bad.exe").string()});
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
  for (const std::string& path : Listing(dir_))
    EXPECT_EQ(path.rfind("in", 0), 0u) << "left behind: " << path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadBuilds,
    testing::Values(
        BadBuild{"StubTooLarge", Replaced(kGoldManifest, "stub.exe", "big.exe"),
                 "big.exe: the installer program image is 667137 bytes, larger than the 667136"},
        BadBuild{"MissingInput", Replaced(kGoldManifest, "e2.dat", "nothere.dat"),
                 "in/nothere.dat: cannot open"},
        BadBuild{"MissingSlot", Replaced(kGoldManifest, "[saver]\nfile = \"Gold.scr\"", ""),
                 "m.toml: the installer needs slot 6 (saver)"},
        BadBuild{"FlashNeedsItsInstaller",
                 Replaced(kGoldManifest, "[options]\n", "[options]\nrequire_flash = true\n"),
                 "m.toml: the installer needs slot 2 (flash)"},
        BadBuild{"LicenceNeedsItsText",
                 Replaced(kGoldManifest, "[license]\nfile = \"license.txt\"", ""),
                 "m.toml: the installer needs slot 4 (license)"},
        BadBuild{"SettingsTooShort",
                 Replaced(kGoldManifest, "file = \"gold.sdt\"", "settings = \"short.bin\""),
                 "short.bin: a settings block is 1240 bytes, this file has 1239"},
        BadBuild{"SettingsTooLong",
                 Replaced(kGoldManifest, "file = \"gold.sdt\"", "settings = \"long.bin\""),
                 "long.bin: a settings block is 1240 bytes, this file has 1241"},
        BadBuild{"SettingsFileName",
                 Replaced(kGoldManifest, "gold.sdt\"", "gold.sdt\"\nname = \"Saver.DAT\""),
                 "cannot be called \"saver.dat\""},
        BadBuild{"NoDefaultStub", Replaced(kGoldManifest, "stub = \"stub.exe\"", ""),
                 "install-win32.exe: no default installer"},
        BadBuild{"EmptyTitle", Replaced(kGoldManifest, "title = \"Gold\"", "title = \"\""),
                 "m.toml:2:9: title names the install folder and the uninstall entry: it must not be "
                 "empty"},
        BadBuild{"DeviceName",
                 Replaced(kGoldManifest, "e2.dat\"", "e2.dat\"\nname = \"AUX.dat\""),
                 "m.toml:23:8: engine[2].name must be a plain file name"},
        BadBuild{"EnginesOnOneName",
                 Replaced(kGoldManifest, "e2.dat\"", "e2.dat\"\nname = \"E1.DLL\""),
                 "the package would not install right:\n  slot 10 \"E1.DLL\" and slot 9 "
                 "\"e1.dll\" are written to the same file"},
        BadBuild{"SaverNotAScreenSaverFile",
                 Replaced(kGoldManifest, "file = \"Gold.scr\"", "file = \"Gold.scr\"\nname = \"Gold.exe\""),
                 "slot 6 \"Gold.exe\": the screen saver is written as \"Gold.exe\", not as a \".scr\" file"},
        BadBuild{"FlashInstallerMisnamed",
                 Replaced(kGoldManifest, "show_license = true",
                          "show_license = true\nrequire_flash = true") +
                     "[flash]\nfile = \"e1.dll\"\nname = \"setup.exe\"\n",
                 "slot 2 \"setup.exe\": the Flash installer must be named \"flashax.exe\""}),
    [](const testing::TestParamInfo<BadBuild>& info) { return info.param.label; });

TEST_F(Scrpack, DefaultStubAndCodecComeFromTheStubsFolder) {
  WriteFile(dir_ / "stubs/install-win64.exe", Bytes(777, 'W'));
  WriteFile(dir_ / "stubs/impborl-win64.dll", Bytes(33, 'D'));
  std::string manifest =
      Replaced(kGoldManifest, "stub = \"stub.exe\"\ncodec = \"codec.dll\"", "arch = \"win64\"");
  WriteFile(inputs_ / "m.toml", manifest);
  const Outcome run = Scr({"build", (inputs_ / "m.toml").string(), "-o",
                           (dir_ / "out.exe").string(), "--stubs", (dir_ / "stubs").string()});
  ASSERT_EQ(run.code, 0) << run.err;
  const Bytes file = ReadFile(dir_ / "out.exe");
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 778), Bytes(777, 'W') + Bytes(1, 0));
  EXPECT_EQ(I32(file, Slot(1) + kStart), 670568);
  EXPECT_EQ(I32(file, Slot(1) + kEnd), 670568 + 32);
  EXPECT_EQ(file[670568], 'D');
}

TEST_F(Scrpack, UsageErrorsExitWithOne) {
  EXPECT_EQ(Scr({"frobnicate"}).code, 1);
  EXPECT_EQ(Scr({"build", "m.toml"}).code, 1);  // no -o
  EXPECT_EQ(Scr({"data", "build", "-o", "x", "--dictionary", "512", "a"}).code, 1);
  const Outcome help = Scr({"extract", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--dir"), std::string::npos);
}

TEST_F(Scrpack, DataBuildListAndVerify) {
  WriteFile(inputs_ / "a.txt", Text(40));
  WriteFile(inputs_ / "b.bin", Pattern(500, 4));
  const fs::path data = dir_ / "d.sdt";
  const Outcome build =
      Scr({"data", "build", "-o", data.string(), "--method", "implode",
           (inputs_ / "a.txt").string() + "=pics/a.txt", (inputs_ / "b.bin").string() + "=b.bin"});
  ASSERT_EQ(build.code, 0) << build.err;
  const Outcome list = Scr({"data", "list", data.string(), "--json"});
  ASSERT_EQ(list.code, 0) << list.err;
  const auto json = nlohmann::json::parse(list.out);
  EXPECT_EQ(json["media_count"], 2);
  EXPECT_EQ(json["rows"][0]["path"], "pics\\a.txt");
  EXPECT_EQ(json["rows"][0]["data_offset"], 1240 + 2 * 264);
  EXPECT_EQ(json["rows"][0]["unpacked_size"], Text(40).size());
  EXPECT_EQ(Scr({"data", "verify", data.string()}).code, 0);

  Bytes bytes = ReadFile(data);
  PutI32(bytes, 212, 109);
  WriteFile(data, bytes);
  const Outcome verify = Scr({"data", "verify", data.string()});
  EXPECT_EQ(verify.code, 3);
  EXPECT_NE(verify.out.find("MediaCount 109 is above 108"), std::string::npos) << verify.out;
}

}  // namespace

namespace {

// `scrpack slideshow` with stand-ins for the three programs it takes from the
// stubs folder.
class Slideshow : public Scrpack {
 protected:
  void SetUp() override {
    Scrpack::SetUp();
    WriteFile(dir_ / "stubs/install-win64.exe", Bytes(700, 'W'));
    WriteFile(dir_ / "stubs/impborl-win64.dll", Bytes(33, 'D'));
    WriteFile(dir_ / "stubs/slideshow-win64.scr", Bytes(900, 'V'));
  }

  Outcome Make(const std::string& title, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"slideshow", (dir_ / "pics").string(), "--title", title, "-o",
                                     (dir_ / "s.exe").string(), "--arch", "win64", "--stubs",
                                     (dir_ / "stubs").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return Scr(args);
  }
};

// Real pictures of `payload`'s bytes as pixels, 64 pixels wide, so that
// pictures compress as differently as their bytes do.
scrpack::Picture PixelsOf(const Bytes& payload) {
  const int height = std::max(1, static_cast<int>(payload.size() / (64 * 3)));
  scrpack::Picture picture{64, height, false, {}};
  for (std::size_t i = 0; i < static_cast<std::size_t>(64 * height); ++i) {
    for (std::size_t c = 0; c < 3; ++c) picture.rgba.push_back(payload[(i * 3 + c) % payload.size()]);
    picture.rgba.push_back(255);
  }
  return picture;
}

TEST_F(Slideshow, PicturesBecomeMediaBesideTheSaversOwnFiles) {
  const Bytes jpeg = scrpack::EncodeJpeg(PixelsOf(Pattern(3000, 1)), 90);
  const Bytes bitmap = scrpack::EncodeBmp(PixelsOf(Text(20)));
  const Bytes small = scrpack::EncodeJpeg(PixelsOf(Pattern(600, 2)), 90);
  WriteFile(dir_ / "pics/b.JPG", jpeg);
  WriteFile(dir_ / "pics/a.bmp", bitmap);
  WriteFile(dir_ / "pics/sea/c.jpeg", small);
  WriteFile(dir_ / "pics/readme.txt", Bytes(10, 'T'));
  const Outcome made =
      Make("Sun Slides", {"--seconds", "25", "--fill", "--shuffle", "--background", "204060"});
  ASSERT_EQ(made.code, 0) << made.err;
  EXPECT_NE(made.out.find("skipped readme.txt: not a picture (.bmp, .jpg, .jpeg, .png, .gif, .tif, .tiff)\n"),
            std::string::npos)
      << made.out;
  EXPECT_NE(made.out.find("every picture fits 3840x2160 as it is\n"), std::string::npos) << made.out;

  const Outcome list = Scr({"list", (dir_ / "s.exe").string(), "--json"});
  ASSERT_EQ(list.code, 0) << list.err;
  const auto json = nlohmann::json::parse(list.out);
  EXPECT_EQ(json["installer_type"], 8);  // the preview is made as a JPEG whatever the first picture is
  const std::pair<int, const char*> names[] = {{3, "preview.jpg"}, {6, "Sun Slides.scr"}, {8, "slides.sdt"},
                                               {9, "slideshow.txt"}, {10, "defaults.dat"}, {11, "pictures.lst"}};
  for (const auto& [slot, name] : names) EXPECT_EQ(json["slots"][slot]["name"], name) << slot;
  EXPECT_EQ(json["saver_data"]["media_count"], 3);
  EXPECT_EQ(Scr({"verify", (dir_ / "s.exe").string()}).out, (dir_ / "s.exe").string() + ": sound\n");

  ASSERT_EQ(Scr({"extract", (dir_ / "s.exe").string(), "-d", (dir_ / "x").string()}).code, 0);
  const std::string order = "a.bmp\r\nb.JPG\r\nsea\\c.jpeg\r\n";
  EXPECT_EQ(ReadFile(dir_ / "x/install/pictures.lst"), Bytes(order.begin(), order.end()));
  EXPECT_EQ(ReadFile(dir_ / "x/install/sea/c.jpeg"), small);
  EXPECT_EQ(ReadFile(dir_ / "x/install/b.JPG"), jpeg);
  EXPECT_EQ(ReadFile(dir_ / "x/install/a.bmp"), bitmap);
  EXPECT_FALSE(fs::exists(dir_ / "x/install/readme.txt"));
  EXPECT_EQ(Str(ReadFile(dir_ / "x/install/preview.jpg"), 0, 2), "\xFF\xD8");
  EXPECT_EQ(ReadFile(dir_ / "x/windows/Sun Slides.scr"), Bytes(900, 'V'));
  const Bytes settings = ReadFile(dir_ / "x/install/saver.dat");
  ASSERT_EQ(settings.size(), 1240u);
  EXPECT_EQ(Str(settings, 0, 4), "SLSH");
  EXPECT_EQ(I32(settings, 8), 25);
  EXPECT_EQ(settings[12], 1);  // fill
  EXPECT_EQ(settings[13], 1);  // shuffled
  EXPECT_EQ(I32(settings, 16), 0x604020);  // red 20, green 40, blue 60 as a COLORREF
  EXPECT_EQ(I32(settings, 212), 3);
  const Bytes defaults = ReadFile(dir_ / "x/install/defaults.dat");
  EXPECT_EQ(I32(defaults, 8), 25);
  const Bytes readMe = ReadFile(dir_ / "x/install/slideshow.txt");
  for (const char* said : {"in a shuffled order", "fills the screen", "the colour 204060"})
    EXPECT_NE(Str(readMe, 0, readMe.size()).find(said), std::string::npos) << said;
}

TEST_F(Slideshow, OneJobAndFourWriteTheSameBytes) {
  for (int i = 0; i < 10; ++i) {
    const scrpack::Picture picture = PixelsOf(
        i % 4 == 0 ? Pattern(30000, static_cast<std::uint32_t>(i)) : Text(300 + 50 * static_cast<std::size_t>(i)));
    WriteFile(dir_ / ("pics/p" + std::to_string(i) + (i % 2 ? ".jpg" : ".bmp")),
              i % 2 ? scrpack::EncodeJpeg(picture, 90) : scrpack::EncodeBmp(picture));
  }
  // A box that scales some pictures, so that scaled ones are written the same way too.
  ASSERT_EQ(Make("Same Slides", {"--jobs", "1", "--max-size", "64x100"}).code, 0);
  const Bytes one = ReadFile(dir_ / "s.exe");
  ASSERT_EQ(Make("Same Slides", {"--jobs", "4", "--max-size", "64x100"}).code, 0);
  EXPECT_TRUE(ReadFile(dir_ / "s.exe") == one);
}

TEST_F(Slideshow, WhatWouldNotWorkIsRefused) {
  struct Case {
    const char* what;
    std::string title;
    int pictures;
    int code;
    const char* message;
    std::vector<std::string> extra;
  };
  const Case cases[] = {
      {"no pictures", "Slides", 0, 2, "no pictures (.bmp, .jpg, .jpeg, .png, .gif, .tif, .tiff files)", {}},
      {"too many", "Slides", 109, 2, "109 pictures; a package holds at most 108", {}},
      {"a folder in the title", "my/slides", 1, 1, "must be a plain file name", {}},
      {"a device name", "nul", 1, 1, "must be a plain file name", {}},
      {"a trailing dot", "Slides.", 1, 1, "must be a plain file name", {}},
      {"a box without a height", "Slides", 1, 1,
       "--max-size: \"800x\": give WIDTHxHEIGHT in pixels (each 1 to 65535), such as 3840x2160, or none",
       {"--max-size", "800x"}},
      {"a colour by name", "Slides", 1, 1, "--background: \"red\": give a colour as RRGGBB in hexadecimal",
       {"--background", "red"}},
      {"a preview that is not a picture", "Slides", 1, 1, "notes.txt: --preview takes a picture (.bmp, .jpg",
       {"--preview", "notes.txt"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "pics");
    fs::create_directories(dir_ / "pics");
    WriteFile(dir_ / "pics/notes.txt", Bytes(3, 'n'));
    for (int i = 0; i < c.pictures; ++i) WriteFile(dir_ / ("pics/p" + std::to_string(i) + ".jpg"), Bytes(4, 'j'));
    const Outcome made = Make(c.title, c.extra);
    EXPECT_EQ(made.code, c.code) << c.what;
    EXPECT_NE(made.err.find(c.message), std::string::npos) << c.what << ": " << made.err;
    EXPECT_FALSE(fs::exists(dir_ / "s.exe")) << c.what;
  }
}

// The uninstall entry starts title + ".scr": a screen saver stored under
// another name installs where that command does not find it.
TEST_F(Scrpack, VerifyWarnsWhenTheSaverIsNotNamedAfterTheTitle) {
  const struct {
    const char* saverName;
    bool warned;
  } cases[] = {{"Gold.scr", false}, {"GOLD.SCR", false}, {"Golden.scr", true}};
  for (const auto& c : cases) {
    const fs::path file = Build(Replaced(kGoldManifest, "file = \"Gold.scr\"",
                                         std::string("file = \"Gold.scr\"\nname = \"") + c.saverName + "\""));
    const Outcome verify = Scr({"verify", file.string()});
    EXPECT_EQ(verify.code, 0) << c.saverName;
    const std::string warning = file.string() + ": warning: slot 6 \"" + c.saverName +
                                "\": the screen saver is not named after the title \"Gold.scr\"";
    EXPECT_EQ(verify.out.find(warning) != std::string::npos, c.warned) << verify.out;
  }
}

}  // namespace

namespace {

// The start of a Windows program for `machine`: a DOS header pointing at a PE
// signature and the COFF machine field, padded to `size` bytes.
Bytes ProgramFor(std::uint16_t machine, std::size_t size) {
  Bytes file(size, 0);
  file[0] = 'M', file[1] = 'Z';
  file[0x3C] = 0x80;
  file[0x80] = 'P', file[0x81] = 'E';
  file[0x84] = static_cast<std::uint8_t>(machine), file[0x85] = static_cast<std::uint8_t>(machine >> 8);
  return file;
}
constexpr std::uint16_t kI386 = 0x014C, kAmd64 = 0x8664;

// Programs are picked by file name: one built for the wrong processor makes an
// installer whose codec cannot load or whose screen saver cannot run.
TEST_F(Slideshow, ProgramsMustBeBuiltForTheArchitecture) {
  WriteFile(dir_ / "pics/a.bmp", scrpack::EncodeBmp(PixelsOf(Text(10))));
  const struct {
    const char* what;
    std::uint16_t installer, codec, saver;
    const char* refused;  // the file named in the error, or nothing
  } cases[] = {
      {"all x86-64", kAmd64, kAmd64, kAmd64, nullptr},
      {"a 32-bit installer", kI386, kAmd64, kAmd64, "install-win64.exe: the installer program is a 32-bit x86"},
      {"a 32-bit codec", kAmd64, kI386, kAmd64, "impborl-win64.dll: the codec is a 32-bit x86"},
      {"a 32-bit saver, which 64-bit Windows runs", kAmd64, kAmd64, kI386, nullptr},
      {"an ARM64 saver", kAmd64, kAmd64, 0xAA64, "slideshow-win64.scr: the screen saver is a machine 0xAA64"},
  };
  for (const auto& c : cases) {
    fs::remove(dir_ / "s.exe");
    WriteFile(dir_ / "stubs/install-win64.exe", ProgramFor(c.installer, 700));
    WriteFile(dir_ / "stubs/impborl-win64.dll", ProgramFor(c.codec, 300));
    WriteFile(dir_ / "stubs/slideshow-win64.scr", ProgramFor(c.saver, 900));
    const Outcome made = Make("Slides");
    if (!c.refused) {
      EXPECT_EQ(made.code, 0) << c.what << ": " << made.err;
      EXPECT_EQ(Scr({"verify", (dir_ / "s.exe").string()}).code, 0) << c.what;
      continue;
    }
    EXPECT_EQ(made.code, 2) << c.what;
    EXPECT_NE(made.err.find(c.refused), std::string::npos) << c.what << ": " << made.err;
    EXPECT_NE(made.err.find("the package is win64"), std::string::npos) << made.err;
    EXPECT_FALSE(fs::exists(dir_ / "s.exe")) << c.what;
  }
}

// A file made elsewhere: verify reads the processor off the installer program
// and checks the codec and the screen saver against it, the saver also when
// it is imploded.
TEST_F(Scrpack, VerifyFindsProgramsForAnotherProcessor) {
  for (const char* method : {"store", "implode"}) {
    const std::string manifest =
        Replaced(Replaced(kGoldManifest, "file = \"Gold.scr\"",
                          std::string("file = \"Gold.scr\"\nmethod = \"") + method + "\""),
                 "title = \"Gold\"", "title = \"Gold\"\narch = \"win64\"");
    WriteFile(inputs_ / "stub.exe", ProgramFor(kAmd64, 1000));
    WriteFile(inputs_ / "codec.dll", ProgramFor(kAmd64, 300));
    WriteFile(inputs_ / "Gold.scr", ProgramFor(kAmd64, 600));
    const fs::path file = Build(manifest);
    ASSERT_EQ(Scr({"verify", file.string()}).code, 0) << method;

    // A 32-bit installer program put in front of the same package.
    Bytes bytes = ReadFile(file);
    const Bytes stub = ProgramFor(kI386, 1000);
    std::copy(stub.begin(), stub.end(), bytes.begin());
    WriteFile(file, bytes);
    const Outcome verify = Scr({"verify", file.string()});
    EXPECT_EQ(verify.code, 3) << method;
    for (const char* problem :
         {"slot 1 \"impborl.dat\": the codec is a 64-bit x86-64 (win64) program, but the package is win32",
          "slot 6 \"Gold.scr\": the screen saver is a 64-bit x86-64 (win64) program, but the package is win32"})
      EXPECT_NE(verify.out.find(problem), std::string::npos) << method << ": " << verify.out;
  }
}

}  // namespace
