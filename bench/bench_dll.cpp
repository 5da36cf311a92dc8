// bench_dll -- times implode and explode over the test corpus through the
// DCL callback interface, one line per corpus file, as the codec ships:
//   on Windows: impborl.dll, loaded by name and called through its exports
//               "_implode" and "_explode" (run it under Wine beside the DLL);
//   on Linux:   our static library and StormLib's, side by side.
// bench/dll-vs-stormlib.sh runs both and prints the ratios. Every file in
// binary mode with a 4096-byte dictionary; explode decodes our own stream.
// Output lines: NAME CODER SIZE PACKED IMPLODE_MB/S EXPLODE_MB/S; --list names the files.
#include "codec/pklib.h"
#include "corpus.h"
#include "memory_stream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
extern "C" {
// StormLib's DCL functions (its header for them is not installed).
unsigned int implode(unsigned int (*read_buf)(char*, unsigned int*, void*), void (*write_buf)(char*, unsigned int*, void*),
                     char* work_buf, void* param, unsigned int* type, unsigned int* dsize);
unsigned int explode(unsigned int (*read_buf)(char*, unsigned int*, void*), void (*write_buf)(char*, unsigned int*, void*),
                     char* work_buf, void* param);
}
#endif

namespace {

using codec_test::Bytes;
using ReadFn = unsigned (*)(char*, unsigned*, void*);
using WriteFn = void (*)(char*, unsigned*, void*);
using ImplodeFn = unsigned (*)(ReadFn, WriteFn, char*, void*, unsigned*, unsigned*);
using ExplodeFn = unsigned (*)(ReadFn, WriteFn, char*, void*);

struct Coder {
  const char* name;
  ImplodeFn implode;
  ExplodeFn explode;
};

#ifdef _WIN32
// The DLL gets the interface's work area, as every caller of it passes.
constexpr std::size_t kWorkSize = PK_DCL_IMPLODE_WORK_SIZE;
static_assert(PK_EXPLODE_WORK_SIZE <= kWorkSize);
#else
// Our static library as its header says; StormLib's structures hold pointers
// and take more than the DCL sizes on 64-bit builds, but less than 64 KiB.
constexpr std::size_t kWorkSize = std::max<std::size_t>(PK_IMPLODE_WORK_SIZE, 64 * 1024);
#endif

std::size_t ImplodeOnce(const Coder& coder, const Bytes& in, Bytes& out, char* work) {
  Memory m{&in, 0, out.data(), out.size(), 0};
  unsigned mode = 0;
  unsigned dictionary = 4096;
  if (coder.implode(Read, Write, work, &m, &mode, &dictionary) != 0) return 0;
  return m.written;
}

std::size_t ExplodeOnce(const Coder& coder, const Bytes& in, Bytes& out, char* work) {
  Memory m{&in, 0, out.data(), out.size(), 0};
  if (coder.explode(Read, Write, work, &m) != 0) return 0;
  return m.written;
}

// Best time of a few rounds, each repeating `run` for at least 50 ms.
template <typename Run>
double SecondsPerRun(Run run) {
  double best = 1e30;
  for (int round = 0; round < 3; ++round) {
    int runs = 0;
    const auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    do {
      run();
      ++runs;
      elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < 0.05);
    best = std::min(best, elapsed / runs);
  }
  return best;
}

int Measure(const std::vector<Coder>& coders, const std::string& only) {
  auto work = std::make_unique<char[]>(kWorkSize);
  int failures = 0;
  for (std::size_t i = 0; i < codec_test::Corpus().size(); ++i) {
    const std::string& name = codec_test::Corpus()[i].name;
    if (name.rfind("tiny_", 0) == 0 || (!only.empty() && name != only)) continue;  // too small to time
    const Bytes& data = codec_test::CorpusData(i);
    Bytes ours(data.size() * 9 / 8 + 64);
    ours.resize(ImplodeOnce(coders[0], data, ours, work.get()));
    Bytes packed(data.size() * 9 / 8 + 64);
    Bytes unpacked(data.size() + 64);
    for (const Coder& coder : coders) {
      std::size_t size = 0;
      const double implodeSeconds = SecondsPerRun([&] { size = ImplodeOnce(coder, data, packed, work.get()); });
      const double explodeSeconds = SecondsPerRun([&] { ExplodeOnce(coder, ours, unpacked, work.get()); });
      if (ExplodeOnce(coder, ours, unpacked, work.get()) != data.size() ||
          std::memcmp(unpacked.data(), data.data(), data.size()) != 0) {
        std::printf("%s %s: explode gave wrong output\n", name.c_str(), coder.name);
        ++failures;
      }
      std::printf("%s %s %zu %zu %.1f %.1f\n", name.c_str(), coder.name, data.size(), size,
                  static_cast<double>(data.size()) / implodeSeconds / 1e6,
                  static_cast<double>(data.size()) / explodeSeconds / 1e6);
      std::fflush(stdout);
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";  // one corpus file, or all
  if (only == "--list") {
    for (const auto& file : codec_test::Corpus())
      if (file.name.rfind("tiny_", 0) != 0) std::printf("%s\n", file.name.c_str());
    return 0;
  }
#ifdef _WIN32
  HMODULE library = LoadLibraryA("impborl.dll");
  if (library == nullptr) {
    std::printf("cannot load impborl.dll\n");
    return 2;
  }
  const Coder dll{"dll", reinterpret_cast<ImplodeFn>(reinterpret_cast<void*>(GetProcAddress(library, "_implode"))),
                  reinterpret_cast<ExplodeFn>(reinterpret_cast<void*>(GetProcAddress(library, "_explode")))};
  if (dll.implode == nullptr || dll.explode == nullptr) {
    std::printf("impborl.dll lacks _implode or _explode\n");
    return 2;
  }
  return Measure({dll}, only);
#else
  return Measure({{"ours", pk_implode, pk_explode}, {"stormlib", implode, explode}}, only);
#endif
}
