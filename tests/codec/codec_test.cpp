// Portable tests of the codec: known answer, round trips through both
// interfaces, CRC, argument checks, the work area as the only state.
#include "codec/codec.h"
#include "codec/pklib.h"
#include "codec/tables.h"
#include "samples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using codec::LiteralMode;
using codec::Result;
using codec_test::Bytes;

// The worked example published with the format (see explode.cpp).
const Bytes kExample = {0x00, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f};
const std::string kExampleText = "AIAIAIAIAIAIA";

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(Explode, KnownAnswer) {
  Bytes out;
  ASSERT_EQ(codec::ExplodeBuffer(kExample, out), Result::Ok);
  EXPECT_EQ(AsString(out), kExampleText);
}

TEST(Implode, ReproducesTheWorkedExample) {
  const Bytes text(kExampleText.begin(), kExampleText.end());
  Bytes packed;
  ASSERT_EQ(codec::ImplodeBuffer(text, packed, LiteralMode::Binary, 1024), Result::Ok);
  EXPECT_EQ(packed, kExample);
}

// A stream written token by token, binary literals, 4096-byte dictionary.
class StreamWriter {
 public:
  StreamWriter() : bytes_{0x00, 0x06} {}
  void Literal(std::uint8_t byte) { Put(static_cast<unsigned>(byte) << 1, 9); }
  void Match(unsigned length, unsigned distance) {
    using namespace codec::tables;
    const unsigned lowBits = length == 2 ? kShortMatchLowBits : 6;
    const Code lengthCode = kMatchLengthCodes[length];
    const Code high = kDistanceCodes[(distance - 1) >> lowBits];
    Put(1 | (lengthCode.bits << 1), 1 + lengthCode.length);
    Put(high.bits, high.length);
    Put((distance - 1) & ((1u << lowBits) - 1), lowBits);
  }
  Bytes Finish() {
    const codec::tables::Code end = codec::tables::kMatchLengthCodes[codec::tables::kEndOfStream];
    Put(1 | (end.bits << 1), 1 + end.length);
    if (used_ != 0) bytes_.push_back(static_cast<std::uint8_t>(acc_));
    return bytes_;
  }

 private:
  void Put(unsigned value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      acc_ |= ((value >> i) & 1u) << used_;
      if (++used_ == 8) {
        bytes_.push_back(static_cast<std::uint8_t>(acc_));
        acc_ = 0;
        used_ = 0;
      }
    }
  }
  Bytes bytes_;
  unsigned acc_ = 0;
  unsigned used_ = 0;
};

// Overlapping matches of every short distance, with lengths on both sides of
// the decoder's 8- and 16-byte copy steps, against a copy byte by byte; the
// literal after each match lands where the wide copy ran over.
TEST(Explode, OverlappingCopiesMatchAByteByByteCopy) {
  std::vector<unsigned> lengths;
  for (unsigned length = 2; length <= 40; ++length) lengths.push_back(length);
  for (unsigned length : {63u, 64u, 65u, 100u, 517u, 518u}) lengths.push_back(length);
  for (unsigned distance = 1; distance <= 20; ++distance) {
    for (unsigned length : lengths) {
      StreamWriter stream;
      Bytes expected;
      for (unsigned i = 0; i < 20; ++i) {
        expected.push_back(static_cast<std::uint8_t>(i * 37 + 11));
        stream.Literal(expected.back());
      }
      stream.Match(length, distance);
      for (unsigned i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
      expected.push_back('Z');
      stream.Literal('Z');
      Bytes out;
      ASSERT_EQ(codec::ExplodeBuffer(stream.Finish(), out), Result::Ok) << distance << " " << length;
      ASSERT_EQ(out, expected) << "distance " << distance << ", length " << length;
    }
  }
}

// Every match length with distances of every distance code, each after a run
// of 0 to 13 literals: the runs put the tokens at every bit offset and on
// both sides of the decoder's batches of literals, and the lengths and
// distances reach entries of the match lookup with and without their
// distance as well as the codes too long for it.
TEST(Explode, EveryMatchCodeAfterEveryLiteralRunLength) {
  StreamWriter stream;
  Bytes expected;
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (unsigned i = 0; i < 4 * 517; ++i) {
    for (unsigned run = i % 14 + (expected.empty() ? 1 : 0); run > 0; --run) {
      expected.push_back(static_cast<std::uint8_t>(next() >> 24));
      stream.Literal(expected.back());
    }
    const unsigned length = 2 + i % 517;
    const unsigned reach = std::min<std::size_t>(expected.size(), length == 2 ? 256 : 4096);
    const unsigned distance = 1 + (next() >> 8) % reach;
    stream.Match(length, distance);
    for (unsigned k = 0; k < length; ++k) expected.push_back(expected[expected.size() - distance]);
  }
  Bytes out;
  ASSERT_EQ(codec::ExplodeBuffer(stream.Finish(), out), Result::Ok);
  EXPECT_EQ(out, expected);
}

// C interface plumbing: a source handing out `step` bytes per call.
struct Feed {
  const Bytes* in;
  std::size_t pos = 0;
  unsigned step;
  Bytes out;
};

unsigned FeedRead(char* buffer, unsigned* size, void* context) {
  auto* feed = static_cast<Feed*>(context);
  std::size_t n = std::min<std::size_t>({*size, feed->step, feed->in->size() - feed->pos});
  if (n != 0) std::memcpy(buffer, feed->in->data() + feed->pos, n);
  feed->pos += n;
  return static_cast<unsigned>(n);
}

void FeedWrite(char* buffer, unsigned* size, void* context) {
  auto* feed = static_cast<Feed*>(context);
  feed->out.insert(feed->out.end(), buffer, buffer + *size);
}

unsigned PkExplode(const Bytes& in, Bytes& out, unsigned step = 1u << 20) {
  Feed feed{&in, 0, step, {}};
  auto work = std::make_unique<char[]>(PK_EXPLODE_WORK_SIZE);
  const unsigned result = pk_explode(FeedRead, FeedWrite, work.get(), &feed);
  out = std::move(feed.out);
  return result;
}

unsigned PkImplode(const Bytes& in, Bytes& out, unsigned mode, unsigned dictionary, unsigned step = 1u << 20) {
  Feed feed{&in, 0, step, {}};
  auto work = std::make_unique<char[]>(PK_IMPLODE_WORK_SIZE);
  const unsigned result = pk_implode(FeedRead, FeedWrite, work.get(), &feed, &mode, &dictionary);
  out = std::move(feed.out);
  return result;
}

TEST(PkExplode, KnownAnswerOneByteAtATime) {
  Bytes out;
  ASSERT_EQ(PkExplode(kExample, out, 1), PK_OK);
  EXPECT_EQ(AsString(out), kExampleText);
}

using RoundTripParam = std::tuple<std::size_t, LiteralMode, unsigned>;  // sample index, mode, dictionary

class RoundTrip : public testing::TestWithParam<RoundTripParam> {};

TEST_P(RoundTrip, ExplodeGivesBackWhatImplodeTook) {
  const auto& [index, mode, dictionary] = GetParam();
  const Bytes& data = codec_test::SampleData(index);
  Bytes packed;
  ASSERT_EQ(codec::ImplodeBuffer(data, packed, mode, dictionary), Result::Ok);
  ASSERT_GE(packed.size(), 4u);
  EXPECT_EQ(packed[0], static_cast<unsigned>(mode));
  EXPECT_EQ(1024u << (packed[1] - 4), dictionary);
  Bytes unpacked;
  ASSERT_EQ(codec::ExplodeBuffer(packed, unpacked), Result::Ok);
  ASSERT_EQ(unpacked.size(), data.size());
  EXPECT_TRUE(unpacked == data);
}

std::string RoundTripName(const testing::TestParamInfo<RoundTripParam>& info) {
  const auto& [index, mode, dictionary] = info.param;
  return codec_test::AllSamples()[index].name + (mode == LiteralMode::Ascii ? "_Ascii_" : "_Binary_") +
         std::to_string(dictionary);
}

INSTANTIATE_TEST_SUITE_P(Samples, RoundTrip,
                         testing::Combine(testing::Range<std::size_t>(0, codec_test::AllSamples().size()),
                                          testing::Values(LiteralMode::Binary, LiteralMode::Ascii),
                                          testing::Values(1024u, 2048u, 4096u)),
                         RoundTripName);

TEST(Implode, CompressesWhatRepeats) {
  Bytes packed;
  const Bytes text = codec_test::Text(100000);
  ASSERT_EQ(codec::ImplodeBuffer(text, packed, LiteralMode::Ascii, 4096), Result::Ok);
  EXPECT_LT(packed.size(), text.size() / 2);
  const Bytes run = codec_test::Run(100000, 'x');
  ASSERT_EQ(codec::ImplodeBuffer(run, packed, LiteralMode::Binary, 1024), Result::Ok);
  EXPECT_LT(packed.size(), 600u);  // about 3 bytes per longest match
}

// Implodes `data` in both modes with every dictionary size; explode must give it back.
void ExpectRoundTripInEveryMode(const Bytes& data) {
  for (const LiteralMode mode : {LiteralMode::Binary, LiteralMode::Ascii}) {
    for (const unsigned dictionary : {1024u, 2048u, 4096u}) {
      Bytes packed;
      Bytes unpacked;
      ASSERT_EQ(codec::ImplodeBuffer(data, packed, mode, dictionary), Result::Ok);
      ASSERT_EQ(codec::ExplodeBuffer(packed, unpacked), Result::Ok);
      EXPECT_TRUE(unpacked == data) << data.size() << " bytes, "
                                    << (mode == LiteralMode::Ascii ? "ASCII" : "binary") << ", dictionary "
                                    << dictionary;
    }
  }
}

// Found by fuzz_roundtrip: stretches that repeat for more than 64 bytes and
// then differ. Positions only inserted into the match finder were once ordered
// by their first 64 bytes while searches compared 200, and a search then
// reported a match longer than the bytes agreed.
TEST(Implode, RepeatsThatDifferFarIn) {
  const std::string fill(86, '\xA7');
  const std::string line = "ller copies files. Th^ screen sa" + std::string(1, '\0') + "AIAI" + std::string(13, 'z') + "[zzz";
  const std::string text = " zzz" + fill + line + fill + "ller copies files. The seezzzz" + fill.substr(0, 62) + line + fill +
                           "ller copies files. The 'zzzz" + fill + "ller copies files. The scr.";
  ExpectRoundTripInEveryMode(Bytes(text.begin(), text.end()));
}

// Incompressible input is coded in blocks of 4096 positions, the third from
// 8192 on. A long copy that first appears near that block's end ends it with a
// match reaching almost to the buffered input's end, so the next block starts
// with less than its usual lookahead and positions wait to enter the match
// finder. This checks that the round trip stays right and the copy is still
// found along that path; the order the waiting keeps is not visible here (the
// corpus and the fuzzer's seed above test it).
TEST(Implode, LongMatchAtTheEndOfABlock) {
  for (unsigned at = 12270; at < 12290; ++at) {
    Bytes data = codec_test::Noise(at, at);
    for (unsigned i = 0; i < 700; ++i) data.push_back(data[data.size() - 3000]);
    const Bytes tail = codec_test::Noise(20000, at + 1);
    data.insert(data.end(), tail.begin(), tail.end());
    Bytes packed;
    Bytes unpacked;
    ASSERT_EQ(codec::ImplodeBuffer(data, packed, LiteralMode::Binary, 4096), Result::Ok);
    ASSERT_EQ(codec::ExplodeBuffer(packed, unpacked), Result::Ok);
    EXPECT_TRUE(unpacked == data) << "copy at " << at;
    EXPECT_LT(packed.size(), data.size() * 9 / 8 - 500) << "copy at " << at;  // the copy found
  }
}

// Positions that start 8 or more equal bytes are matched from records of the
// runs before them, not through the trees. Runs of lengths around those
// limits (8 bytes, the longest match, 65535) and a few byte values, so that
// each run has many of its byte before it, up to the input's end and across
// buffer slides; the round trip must hold in every mode and dictionary size.
TEST(Implode, RunsOfOneByte) {
  codec_test::Random random(11);
  auto runs = [&](std::size_t size) {
    static const unsigned kLengths[] = {1, 2, 7, 8, 9, 16, 17, 199, 200, 517, 518, 519, 1000};
    Bytes out;
    while (out.size() < size) {
      const unsigned length = random.Below(3) == 0 ? kLengths[random.Below(std::size(kLengths))] : 1 + random.Below(40);
      out.insert(out.end(), length, static_cast<std::uint8_t>("\0\xFF A"[random.Below(4)]));
    }
    return out;
  };
  const Bytes mixed = runs(60000);
  Bytes longRunFirst(70000, 'x');
  longRunFirst.insert(longRunFirst.end(), mixed.begin(), mixed.begin() + 5000);
  Bytes longRunLast = runs(9000);
  longRunLast.insert(longRunLast.end(), 70000, 'x');
  for (const Bytes& data : {mixed, longRunFirst, longRunLast, Bytes(8, 'a'), Bytes(9, 'a'), Bytes(7, 'a')})
    ExpectRoundTripInEveryMode(data);
  // A run shorter than a match that ends the block, across the end of the
  // first block (4096 positions): the positions passed over inside it stop there.
  for (const unsigned at : {3950u, 4000u, 4050u, 4090u}) {
    Bytes acrossBlockEnd = codec_test::Noise(5000);
    std::fill_n(acrossBlockEnd.begin() + at, 150, 'x');
    ExpectRoundTripInEveryMode(acrossBlockEnd);
  }
}

// A stretch of runs seen before is found again from the runs: the repeat
// costs a few long matches, not a literal or a match per run.
TEST(Implode, FindsRunsSeenBefore) {
  codec_test::Random random(5);
  Bytes stretch;
  while (stretch.size() < 1500) {
    stretch.insert(stretch.end(), 8 + random.Below(40), static_cast<std::uint8_t>("\0\xFF A"[random.Below(4)]));
    stretch.push_back(static_cast<std::uint8_t>(random.Below(256)));
  }
  Bytes twice = stretch;
  twice.insert(twice.end(), stretch.begin(), stretch.end());
  Bytes once;
  Bytes both;
  ASSERT_EQ(codec::ImplodeBuffer(stretch, once, LiteralMode::Binary, 2048), Result::Ok);
  ASSERT_EQ(codec::ImplodeBuffer(twice, both, LiteralMode::Binary, 2048), Result::Ok);
  EXPECT_LT(both.size(), once.size() + 16) << "the repeat of " << stretch.size() << " bytes";
}

TEST(Implode, NoiseGrowsOnlyByTheLiteralFlags) {
  const Bytes noise = codec_test::Noise(20000);
  Bytes packed;
  ASSERT_EQ(codec::ImplodeBuffer(noise, packed, LiteralMode::Binary, 4096), Result::Ok);
  EXPECT_LE(packed.size(), noise.size() * 9 / 8 + 5);  // 9 bits a byte, header and end code
}

// Same bytes whatever the read sizes: the C interface fed 1, 7 and 4096 bytes a call.
class ReadSizes : public testing::TestWithParam<unsigned> {};

TEST_P(ReadSizes, CInterfaceRoundTrip) {
  const Bytes data = codec_test::Binary(20000, 9);
  Bytes packed;
  ASSERT_EQ(PkImplode(data, packed, PK_ASCII, 2048, GetParam()), PK_OK);
  Bytes reference;
  ASSERT_EQ(codec::ImplodeBuffer(data, reference, LiteralMode::Ascii, 2048), Result::Ok);
  EXPECT_TRUE(packed == reference);
  Bytes unpacked;
  ASSERT_EQ(PkExplode(packed, unpacked, GetParam()), PK_OK);
  EXPECT_TRUE(unpacked == data);
}

INSTANTIATE_TEST_SUITE_P(Steps, ReadSizes, testing::Values(1u, 7u, 4096u));

// A read callback that fills all it was asked for but says it gave more: the
// codec believes it only up to the size it asked for, and so neither reads
// stale bytes nor runs past its input buffer.
struct Boast {
  Feed feed;
  unsigned extra;
};

unsigned BoastRead(char* buffer, unsigned* size, void* context) {
  auto* boast = static_cast<Boast*>(context);
  const unsigned given = FeedRead(buffer, size, &boast->feed);
  return given == *size ? given + boast->extra : given;
}

void BoastWrite(char* buffer, unsigned* size, void* context) {
  FeedWrite(buffer, size, &static_cast<Boast*>(context)->feed);
}

class OverReportingRead : public testing::TestWithParam<unsigned> {};

TEST_P(OverReportingRead, CountsOnlyWhatWasAskedFor) {
  const Bytes data = codec_test::Binary(30000, 8);
  Bytes reference;
  ASSERT_EQ(codec::ImplodeBuffer(data, reference, LiteralMode::Binary, 4096), Result::Ok);

  Boast packing{{&data, 0, 1u << 20, {}}, GetParam()};
  auto implodeWork = std::make_unique<char[]>(PK_IMPLODE_WORK_SIZE);
  unsigned mode = PK_BINARY;
  unsigned dictionary = 4096;
  ASSERT_EQ(pk_implode(BoastRead, BoastWrite, implodeWork.get(), &packing, &mode, &dictionary),
            PK_OK);
  EXPECT_TRUE(packing.feed.out == reference);

  Boast unpacking{{&reference, 0, 1u << 20, {}}, GetParam()};
  auto explodeWork = std::make_unique<char[]>(PK_EXPLODE_WORK_SIZE);
  ASSERT_EQ(pk_explode(BoastRead, BoastWrite, explodeWork.get(), &unpacking), PK_OK);
  EXPECT_TRUE(unpacking.feed.out == data);
}

INSTANTIATE_TEST_SUITE_P(Extra, OverReportingRead, testing::Values(1u, 0x7FFFFFFFu));

TEST(Implode, RejectsBadParameters) {
  Bytes out;
  const Bytes data = {1, 2, 3};
  EXPECT_EQ(codec::ImplodeBuffer(data, out, LiteralMode::Binary, 512), Result::BadDictionarySize);
  EXPECT_EQ(codec::ImplodeBuffer(data, out, LiteralMode::Binary, 8192), Result::BadDictionarySize);
  EXPECT_EQ(codec::ImplodeBuffer(data, out, static_cast<LiteralMode>(2), 1024), Result::BadLiteralMode);
  EXPECT_TRUE(out.empty());
  unsigned mode = 7;
  unsigned dictionary = 1024;
  auto work = std::make_unique<char[]>(PK_IMPLODE_WORK_SIZE);
  EXPECT_EQ(pk_implode(FeedRead, FeedWrite, work.get(), nullptr, &mode, &dictionary),
            static_cast<unsigned>(PK_BAD_LITERAL_MODE));
}

TEST(Codec, SinkCanAbort) {
  const Bytes data = codec_test::Text(200000);
  Bytes packed;
  ASSERT_EQ(codec::ImplodeBuffer(data, packed, LiteralMode::Binary, 4096), Result::Ok);
  std::size_t calls = 0;
  auto refuse = [&calls](const std::uint8_t*, std::size_t) { return ++calls < 2; };
  std::span<const std::uint8_t> rest(packed);
  auto source = [&rest](std::uint8_t* buffer, std::size_t wanted) {
    const std::size_t n = std::min(wanted, rest.size());
    if (n != 0) std::memcpy(buffer, rest.data(), n);
    rest = rest.subspan(n);
    return n;
  };
  EXPECT_EQ(codec::Explode(source, refuse), Result::Aborted);
  EXPECT_EQ(calls, 2u);
  calls = 0;
  rest = std::span<const std::uint8_t>(data);
  EXPECT_EQ(codec::Implode(source, refuse, LiteralMode::Ascii, 1024), Result::Aborted);
  EXPECT_EQ(calls, 2u);
}

TEST(Crc32, CheckValueAndCallerInversion) {
  const char* check = "123456789";
  // Standard CRC-32 check value, with the caller doing both inversions.
  EXPECT_EQ(~codec::Crc32(check, 9), 0xCBF43926u);
  // The function itself inverts nothing: from 0, zero bytes keep it 0.
  const std::uint8_t zeros[4] = {};
  EXPECT_EQ(codec::Crc32(zeros, 4, 0), 0u);
  // Carried over two calls it matches one call, also through the C interface.
  char buffer[10] = "123456789";
  unsigned first = 4;
  unsigned second = 5;
  unsigned long crc = 0xFFFFFFFFul;
  crc = pk_crc32(buffer, &first, &crc);
  crc = pk_crc32(buffer + 4, &second, &crc);
  EXPECT_EQ(crc, static_cast<unsigned long>(codec::Crc32(check, 9)));
  EXPECT_EQ(~crc & 0xFFFFFFFFul, 0xCBF43926ul);
}

// The work areas, at the very end of allocations of exactly their size (and
// one byte later, unaligned): the sanitizer would catch any byte outside.
class WorkArea : public testing::TestWithParam<std::size_t> {};

TEST_P(WorkArea, StateStaysInside) {
  const std::size_t offset = GetParam();
  const Bytes data = codec_test::Binary(30000, 5);
  Feed feed{&data, 0, 1u << 20, {}};
  auto implodeWork = std::make_unique<char[]>(PK_IMPLODE_WORK_SIZE + offset);
  unsigned mode = PK_ASCII;
  unsigned dictionary = 4096;
  ASSERT_EQ(pk_implode(FeedRead, FeedWrite, implodeWork.get() + offset, &feed, &mode, &dictionary), PK_OK);
  const Bytes packed = std::move(feed.out);

  Feed unpack{&packed, 0, 1u << 20, {}};
  auto explodeWork = std::make_unique<char[]>(PK_EXPLODE_WORK_SIZE + offset);
  ASSERT_EQ(pk_explode(FeedRead, FeedWrite, explodeWork.get() + offset, &unpack), PK_OK);
  EXPECT_TRUE(unpack.out == data);
}

INSTANTIATE_TEST_SUITE_P(Offsets, WorkArea, testing::Values(0u, 1u, 3u));

}  // namespace
