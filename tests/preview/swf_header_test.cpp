// Classifying a movie and finding its stage colour from its first bytes, on
// movies made here byte by byte. Offsets and sizes are written out by hand
// from the SWF layout, not taken from the library's constants.
#include "preview/swf_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <share.h>
#endif

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Takes the left operand by value and appends to that copy, so chains like a + b + c build a new
// vector and leave every operand unchanged. Movie joins its fields this way.
Bytes operator+(Bytes left, const Bytes& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

// Skipped fields are filled with 43 02, the start of a SetBackgroundColor
// header, so that a reader that lands on the wrong offset finds another
// colour or another tag instead of the right one by chance.
const Bytes kDecoy = {0x43, 0x02};
// Alternates 0x43 and 0x02, starting from 0x43. Decoys(4) is 43 02 43 02, and an odd count ends on
// 0x43. Rectangle(0x08, 2), for example, gives 08 43.
Bytes Decoys(std::size_t count) {
  Bytes bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(kDecoy[i % 2]);
  return bytes;
}

// SetBackgroundColor (code 9, length 3) with red 33, green 66, blue 99,
// then the next tag's header byte.
const Bytes kBackgroundTag = {0x43, 0x02, 0x33, 0x66, 0x99, 0x40};
// Red sits in the low byte: the tag's colour bytes 33 66 99 are expected back as 0x996633.
constexpr std::uint32_t kBackgroundValue = 0x996633;
// Expected when the first tag is not SetBackgroundColor.
constexpr std::uint32_t kWhite = 0xFFFFFF;

// Signature, version, FileLength, the rectangle's bytes, FrameRate and
// FrameCount (decoys), then `tail` from the first tag on.
Bytes Movie(const std::string& signature, std::uint8_t version, const Bytes& rectangle,
            const Bytes& tail) {
  Bytes bytes(signature.begin(), signature.end());
  bytes.push_back(version);
  // FileLength is little-endian and none of these tests checks it. With a one-byte rectangle the
  // first tag starts at 3 + 1 + 4 + 1 + 4 = 13, and kBackgroundTag brings the movie to 19 bytes.
  bytes = bytes + Bytes{0x2A, 0x01, 0x00, 0x00} + rectangle + Decoys(4) + tail;
  return bytes;
}

// A rectangle of `size` bytes whose first byte is `first`.
Bytes Rectangle(std::uint8_t first, std::size_t size) { return Bytes{first} + Decoys(size - 1); }

// Requires size to be no more than bytes.size(). The tests use it to cut a movie short at each
// possible length.
Bytes Prefix(const Bytes& bytes, std::size_t size) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

// One row of the parameterised table: a label, the input bytes, and the status and colour
// InspectHeader must return.
struct HeaderCase {
  const char* name;
  Bytes bytes;
  StatusCode status;
  std::optional<std::uint32_t> colour;  // none: no colour returned
};

// Lets gtest name a case by its label in output instead of dumping its bytes.
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class InspectHeaderTable : public testing::TestWithParam<HeaderCase> {};

TEST_P(InspectHeaderTable, StatusAndColour) {
  const HeaderCase& c = GetParam();
  const preview::HeaderResult result = preview::InspectHeader(c.bytes);
  EXPECT_EQ(result.status, c.status);
  // ASSERT rather than EXPECT, so the colour below is dereferenced only when both sides hold one.
  ASSERT_EQ(result.colour.has_value(), c.colour.has_value());
  if (c.colour) {
    EXPECT_EQ(result.colour->Value(), *c.colour);
  }
}

// The top five bits are 0, so Nbits is 0, giving 5 bits and one byte; the first tag then follows
// at offset 13.
const Bytes kOneByteRectangle = {0x00};

// Each label also becomes the test name through the closing lambda, so labels must stay unique and
// be valid identifiers. Tag headers are little-endian words with the code in the top ten bits and
// the length in the low six. 43 02 is 0x0243, code 9 length 3. 40 00 is code 1. 7F 02 is code 9
// length 63. 40 82 is 0x8240, code 521. 02 43 is 0x4302, code 268. Versions 3 to 6 pass, higher
// gives -405, lower gives -406, and any signature but FWS gives -404.
INSTANTIATE_TEST_SUITE_P(
    Movies, InspectHeaderTable,
    testing::Values(
        HeaderCase{"BackgroundFirst", Movie("FWS", 6, kOneByteRectangle, kBackgroundTag), 0,
                   kBackgroundValue},
        // Nbits 15: a 9-byte rectangle, the tag header at 21 and 22, the colour at 23 to 25.
        HeaderCase{"NineByteRectangle",
                   {'F',  'W',  'S',  6,    0x2A, 0x01, 0,    0,           // 0..7
                    0x78, 0x43, 0x02, 0x43, 0x02, 0x43, 0x02, 0x43, 0x02,  // 8..16
                    0x43, 0x02, 0x43, 0x02,                                // 17..20
                    0x43, 0x02, 0x12, 0x34, 0x56, 0x00},                   // 21..26
                   0,
                   0x563412},
        // Low bits of the first rectangle byte belong to the rectangle's values.
        HeaderCase{"NbitsZeroWithLowBits", Movie("FWS", 6, {0x07}, kBackgroundTag), 0,
                   kBackgroundValue},
        HeaderCase{"NbitsOne", Movie("FWS", 6, Rectangle(0x08, 2), kBackgroundTag), 0,
                   kBackgroundValue},
        HeaderCase{"NbitsThree", Movie("FWS", 6, Rectangle(0x1B, 3), kBackgroundTag), 0,
                   kBackgroundValue},
        HeaderCase{"NbitsThirtyOne", Movie("FWS", 6, Rectangle(0xFF, 17), kBackgroundTag), 0,
                   kBackgroundValue},
        HeaderCase{"VersionThree", Movie("FWS", 3, kOneByteRectangle, kBackgroundTag), 0,
                   kBackgroundValue},
        HeaderCase{"VersionSeven", Movie("FWS", 7, kOneByteRectangle, kBackgroundTag), -405,
                   std::nullopt},
        // Unsigned: 0xFF is far above 6, not -1.
        HeaderCase{"Version255", Movie("FWS", 0xFF, kOneByteRectangle, kBackgroundTag), -405,
                   std::nullopt},
        HeaderCase{"VersionTwo", Movie("FWS", 2, kOneByteRectangle, kBackgroundTag), -406,
                   std::nullopt},
        HeaderCase{"VersionZero", Movie("FWS", 0, kOneByteRectangle, kBackgroundTag), -406,
                   std::nullopt},
        HeaderCase{"LowerCaseSignature", Movie("fws", 6, kOneByteRectangle, kBackgroundTag), -404,
                   std::nullopt},
        HeaderCase{"CompressedSignature", Movie("CWS", 6, kOneByteRectangle, kBackgroundTag), -404,
                   std::nullopt},
        // The signature is checked before the version.
        HeaderCase{"NotMovieAndVersionSeven", Movie("FWX", 7, kOneByteRectangle, kBackgroundTag),
                   -404, std::nullopt},
        // ShowFrame first; a SetBackgroundColor right behind it is not looked for.
        HeaderCase{"OtherTagFirst",
                   Movie("FWS", 6, kOneByteRectangle, Bytes{0x40, 0x00} + kBackgroundTag), 0,
                   kWhite},
        // Code 9 whatever the length says: the long-form marker 0x3F, or 0.
        HeaderCase{"BackgroundLongLength",
                   Movie("FWS", 6, kOneByteRectangle, {0x7F, 0x02, 0x01, 0x02, 0x03, 0x00}), 0,
                   0x030201},
        HeaderCase{"BackgroundZeroLength",
                   Movie("FWS", 6, kOneByteRectangle, {0x40, 0x02, 0x01, 0x02, 0x03, 0x00}), 0,
                   0x030201},
        // Code 521 = 9 + 512: all ten code bits count.
        HeaderCase{"CodeWithHighBit",
                   Movie("FWS", 6, kOneByteRectangle, {0x40, 0x82, 0x01, 0x02, 0x03, 0x00}), 0,
                   kWhite},
        // The bytes swapped: big-endian reading would find code 9 here.
        HeaderCase{"BackgroundBigEndian",
                   Movie("FWS", 6, kOneByteRectangle, {0x02, 0x43, 0x01, 0x02, 0x03, 0x00}), 0,
                   kWhite}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

// Nbits is the top five bits of the first byte, and the size is (5 + 4 x Nbits) bits rounded up to
// bytes. 0x78 has Nbits 15, so 65 bits and 9 bytes. 0xF8 and 0xFF both have Nbits 31, so 129 bits
// and 17 bytes, because the low three bits are rectangle data and not part of Nbits.
TEST(RectangleSize, GrowsByFourBitsPerNbitsRoundedToBytes) {
  struct Case {
    std::uint8_t first;
    std::size_t size;
  };
  // 5 + 4 x Nbits bits: 5, 9, 13, 17, 61, 65, 129.
  const Case cases[] = {{0x00, 1}, {0x07, 1}, {0x08, 2},  {0x10, 2}, {0x18, 3},
                        {0x70, 8}, {0x78, 9}, {0xF8, 17}, {0xFF, 17}};
  for (const Case& c : cases) {
    EXPECT_EQ(preview::RectangleSize(c.first), c.size) << "first byte " << int{c.first};
  }
}

TEST(InspectHeader, EveryFieldUpToTheByteAfterTheColourMustBePresent) {
  // 18 + Rs bytes are read: with Rs 1 and Rs 9.
  for (const Bytes& movie : {Movie("FWS", 6, kOneByteRectangle, kBackgroundTag),
                             Movie("FWS", 6, Rectangle(0x78, 9), kBackgroundTag)}) {
    // Every prefix shorter than the whole movie must raise, the empty one included. The 19-byte
    // and 27-byte movies must then succeed, so the single byte after the colour is still required.
    for (std::size_t size = 0; size < movie.size(); ++size) {
      EXPECT_THROW(preview::InspectHeader(Prefix(movie, size)), preview::SwfReadError)
          << size << " of " << movie.size() << " bytes";
    }
    const preview::HeaderResult whole = preview::InspectHeader(movie);
    EXPECT_EQ(whole.status, 0);
    // value_or keeps a missing colour from throwing bad_optional_access, so the test reports a
    // mismatch instead of stopping.
    EXPECT_EQ(whole.colour.value_or(preview::StageColour{}).Value(), kBackgroundValue);
  }
}

// Three or four bytes are enough for a verdict once the signature or version is rejected.
// InspectHeader returns the status without raising, although a whole header needs at least 19
// bytes.
TEST(InspectHeader, StopsReadingAtTheFirstRejectedField) {
  EXPECT_EQ(preview::InspectHeader(Bytes{'X', 'Y', 'Z'}).status, -404);
  EXPECT_EQ(preview::InspectHeader(Bytes{'C', 'W', 'S'}).status, -404);
  EXPECT_EQ(preview::InspectHeader(Bytes{'F', 'W', 'S', 7}).status, -405);
  EXPECT_EQ(preview::InspectHeader(Bytes{'F', 'W', 'S', 2}).status, -406);
}

// Only exactly FWS and CWS pass. A lower-case letter, a set high bit (0xC6 in place of F), a wrong
// letter or a leading space all give -404. Bytes after the third are ignored.
TEST(ReadSignature, ExactUpperCaseFwsOrCwsAndTheBytesHandedBack) {
  struct Case {
    Bytes bytes;
    StatusCode status;
  };
  const Case cases[] = {
      {{'F', 'W', 'S'}, 0},       {{'C', 'W', 'S', 0x0A, 0x99}, 0}, {{'f', 'w', 's'}, -404},
      {{'c', 'W', 'S'}, -404},    {{'F', 'W', 'X'}, -404},          {{'F' | 0x80, 'W', 'S'}, -404},
      {{'Z', 'W', 'S', 6}, -404}, {{' ', 'F', 'W', 'S'}, -404},
  };
  for (const Case& c : cases) {
    const preview::SignatureResult result = preview::ReadSignature(c.bytes);
    // Every case holds at least three bytes, so taking three is in range.
    const std::string first3(c.bytes.begin(), c.bytes.begin() + 3);
    EXPECT_EQ(result.status, c.status) << first3;
    // The first three bytes come back whatever the status, including when the signature is
    // rejected.
    EXPECT_EQ(result.signature, first3);
  }
}

TEST(ReadSignature, FewerThanThreeBytesRaise) {
  // Fewer than three bytes raise SwfReadError; they do not return -404.
  for (const Bytes& bytes : {Bytes{}, Bytes{'F'}, Bytes{'F', 'W'}}) {
    EXPECT_THROW(preview::ReadSignature(bytes), preview::SwfReadError) << bytes.size();
  }
}

// --- on files ---

class MovieFiles : public testing::Test {
 protected:
  // One folder per test, named after suite and test, so tests never share files. Removing it first
  // clears anything left by an earlier run that stopped before TearDown.
  void SetUp() override {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() /
              (std::string("swf_header_") + info->test_suite_name() + "_" + info->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // The error_code overload keeps a failed delete from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  std::string Write(const std::string& name, const Bytes& bytes) {
    const fs::path path = folder_ / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream, so a write that fails only on flush still shows up in good()
    // below.
    out.close();
    EXPECT_TRUE(out.good()) << path;
    return path.string();
  }

  fs::path folder_;
};

TEST_F(MovieFiles, NoFileAtThePathReadsNothing) {
  // A path with nothing at it and a directory both give status 0, an empty signature and no
  // colour, with no error raised.
  for (const std::string& path : {(folder_ / "absent.swf").string(), folder_.string()}) {
    const preview::SignatureResult signature = preview::ReadSignature(path);
    EXPECT_EQ(signature.status, 0) << path;
    EXPECT_EQ(signature.signature, "") << path;
    const preview::HeaderResult header = preview::InspectHeader(path);
    EXPECT_EQ(header.status, 0) << path;
    EXPECT_FALSE(header.colour.has_value()) << path;
  }
}

TEST_F(MovieFiles, AMovieFileIsReadLikeItsBytes) {
  // A body well past the header, so that only the header is read.
  const std::string path =
      Write("movie.swf", Movie("FWS", 6, Rectangle(0x78, 9), kBackgroundTag) + Decoys(5000));
  const preview::SignatureResult signature = preview::ReadSignature(path);
  EXPECT_EQ(signature.status, 0);
  EXPECT_EQ(signature.signature, "FWS");
  const preview::HeaderResult header = preview::InspectHeader(path);
  EXPECT_EQ(header.status, 0);
  EXPECT_EQ(header.colour.value_or(preview::StageColour{}).Value(), kBackgroundValue);

  // This file is 14 bytes, below the 27 a nine-byte rectangle needs. ReadSignature still accepts
  // CWS, and InspectHeader answers -404 without raising because it rejects the signature before
  // reading further.
  const std::string compressed = Write("compressed.swf", Movie("CWS", 6, {0x78, 0x9C}, {}));
  EXPECT_EQ(preview::ReadSignature(compressed).signature, "CWS");
  EXPECT_EQ(preview::ReadSignature(compressed).status, 0);
  EXPECT_EQ(preview::InspectHeader(compressed).status, -404);
}

TEST_F(MovieFiles, ShortFilesRaiseNamingThePath) {
  const std::string twoBytes = Write("two.swf", {'F', 'W'});
  try {
    preview::ReadSignature(twoBytes);
    ADD_FAILURE() << "no error raised";
  } catch (const preview::SwfReadError& error) {
    // The message must contain the full path that was passed in.
    EXPECT_NE(std::string(error.what()).find(twoBytes), std::string::npos) << error.what();
  }
  EXPECT_THROW(preview::ReadSignature(Write("empty.swf", {})), preview::SwfReadError);

  // Ends after the colour, inside the six bytes read at the first tag.
  const Bytes movie = Movie("FWS", 6, kOneByteRectangle, kBackgroundTag);
  // 18 of 19 bytes: the colour is whole but the byte after it is missing. The signature still
  // reads, and only InspectHeader raises.
  const std::string cut = Write("cut.swf", Prefix(movie, movie.size() - 1));
  EXPECT_EQ(preview::ReadSignature(cut).status, 0);
  EXPECT_THROW(preview::InspectHeader(cut), preview::SwfReadError);
}

#ifdef _WIN32
// Deleting fails on Windows while any handle of the file is open.
void ExpectClosed(const std::string& path) { EXPECT_EQ(std::remove(path.c_str()), 0) << path; }
#else
// Counts entries under /proc/self/fd. The iterator's own descriptor appears in both counts, so
// they match when nothing is left open.
std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}
#endif

TEST_F(MovieFiles, TheFileIsClosedOnEveryPathOut) {
  const Bytes good = Movie("FWS", 6, kOneByteRectangle, kBackgroundTag);
  // Five files: a good movie, a bad signature, a version too high, 12 bytes that pass signature
  // and version but end inside the header, and a single byte that makes even ReadSignature raise.
  // Together they cover success, rejection and raising.
  const Bytes files[] = {good, Movie("ABC", 6, kOneByteRectangle, kBackgroundTag),
                         Movie("FWS", 9, kOneByteRectangle, kBackgroundTag), Prefix(good, 12),
                         Bytes{'F'}};
  int number = 0;
  for (const Bytes& bytes : files) {
    const std::string path = Write("movie" + std::to_string(++number) + ".swf", bytes);
#ifndef _WIN32
    const std::size_t before = OpenDescriptors();
#endif
    // Errors are swallowed here; only the descriptor count or the delete decides this test.
    try {
      preview::ReadSignature(path);
    } catch (const preview::SwfReadError&) {
    }
    try {
      preview::InspectHeader(path);
    } catch (const preview::SwfReadError&) {
    }
#ifdef _WIN32
    ExpectClosed(path);
#else
    EXPECT_EQ(OpenDescriptors(), before) << path;
#endif
  }
}

#ifdef _WIN32
TEST_F(MovieFiles, OtherReadersMayHoldTheFileButNoWriter) {
  const std::string path = Write("held.swf", Movie("FWS", 6, kOneByteRectangle, kBackgroundTag));

  // Another reader holds the file and denies writers. Both calls must still succeed, which they
  // can only do by opening without asking for write access.
  std::FILE* reader = _fsopen(path.c_str(), "rb", _SH_DENYWR);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(preview::ReadSignature(path).status, 0);
  EXPECT_EQ(preview::InspectHeader(path).colour.value_or(preview::StageColour{}).Value(),
            kBackgroundValue);
  std::fclose(reader);

  // A writer now holds the file. Both calls must raise while it is open and read normally once it
  // is closed.
  std::FILE* writer = _fsopen(path.c_str(), "ab", _SH_DENYNO);
  ASSERT_NE(writer, nullptr);
  EXPECT_THROW(preview::ReadSignature(path), preview::SwfReadError);
  EXPECT_THROW(preview::InspectHeader(path), preview::SwfReadError);
  std::fclose(writer);
  EXPECT_EQ(preview::ReadSignature(path).status, 0);
}
#endif

}  // namespace
