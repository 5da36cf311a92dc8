// The codec works in the caller's work area alone: no heap allocation while it
// runs, and nothing kept anywhere else between its calls to the callbacks. The
// one exception, the DLL's implode for the interface's smaller work area,
// takes one block from the heap and gives it back. Its own program, because it
// replaces the allocation functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "codec/pklib.h"
#include "samples.h"

namespace {
std::atomic<long> allocations{0};
std::atomic<long> frees{0};
std::atomic<bool> refuseNext{false};  // the next malloc fails
}  // namespace

// The link wraps malloc, calloc, realloc and free (see CMakeLists.txt), so a C
// allocation inside the codec is counted; operator new goes through malloc.
extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void __real_free(void* block);

void* __wrap_malloc(std::size_t size) {
  if (refuseNext.exchange(false)) return nullptr;
  ++allocations;
  return __real_malloc(size);
}
void __wrap_free(void* block) {
  if (block != nullptr) ++frees;
  __real_free(block);
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
  ++allocations;
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* block, std::size_t size) {
  ++allocations;
  return __real_realloc(block, size);
}
}

void* operator new(std::size_t size) {
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// These deletes pair with the new above; gcc cannot see that across the replacement.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

using codec_test::Bytes;

// Fixed buffers, so that the callbacks allocate nothing either.
struct Streams {
  const Bytes* in;
  std::size_t position;
  Bytes* out;
  std::size_t written;
};

unsigned Read(char* buffer, unsigned* size, void* context) {
  auto& s = *static_cast<Streams*>(context);
  const std::size_t count = std::min<std::size_t>(*size, s.in->size() - s.position);
  std::memcpy(buffer, s.in->data() + s.position, count);
  s.position += count;
  return static_cast<unsigned>(count);
}

void Write(char* buffer, unsigned* size, void* context) {
  auto& s = *static_cast<Streams*>(context);
  ASSERT_LE(s.written + *size, s.out->size());
  std::memcpy(s.out->data() + s.written, buffer, *size);
  s.written += *size;
}

TEST(Memory, ImplodeAndExplodeAllocateNothing) {
  const Bytes text = codec_test::Text(1 << 20);
  Bytes packed(text.size() * 2);
  Bytes unpacked(text.size());
  std::vector<char> implodeWork(PK_IMPLODE_WORK_SIZE);
  std::vector<char> explodeWork(PK_EXPLODE_WORK_SIZE);

  for (unsigned mode : {PK_BINARY, PK_ASCII}) {
    unsigned dictionary = 4096;
    Streams packing{&text, 0, &packed, 0};
    const long before = allocations;
    ASSERT_EQ(pk_implode(Read, Write, implodeWork.data(), &packing, &mode, &dictionary), 0u);
    EXPECT_EQ(allocations - before, 0) << "implode, mode " << mode;

    const Bytes stream(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packing.written));
    Streams unpacking{&stream, 0, &unpacked, 0};
    const long middle = allocations;
    ASSERT_EQ(pk_explode(Read, Write, explodeWork.data(), &unpacking), 0u);
    EXPECT_EQ(allocations - middle, 0) << "explode, mode " << mode;
    EXPECT_EQ(unpacking.written, text.size());
    EXPECT_TRUE(unpacked == text);
  }
}

// impborl.dll's "_implode" with the interface's work area: the state comes
// from the heap, one block, given back before the call returns; the caller's
// area is left as it was; the output is pk_implode's.
TEST(Memory, DllImplodeBorrowsOneBlockAndLeavesTheCallersAreaAlone) {
  const Bytes text = codec_test::Text(300000, 5);
  Bytes expected(text.size() * 2);
  Bytes packed(text.size() * 2);
  std::vector<char> fullWork(PK_IMPLODE_WORK_SIZE);
  // Exactly the interface's size, so that AddressSanitizer sees any write past it.
  auto area = std::make_unique<char[]>(PK_DCL_IMPLODE_WORK_SIZE);
  std::memset(area.get(), 0x5A, PK_DCL_IMPLODE_WORK_SIZE);

  for (unsigned mode : {PK_BINARY, PK_ASCII}) {
    unsigned dictionary = 2048;
    Streams library{&text, 0, &expected, 0};
    ASSERT_EQ(pk_implode(Read, Write, fullWork.data(), &library, &mode, &dictionary), PK_OK);
    Streams dll{&text, 0, &packed, 0};
    const long allocationsBefore = allocations;
    const long freesBefore = frees;
    ASSERT_EQ(pk_implode_dcl(Read, Write, area.get(), &dll, &mode, &dictionary), PK_OK);
    EXPECT_EQ(allocations - allocationsBefore, 1) << "mode " << mode;
    EXPECT_EQ(frees - freesBefore, 1) << "mode " << mode;
    EXPECT_TRUE(std::all_of(area.get(), area.get() + PK_DCL_IMPLODE_WORK_SIZE, [](char c) { return c == 0x5A; }));
    ASSERT_EQ(dll.written, library.written);
    EXPECT_TRUE(std::equal(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(dll.written),
                           expected.begin()));
  }
}

unsigned CountingRead(char*, unsigned*, void* context) {
  ++*static_cast<int*>(context);
  return 0;
}
void CountingWrite(char*, unsigned*, void* context) { ++*static_cast<int*>(context); }

TEST(Memory, DllImplodeWithoutMemoryAbortsBeforeAnyCallback) {
  std::vector<char> area(PK_DCL_IMPLODE_WORK_SIZE);
  unsigned mode = PK_BINARY;
  unsigned dictionary = 4096;
  int calls = 0;
  refuseNext = true;
  EXPECT_EQ(pk_implode_dcl(CountingRead, CountingWrite, area.data(), &calls, &mode, &dictionary), PK_ABORTED);
  refuseNext = false;
  EXPECT_EQ(calls, 0);
}

// One run of either direction on its own work area; its callbacks get the
// run itself as their context.
struct CodecRun {
  bool explode;
  Streams streams;
  char* work;
  CodecRun* nested = nullptr;  // done whole inside each write of this run
  int nestedRuns = 0;
  unsigned nestedResults = 0;
};

unsigned Start(CodecRun& run);

unsigned RunRead(char* buffer, unsigned* size, void* context) {
  return Read(buffer, size, &static_cast<CodecRun*>(context)->streams);
}

void RunWrite(char* buffer, unsigned* size, void* context) {
  auto& run = *static_cast<CodecRun*>(context);
  if (run.nested != nullptr) {
    run.nestedResults |= Start(*run.nested);
    ++run.nestedRuns;
  }
  Write(buffer, size, &run.streams);
}

unsigned Start(CodecRun& run) {
  run.streams.position = 0;
  run.streams.written = 0;
  if (run.explode) return pk_explode(RunRead, RunWrite, run.work, &run);
  unsigned mode = PK_BINARY;
  unsigned dictionary = 2048;
  return pk_implode(RunRead, RunWrite, run.work, &run, &mode, &dictionary);
}

Bytes Output(const CodecRun& run) {
  return Bytes(run.streams.out->begin(),
               run.streams.out->begin() + static_cast<std::ptrdiff_t>(run.streams.written));
}

// A second run on a second work area, started and finished inside every write
// of the first: a window, bit buffer or position kept outside the work area
// (in a static buffer, say) would be overwritten under the first run.
TEST(Memory, RunsOnTwoWorkAreasInsideEachOtherStayApart) {
  const Bytes outerText = codec_test::Text(300000, 4);
  const Bytes innerText = codec_test::Binary(20000, 6);
  Bytes outerOut(outerText.size() * 2);
  Bytes innerOut(innerText.size() * 2);
  std::vector<char> workA(PK_IMPLODE_WORK_SIZE);  // the larger of the two sizes
  std::vector<char> workB(PK_IMPLODE_WORK_SIZE);

  // Each input imploded alone: what the nested implodes must give, and what
  // the nested explodes take.
  CodecRun outerAlone{false, {&outerText, 0, &outerOut, 0}, workA.data()};
  ASSERT_EQ(Start(outerAlone), 0u);
  const Bytes outerPacked = Output(outerAlone);
  CodecRun innerAlone{false, {&innerText, 0, &innerOut, 0}, workB.data()};
  ASSERT_EQ(Start(innerAlone), 0u);
  const Bytes innerPacked = Output(innerAlone);

  for (const bool explode : {false, true}) {
    SCOPED_TRACE(explode ? "explode" : "implode");
    CodecRun inner{explode, {explode ? &innerPacked : &innerText, 0, &innerOut, 0}, workB.data()};
    CodecRun outer{
        explode, {explode ? &outerPacked : &outerText, 0, &outerOut, 0}, workA.data(), &inner};
    ASSERT_EQ(Start(outer), 0u);
    EXPECT_GT(outer.nestedRuns, 10);  // the outer run writes in many pieces
    EXPECT_EQ(outer.nestedResults, 0u);
    EXPECT_TRUE(Output(outer) == (explode ? outerText : outerPacked));
    EXPECT_TRUE(Output(inner) == (explode ? innerText : innerPacked));
  }
}

}  // namespace
