// bench_codec -- explodes and implodes the test corpus (tests/codec/corpus.h:
// text, code, pictures of several widths and depths, audio, compressed and
// random data) with our codec and with StormLib's, side by side, through the
// same DCL callback interface. Every file in binary mode, the text also in
// ASCII mode, all with a 4096-byte dictionary; the tiny files are left out.
// Explode decodes our own imploded stream with both decoders. After the usual
// table, a summary gives ours/StormLib.
#include "codec/pklib.h"
#include "corpus.h"
#include "memory_stream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
// StormLib's DCL functions (its header for them is not installed).
unsigned int implode(unsigned int (*read_buf)(char*, unsigned int*, void*), void (*write_buf)(char*, unsigned int*, void*),
                     char* work_buf, void* param, unsigned int* type, unsigned int* dsize);
unsigned int explode(unsigned int (*read_buf)(char*, unsigned int*, void*), void (*write_buf)(char*, unsigned int*, void*),
                     char* work_buf, void* param);
}

namespace {

using codec_test::Bytes;
constexpr unsigned kDictionary = 4096;
constexpr std::size_t kPeerWorkSize = 64 * 1024;  // StormLib's structures hold pointers: more than the DCL sizes

struct Corpus {
  std::string name;
  unsigned mode;
  Bytes data;
  Bytes packed;  // ours, the input of both explode benchmarks
};

enum class Codec { Ours, StormLib };

std::size_t ImplodeOnce(Codec codec, const Bytes& in, Bytes& out, char* work, unsigned mode) {
  Memory m{&in, 0, out.data(), out.size(), 0};
  unsigned dictionary = kDictionary;
  const unsigned result = codec == Codec::Ours ? pk_implode(Read, Write, work, &m, &mode, &dictionary)
                                               : implode(Read, Write, work, &m, &mode, &dictionary);
  if (result != 0) throw std::runtime_error("implode failed");
  return m.written;
}

std::size_t ExplodeOnce(Codec codec, const Bytes& in, Bytes& out, char* work) {
  Memory m{&in, 0, out.data(), out.size(), 0};
  const unsigned result = codec == Codec::Ours ? pk_explode(Read, Write, work, &m) : explode(Read, Write, work, &m);
  if (result != 0) throw std::runtime_error("explode failed");
  return m.written;
}

std::vector<Corpus>& Corpora() {
  static std::vector<Corpus> corpora = [] {
    std::vector<Corpus> list;
    for (std::size_t i = 0; i < codec_test::Corpus().size(); ++i) {
      const std::string& name = codec_test::Corpus()[i].name;
      if (name.rfind("tiny_", 0) == 0) continue;  // too small to time
      const Bytes& data = codec_test::CorpusData(i);
      if (name == "text") list.push_back({"text_ascii", PK_ASCII, data, {}});
      list.push_back({name, PK_BINARY, data, {}});
    }
    auto work = std::make_unique<char[]>(kPeerWorkSize);
    for (auto& corpus : list) {
      Bytes out(corpus.data.size() * 9 / 8 + 64);
      out.resize(ImplodeOnce(Codec::Ours, corpus.data, out, work.get(), corpus.mode));
      corpus.packed = std::move(out);
    }
    return list;
  }();
  return corpora;
}

void BenchImplode(benchmark::State& state, Codec codec, std::size_t index) {
  const Corpus& corpus = Corpora()[index];
  Bytes out(corpus.data.size() * 9 / 8 + 64);
  auto work = std::make_unique<char[]>(kPeerWorkSize);
  std::size_t size = 0;
  for (auto _ : state) {
    size = ImplodeOnce(codec, corpus.data, out, work.get(), corpus.mode);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.data.size()));
  state.counters["in"] = static_cast<double>(corpus.data.size());
  state.counters["packed"] = static_cast<double>(size);
  state.counters["packed_%"] = 100.0 * static_cast<double>(size) / static_cast<double>(corpus.data.size());
}

void BenchExplode(benchmark::State& state, Codec codec, std::size_t index) {
  const Corpus& corpus = Corpora()[index];
  Bytes out(corpus.data.size());
  auto work = std::make_unique<char[]>(kPeerWorkSize);
  for (auto _ : state) {
    if (ExplodeOnce(codec, corpus.packed, out, work.get()) != corpus.data.size()) {
      state.SkipWithError("wrong size");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  if (out != corpus.data) state.SkipWithError("wrong output");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.data.size()));
  state.counters["packed"] = static_cast<double>(corpus.packed.size());
}

// Prints the usual table, then ours/StormLib for every corpus.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto speed = run.counters.find("bytes_per_second");
      const auto packed = run.counters.find("packed");
      Result& r = results_[run.run_name.function_name];
      if (speed != run.counters.end()) r.speed = speed->second.value;
      if (packed != run.counters.end()) r.packed = packed->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-16s %9s %9s %7s | %9s %9s %7s | %10s %10s %7s\n", "corpus", "expl ours", "expl SL", "ratio",
                "impl ours", "impl SL", "ratio", "size ours", "size SL", "ratio");
    std::printf("%-16s %9s %9s %7s | %9s %9s %7s | %10s %10s %7s\n", "", "MB/s", "MB/s", "o/SL", "MB/s", "MB/s",
                "o/SL", "bytes", "bytes", "o/SL");
    for (const Corpus& corpus : Corpora()) {
      const Result eo = results_["explode/" + corpus.name + "/ours"];
      const Result es = results_["explode/" + corpus.name + "/stormlib"];
      const Result io = results_["implode/" + corpus.name + "/ours"];
      const Result is = results_["implode/" + corpus.name + "/stormlib"];
      std::printf("%-16s %9.1f %9.1f %7.2f | %9.1f %9.1f %7.2f | %10.0f %10.0f %7.4f\n", corpus.name.c_str(),
                  eo.speed / 1e6, es.speed / 1e6, Ratio(eo.speed, es.speed), io.speed / 1e6, is.speed / 1e6,
                  Ratio(io.speed, is.speed), io.packed, is.packed, Ratio(io.packed, is.packed));
    }
  }

 private:
  struct Result {
    double speed = 0;
    double packed = 0;
  };
  static double Ratio(double a, double b) { return b == 0 ? NAN : a / b; }
  std::map<std::string, Result> results_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (std::size_t i = 0; i < Corpora().size(); ++i) {
    const std::string name = Corpora()[i].name;
    for (Codec codec : {Codec::Ours, Codec::StormLib}) {
      const std::string who = codec == Codec::Ours ? "ours" : "stormlib";
      benchmark::RegisterBenchmark(("explode/" + name + "/" + who).c_str(), BenchExplode, codec, i)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.3);
      benchmark::RegisterBenchmark(("implode/" + name + "/" + who).c_str(), BenchImplode, codec, i)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.3);
    }
  }
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
