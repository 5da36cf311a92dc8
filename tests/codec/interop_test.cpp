// Interoperability with two independent implementations, used as peers only:
// StormLib (implode and explode) and libdynamite (explode, binary mode only).
#include "codec/codec.h"
#include "codec/pklib.h"
#include "corpus.h"
#include "samples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

extern "C" {
#include <libdynamite.h>

// StormLib exports the DCL interface under its original names; its header
// for them is not installed, so the prototypes are declared here.
unsigned int implode(unsigned int (*read_buf)(char* buf, unsigned int* size, void* param),
                     void (*write_buf)(char* buf, unsigned int* size, void* param), char* work_buf, void* param,
                     unsigned int* type, unsigned int* dsize);
unsigned int explode(unsigned int (*read_buf)(char* buf, unsigned int* size, void* param),
                     void (*write_buf)(char* buf, unsigned int* size, void* param), char* work_buf, void* param);
}

namespace {

using codec::LiteralMode;
using codec::Result;
using codec_test::Bytes;

// StormLib wants 36312 / 12596 bytes on 32-bit builds; its structures hold
// pointers, so 64-bit builds need a little more. 64 KiB covers both.
constexpr std::size_t kPeerWorkSize = 64 * 1024;

struct Feed {
  const Bytes* in;
  std::size_t pos = 0;
  Bytes out;
};

unsigned int FeedRead(char* buffer, unsigned int* size, void* param) {
  auto* feed = static_cast<Feed*>(param);
  const std::size_t n = std::min<std::size_t>(*size, feed->in->size() - feed->pos);
  if (n != 0) std::memcpy(buffer, feed->in->data() + feed->pos, n);
  feed->pos += n;
  return static_cast<unsigned int>(n);
}

void FeedWrite(char* buffer, unsigned int* size, void* param) {
  auto* feed = static_cast<Feed*>(param);
  feed->out.insert(feed->out.end(), buffer, buffer + *size);
}

unsigned StormImplode(const Bytes& in, Bytes& out, unsigned type, unsigned dictionary) {
  Feed feed{&in, 0, {}};
  auto work = std::make_unique<char[]>(kPeerWorkSize);
  const unsigned result = implode(FeedRead, FeedWrite, work.get(), &feed, &type, &dictionary);
  out = std::move(feed.out);
  return result;
}

unsigned StormExplode(const Bytes& in, Bytes& out) {
  Feed feed{&in, 0, {}};
  auto work = std::make_unique<char[]>(kPeerWorkSize);
  const unsigned result = explode(FeedRead, FeedWrite, work.get(), &feed);
  out = std::move(feed.out);
  return result;
}

size_t DynamiteRead(void* buffer, size_t size, void* cookie) {
  auto* feed = static_cast<Feed*>(cookie);
  const std::size_t n = std::min(size, feed->in->size() - feed->pos);
  if (n != 0) std::memcpy(buffer, feed->in->data() + feed->pos, n);
  feed->pos += n;
  return n;
}

size_t DynamiteWrite(void* buffer, size_t size, void* cookie) {
  auto* feed = static_cast<Feed*>(cookie);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  feed->out.insert(feed->out.end(), bytes, bytes + size);
  return size;
}

DynamiteResult DynamiteExplode(const Bytes& in, Bytes& out) {
  Feed feed{&in, 0, {}};
  const DynamiteResult result = dynamite_explode(DynamiteRead, DynamiteWrite, &feed);
  out = std::move(feed.out);
  return result;
}

using Param = std::tuple<std::size_t, LiteralMode, unsigned>;

class Interop : public testing::TestWithParam<Param> {
 protected:
  const Bytes& Data() const { return codec_test::SampleData(std::get<0>(GetParam())); }
  LiteralMode Mode() const { return std::get<1>(GetParam()); }
  unsigned Dictionary() const { return std::get<2>(GetParam()); }
};

TEST_P(Interop, StormLibExplodesOurs) {
  Bytes packed;
  ASSERT_EQ(codec::ImplodeBuffer(Data(), packed, Mode(), Dictionary()), Result::Ok);
  Bytes unpacked;
  if (Data().empty()) {
    // StormLib's explode refuses any stream of 4 bytes or less, its own
    // empty stream included; ours is that same stream, byte for byte.
    Bytes theirs;
    ASSERT_EQ(StormImplode(Data(), theirs, static_cast<unsigned>(Mode()), Dictionary()), 0u);
    EXPECT_TRUE(packed == theirs);
    EXPECT_EQ(StormExplode(packed, unpacked), 3u);
    return;
  }
  ASSERT_EQ(StormExplode(packed, unpacked), 0u);
  ASSERT_EQ(unpacked.size(), Data().size());
  EXPECT_TRUE(unpacked == Data());
}

TEST_P(Interop, DynamiteExplodesOurs) {
  Bytes packed;
  ASSERT_EQ(codec::ImplodeBuffer(Data(), packed, Mode(), Dictionary()), Result::Ok);
  Bytes unpacked;
  const DynamiteResult result = DynamiteExplode(packed, unpacked);
  if (Mode() == LiteralMode::Ascii) {
    EXPECT_EQ(result, DYNAMITE_NOT_IMPLEMENTED);  // libdynamite has no ASCII mode
    return;
  }
  ASSERT_EQ(result, DYNAMITE_SUCCESS);
  ASSERT_EQ(unpacked.size(), Data().size());
  EXPECT_TRUE(unpacked == Data());
}

TEST_P(Interop, WeExplodeStormLibs) {
  Bytes packed;
  ASSERT_EQ(StormImplode(Data(), packed, static_cast<unsigned>(Mode()), Dictionary()), 0u);
  Bytes unpacked;
  ASSERT_EQ(codec::ExplodeBuffer(packed, unpacked), Result::Ok);
  ASSERT_EQ(unpacked.size(), Data().size());
  EXPECT_TRUE(unpacked == Data());
}

std::string ParamName(const testing::TestParamInfo<Param>& info) {
  const auto& [index, mode, dictionary] = info.param;
  return codec_test::AllSamples()[index].name + (mode == LiteralMode::Ascii ? "_Ascii_" : "_Binary_") +
         std::to_string(dictionary);
}

INSTANTIATE_TEST_SUITE_P(Samples, Interop,
                         testing::Combine(testing::Range<std::size_t>(0, codec_test::AllSamples().size()),
                                          testing::Values(LiteralMode::Binary, LiteralMode::Ascii),
                                          testing::Values(1024u, 2048u, 4096u)),
                         ParamName);

// Over a corpus of every kind of file a package carries, our implode is never
// larger than StormLib's, and what it makes explodes back.
class Smaller : public testing::TestWithParam<Param> {};

TEST_P(Smaller, NeverLargerThanStormLib) {
  const auto& [index, mode, dictionary] = GetParam();
  const Bytes& data = codec_test::CorpusData(index);
  Bytes ours;
  ASSERT_EQ(codec::ImplodeBuffer(data, ours, mode, dictionary), Result::Ok);
  Bytes theirs;
  ASSERT_EQ(StormImplode(data, theirs, static_cast<unsigned>(mode), dictionary), 0u);
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%.4f", theirs.empty() ? 0.0 : double(ours.size()) / double(theirs.size()));
  EXPECT_LE(ours.size(), theirs.size()) << "ours/StormLib = " << ratio;
  Bytes unpacked;
  ASSERT_EQ(codec::ExplodeBuffer(ours, unpacked), Result::Ok);
  EXPECT_TRUE(unpacked == data);
}

std::string CorpusName(const testing::TestParamInfo<Param>& info) {
  const auto& [index, mode, dictionary] = info.param;
  return codec_test::Corpus()[index].name + (mode == LiteralMode::Ascii ? "_Ascii_" : "_Binary_") +
         std::to_string(dictionary);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Smaller,
                         testing::Combine(testing::Range<std::size_t>(0, codec_test::Corpus().size()),
                                          testing::Values(LiteralMode::Binary, LiteralMode::Ascii),
                                          testing::Values(1024u, 2048u, 4096u)),
                         CorpusName);

// The DLL's entry points as the interface's callers use them, with exactly
// the interface's work sizes (each area allocated to its size, so that
// AddressSanitizer sees a write past it): our explode of StormLib's stream
// gives back its input, and StormLib's explode of our implode gives back ours.
class Exchange : public testing::TestWithParam<std::size_t> {};

TEST_P(Exchange, ThroughTheInterfacesWorkAreas) {
  const Bytes& data = codec_test::CorpusData(GetParam());
  for (const auto& [mode, dictionary] : {std::pair{PK_BINARY, 4096u}, std::pair{PK_ASCII, 1024u}}) {
    SCOPED_TRACE(mode == PK_ASCII ? "ASCII, 1024" : "binary, 4096");
    Bytes theirs;
    ASSERT_EQ(StormImplode(data, theirs, mode, dictionary), 0u);
    Feed unpacking{&theirs, 0, {}};
    const auto explodeWork = std::make_unique<char[]>(PK_EXPLODE_WORK_SIZE);
    ASSERT_EQ(pk_explode(FeedRead, FeedWrite, explodeWork.get(), &unpacking), PK_OK);
    EXPECT_TRUE(unpacking.out == data);

    Feed packing{&data, 0, {}};
    const auto implodeWork = std::make_unique<char[]>(PK_DCL_IMPLODE_WORK_SIZE);
    unsigned modeArgument = mode;
    unsigned dictionaryArgument = dictionary;
    ASSERT_EQ(pk_implode_dcl(FeedRead, FeedWrite, implodeWork.get(), &packing, &modeArgument, &dictionaryArgument),
              PK_OK);
    if (data.empty()) continue;  // StormLib refuses every stream of 4 bytes or fewer (see above)
    Bytes back;
    ASSERT_EQ(StormExplode(packing.out, back), 0u);
    EXPECT_TRUE(back == data);
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, Exchange, testing::Range<std::size_t>(0, codec_test::Corpus().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return codec_test::Corpus()[info.param].name;
                         });

}  // namespace
