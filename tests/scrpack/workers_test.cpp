// Builds that implode on several threads (implode_ahead.h), in-process on
// every build, under Wine with Windows threads too: the bytes of imploding in
// turn, at most two files in flight per worker, every input byte counted once
// by the progress, and a file that cannot be read stopping the build as it
// does in turn.
#include "scrpack/builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "scrpack/errors.h"
#include "memory_input.h"

namespace {

using scrpack::Compression;
using scrpack::Method;
using scrpack_test::MemoryInput;

std::string Text(std::size_t size, unsigned seed) {
  std::string text;
  while (text.size() < size) text += "slide " + std::to_string(seed++ % 23) + " of the show\r\n";
  return text.substr(0, size);
}

std::string Noise(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 16);
  }
  return bytes;
}

// Media files of every outcome: text that implodes, noise that "auto" stores
// after all, files to store, ASCII mode, an empty file, sizes on both sides
// of the codec's reads.
struct Media {
  Media() {
    const Compression automatic{};
    const Compression ascii{Method::kImplode, codec::LiteralMode::Ascii, 1024};
    const Compression stored{Method::kStore};
    const struct {
      std::string bytes;
      Compression compression;
    } files[] = {
        {Text(60000, 1), automatic}, {Noise(30000, 2), automatic}, {Text(9000, 3), ascii},
        {"", automatic},             {Text(20000, 4), stored},     {Noise(8192, 5), automatic},
        {Text(45000, 6), automatic}, {Text(1, 7), ascii},          {Noise(50000, 8), Compression{Method::kImplode}},
        {Text(8193, 9), automatic},  {Text(30000, 10), ascii},     {Noise(3000, 11), stored},
        {Text(70000, 12), automatic},
    };
    for (const auto& file : files) {
      const std::string name = "pic" + std::to_string(inputs.size()) + ".bmp";
      inputs.push_back(std::make_unique<MemoryInput>(file.bytes, name));
      sources.push_back({name, inputs.back().get(), file.compression, 0});
      total += file.bytes.size();
    }
  }
  std::vector<std::unique_ptr<MemoryInput>> inputs;
  std::vector<scrpack::MediaSource> sources;
  std::uint64_t total = 0;
};

// Scratch streams in memory that count how many are alive at once.
struct ScratchCount {
  std::atomic<int> live{0};
  std::atomic<int> peak{0};
};

class CountedScratch : public std::stringstream {
 public:
  explicit CountedScratch(ScratchCount& count) : count_(count) {
    const int live = ++count_.live;
    for (int peak = count_.peak; live > peak && !count_.peak.compare_exchange_weak(peak, live);) {
    }
  }
  ~CountedScratch() override { --count_.live; }

 private:
  ScratchCount& count_;
};

struct Build {
  std::string bytes;
  std::uint64_t progressed = 0;
  int peakScratch = 0;
};

Build BuildMedia(const std::vector<scrpack::MediaSource>& media, unsigned jobs) {
  ScratchCount count;
  std::atomic<std::uint64_t> progressed{0};
  std::stringstream out;
  const std::uint64_t size = scrpack::BuildSaverData(
      {}, media, out, "media.sdt", [&](std::uint64_t bytes) { progressed += bytes; },
      {jobs, [&] { return std::make_unique<CountedScratch>(count); }});
  return {out.str().substr(0, size), progressed, count.peak};
}

TEST(Workers, GiveTheBytesOfImplodingInTurn) {
  const Media media;
  const Build inTurn = BuildMedia(media.sources, 1);
  EXPECT_EQ(inTurn.peakScratch, 0);  // straight into the output
  EXPECT_EQ(inTurn.progressed, media.total);
  for (const unsigned jobs : {2u, 3u, 4u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    const Build parallel = BuildMedia(media.sources, jobs);
    EXPECT_TRUE(parallel.bytes == inTurn.bytes);
    EXPECT_EQ(parallel.progressed, media.total);
    EXPECT_GT(parallel.peakScratch, 0);
    EXPECT_LE(parallel.peakScratch, static_cast<int>(2 * jobs));  // bounded, however many files
  }
}

// An input whose bytes cannot be read.
class Unreadable : public scrpack::RandomInput {
 public:
  const std::string& Name() const override { return name_; }
  std::uint64_t Size() const override { return 40000; }
  void ReadAt(std::uint64_t, std::span<std::uint8_t>) override { throw scrpack::FileError(name_ + ": read error"); }

 private:
  std::string name_ = "broken.bmp";
};

TEST(Workers, AFileThatCannotBeReadStopsTheBuildAsInTurn) {
  Media media;
  Unreadable broken;
  media.sources.insert(media.sources.begin() + 5, {"broken.bmp", &broken, Compression{}, 0});
  for (const unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    try {
      BuildMedia(media.sources, jobs);
      ADD_FAILURE() << "built although a file could not be read";
    } catch (const scrpack::FileError& error) {
      EXPECT_STREQ(error.what(), "broken.bmp: read error");
    }
  }
}

}  // namespace
