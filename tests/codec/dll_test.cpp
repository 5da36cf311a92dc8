// impborl.dll as every program written against the DCL interface uses it:
// loaded by name, its exports found with GetProcAddress and called with the
// interface's own work areas, guard bytes on both sides of each. On 32-bit
// Windows every call also checks the C calling convention: the caller, not
// the DLL, takes the arguments off the stack.
#include "codec/codec.h"
#include "codec/pklib.h"
#include "corpus.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using codec_test::Bytes;

// The interface's work sizes, written out rather than taken from our header,
// which the DLL is built from.
constexpr std::size_t kImplodeWorkSize = 36312;
constexpr std::size_t kExplodeWorkSize = 12596;

// A work area of exactly `size` bytes between two guards of known bytes. The
// area starts at an odd address, as a caller's char array may.
class GuardedArea {
 public:
  explicit GuardedArea(std::size_t size) : size_(size), bytes_(kGuard + size + kGuard) {
    for (std::size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = Expected(i);
  }
  char* Work() { return bytes_.data() + kGuard; }
  bool GuardsIntact() const {
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
      if ((i < kGuard || i >= kGuard + size_) && bytes_[i] != Expected(i)) return false;
    }
    return true;
  }

 private:
  static constexpr std::size_t kGuard = 4095;
  static char Expected(std::size_t i) { return static_cast<char>(0xA5 ^ (i * 7)); }
  std::size_t size_;
  std::vector<char> bytes_;
};

// What the callbacks get as their context; the tag shows that the DLL passes
// the caller's context through unchanged.
constexpr std::uint32_t kTag = 0x5CA1AB1E;
struct Streams {
  explicit Streams(Bytes input) : in(std::move(input)) {}
  Bytes in;
  std::uint32_t tag = kTag;
  std::size_t position = 0;
  Bytes out;
};

unsigned __cdecl Read(char* buffer, unsigned* size, void* context) {
  auto& s = *static_cast<Streams*>(context);
  if (s.tag != kTag) {
    ADD_FAILURE() << "the read callback got another context";
    return 0;
  }
  const std::size_t count = std::min<std::size_t>(*size, s.in.size() - s.position);
  if (count != 0) std::memcpy(buffer, s.in.data() + s.position, count);
  s.position += count;
  return static_cast<unsigned>(count);
}

void __cdecl Write(char* buffer, unsigned* size, void* context) {
  auto& s = *static_cast<Streams*>(context);
  if (s.tag != kTag) {
    ADD_FAILURE() << "the write callback got another context";
    return;
  }
  s.out.insert(s.out.end(), buffer, buffer + *size);
}

#if defined(__i386__)
// Calls `function` with `count` (at least one) 32-bit arguments pushed as the
// C calling convention does and returns its result; `left` receives how many
// argument bytes the callee left on the stack: all of them under the C
// convention, none under stdcall, whose callee takes its own.
__attribute__((noinline)) std::uint32_t CallPushing(const void* function, const std::uint32_t* args,
                                                    std::uint32_t count, std::uint32_t& left) {
  std::uint32_t result;
  std::uint32_t stackLeft;
  asm volatile(
      "movl %%esp, %%edi\n\t"
      "1:\n\t"
      "pushl -4(%[args],%[count],4)\n\t"
      "decl %[count]\n\t"
      "jnz 1b\n\t"
      "call *%[function]\n\t"
      "movl %%edi, %%edx\n\t"
      "subl %%esp, %%edx\n\t"
      "movl %%edi, %%esp\n\t"
      : "=a"(result), "=d"(stackLeft), [count] "+c"(count)
      : [function] "b"(function), [args] "S"(args)
      : "edi", "memory", "cc");
  left = stackLeft;
  return result;
}
#endif

// Calls an export (every argument a pointer) as a C caller does.
template <typename Result, typename... Args>
Result CallExport(FARPROC function, Args... args) {
#if defined(__i386__)
  const std::uint32_t words[] = {reinterpret_cast<std::uint32_t>(args)...};
  std::uint32_t left = 0;
  const std::uint32_t result = CallPushing(reinterpret_cast<const void*>(function), words, sizeof...(Args), left);
  EXPECT_EQ(left, 4 * sizeof...(Args)) << "the export took its own arguments off the stack: not the C convention";
  return static_cast<Result>(result);
#else
  // x64 Windows has one calling convention.
  return reinterpret_cast<Result (*)(Args...)>(reinterpret_cast<void*>(function))(args...);
#endif
}

class Dll : public testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA("impborl.dll");
    ASSERT_NE(module_, nullptr);
    implode_ = GetProcAddress(module_, "_implode");
    explode_ = GetProcAddress(module_, "_explode");
    crc32_ = GetProcAddress(module_, "_crc32");
    ASSERT_TRUE(implode_ != nullptr && explode_ != nullptr && crc32_ != nullptr);
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  // Each call on a fresh guarded area of the interface's size.
  unsigned Implode(Streams& streams, unsigned mode, unsigned dictionary) {
    GuardedArea area(kImplodeWorkSize);
    const unsigned modeIn = mode;
    const unsigned dictionaryIn = dictionary;
    const auto result = CallExport<unsigned>(implode_, &Read, &Write, area.Work(), static_cast<void*>(&streams),
                                             &mode, &dictionary);
    EXPECT_TRUE(area.GuardsIntact()) << "_implode wrote outside its 36312-byte work area";
    EXPECT_TRUE(mode == modeIn && dictionary == dictionaryIn) << "_implode changed its parameters";
    return result;
  }
  unsigned Explode(Streams& streams) {
    GuardedArea area(kExplodeWorkSize);
    const auto result = CallExport<unsigned>(explode_, &Read, &Write, area.Work(), static_cast<void*>(&streams));
    EXPECT_TRUE(area.GuardsIntact()) << "_explode wrote outside its 12596-byte work area";
    return result;
  }
  std::uint32_t Crc32(const std::string& bytes, unsigned size, std::uint32_t previous) {
    std::string buffer = bytes;
    unsigned long crc = previous;
    const unsigned sizeIn = size;
    const auto result = CallExport<unsigned long>(crc32_, buffer.data(), &size, &crc);
    EXPECT_TRUE(size == sizeIn && crc == previous && buffer == bytes) << "_crc32 changed its arguments";
    return static_cast<std::uint32_t>(result);
  }

  HMODULE module_ = nullptr;
  FARPROC implode_ = nullptr;
  FARPROC explode_ = nullptr;
  FARPROC crc32_ = nullptr;
};

TEST_F(Dll, ExportsTheInterfacesThreeNamesAndNothingElse) {
  const auto* base = reinterpret_cast<const std::uint8_t*>(module_);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  ASSERT_NE(directory.VirtualAddress, 0u);
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
  const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  std::set<std::string> found;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) found.insert(reinterpret_cast<const char*>(base + names[i]));
  // Undecorated on both builds: a stdcall export would be "_implode@24" on 32-bit.
  EXPECT_EQ(found, (std::set<std::string>{"_crc32", "_explode", "_implode"}));
  EXPECT_EQ(exports->NumberOfFunctions, 3u);  // no export by ordinal alone
}

const Bytes kExample = {0x00, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f};  // the format's worked example
const std::string kExampleText = "AIAIAIAIAIAIA";

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The literal mode is the fifth argument and the dictionary size the sixth:
// swapped, each case below would give another result or header.
TEST_F(Dll, ImplodeTakesTheInterfacesArgumentsAndResults) {
  const struct {
    const char* what;
    unsigned mode;
    unsigned dictionary;
    unsigned result;
    Bytes header;
  } cases[] = {
      {"binary, 1024", PK_BINARY, 1024, PK_OK, {0x00, 0x04}},
      {"ASCII, 2048", PK_ASCII, 2048, PK_OK, {0x01, 0x05}},
      {"binary, 4096", PK_BINARY, 4096, PK_OK, {0x00, 0x06}},
      {"bad mode", 2, 4096, PK_BAD_LITERAL_MODE, {}},
      {"bad dictionary", PK_BINARY, 8192, PK_BAD_DICTIONARY_SIZE, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Streams packing{AsBytes(kExampleText)};
    ASSERT_EQ(Implode(packing, c.mode, c.dictionary), c.result);
    if (c.result != PK_OK) {
      EXPECT_TRUE(packing.out.empty());
      continue;
    }
    ASSERT_GE(packing.out.size(), 2u);
    EXPECT_EQ(Bytes(packing.out.begin(), packing.out.begin() + 2), c.header);
    Streams unpacking{packing.out};
    ASSERT_EQ(Explode(unpacking), PK_OK);
    EXPECT_EQ(unpacking.out, AsBytes(kExampleText));
  }
  Streams example{AsBytes(kExampleText)};
  ASSERT_EQ(Implode(example, PK_BINARY, 1024), PK_OK);
  EXPECT_EQ(example.out, kExample);
}

TEST_F(Dll, ExplodeTakesTheInterfacesArgumentsAndResults) {
  const struct {
    const char* what;
    Bytes stream;
    unsigned result;
    std::string text;
  } cases[] = {
      {"the worked example", kExample, PK_OK, kExampleText},
      {"bad mode", {0x02, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f}, PK_BAD_LITERAL_MODE, ""},
      {"bad dictionary", {0x00, 0x07, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f}, PK_BAD_DICTIONARY_SIZE, ""},
      {"cut before the end code", {0x00, 0x04, 0x82, 0x24, 0x25}, PK_BAD_DATA, "AI"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Streams unpacking{c.stream};
    EXPECT_EQ(Explode(unpacking), c.result);
    EXPECT_EQ(unpacking.out, AsBytes(c.text));
  }
}

// The buffer, the address of its size and the address of the previous value,
// in that order; nothing inverted inside, so the check value needs the
// caller's start value and final inversion.
TEST_F(Dll, Crc32TakesBufferSizeAndPreviousValue) {
  constexpr std::uint32_t kCheck = 0xCBF43926u;  // CRC-32 of "123456789"
  EXPECT_EQ(~Crc32("123456789", 9, 0xFFFFFFFFu), kCheck);
  EXPECT_EQ(~Crc32("56789", 5, Crc32("1234", 4, 0xFFFFFFFFu)), kCheck);
  EXPECT_EQ(~Crc32("123456789 and more", 9, 0xFFFFFFFFu), kCheck);
  EXPECT_EQ(Crc32("", 0, 0x12345678u), 0x12345678u);
  EXPECT_EQ(Crc32(std::string(4, '\0'), 4, 0), 0u);
}

// Every corpus file through both exports in the interface's work areas: the
// round trip gives the file back, and the DLL's output is the static
// library's to the byte (the native tests hold that against StormLib's).
class DllCorpus : public Dll, public testing::WithParamInterface<std::size_t> {};

TEST_P(DllCorpus, RoundTripsInTheInterfacesWorkAreas) {
  const Bytes& data = codec_test::CorpusData(GetParam());
  for (const auto& [mode, dictionary] : {std::pair{codec::LiteralMode::Binary, 4096u},
                                         std::pair{codec::LiteralMode::Ascii, 1024u}}) {
    SCOPED_TRACE(mode == codec::LiteralMode::Ascii ? "ASCII, 1024" : "binary, 4096");
    Streams packing{data};
    ASSERT_EQ(Implode(packing, static_cast<unsigned>(mode), dictionary), PK_OK);
    Bytes library;
    ASSERT_EQ(codec::ImplodeBuffer(data, library, mode, dictionary), codec::Result::Ok);
    EXPECT_TRUE(packing.out == library) << "the DLL's output differs from the library's";
    Streams unpacking{packing.out};
    ASSERT_EQ(Explode(unpacking), PK_OK);
    EXPECT_EQ(unpacking.out.size(), data.size());
    EXPECT_TRUE(unpacking.out == data);
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, DllCorpus, testing::Range<std::size_t>(0, codec_test::Corpus().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return codec_test::Corpus()[info.param].name;
                         });

}  // namespace
