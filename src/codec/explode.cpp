// explode.cpp -- decompresses an imploded stream. All state lives in the
// caller's work area; the code tables are constants (tables.h).
//
// Worked example, also the known-answer test: the stream
//     00 04 82 24 25 8f 80 7f
// is binary mode (00) with a 1024-byte dictionary (04); then 0 'A', 0 'I',
// then 1 + length code 00100 with extra bit 1 (length 11) + distance code 11
// with low bits 0001 (distance 2), then 1 + 0000000 with extra bits 11111111
// (length 519, the end). It explodes to "AIAIAIAIAIAIA".
#include "codec/engine.h"
#include "codec/pklib.h"
#include "codec/tables.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace codec::detail {
namespace {

using namespace codec::tables;

constexpr std::size_t kInputSize = 2048;
constexpr std::size_t kChunk = 4096;  // output handed to the write callback at a time (at least)
constexpr unsigned kLiteralBatch = 6;  // binary literals decoded together (9 bits each)
static_assert(kLiteralBatch == 6, "the literal batch's flag mask and byte shuffle are written for six");
constexpr std::size_t kCopySlack = 16;  // match copies move up to 16 bytes at a time and may run 15 past the end
// The window keeps the last kMaxWindow bytes in front of the bytes not yet written.
constexpr std::size_t kWindowSize = kMaxWindow + kChunk + kMaxMatch + kCopySlack;

struct ExplodeState {
  Io io;
  std::size_t inPos;
  std::size_t inEnd;
  bool inputEnded;
  std::uint8_t input[kInputSize];
  std::uint8_t window[kWindowSize];
};
static_assert(sizeof(ExplodeState) + alignof(ExplodeState) - 1 <= PK_EXPLODE_WORK_SIZE,
              "explode state must fit the DCL work area");

bool Fetch(ExplodeState& s) {
  if (s.inputEnded) return false;
  std::size_t got = s.io.read(s.io.context, s.input, kInputSize);
  if (got == 0) {
    s.inputEnded = true;  // never ask again: a source may not repeat its end
    return false;
  }
  if (got > kInputSize) got = kInputSize;
  s.inPos = 0;
  s.inEnd = got;
  return true;
}

// Tops the bit buffer up to at least 56 bits while input lasts. Bits above
// `count` are either zero or the same bits the next load puts there, so a
// token decoded past the real end reads zeros and leaves `count` negative.
inline void Refill(ExplodeState& s, std::uint64_t& bits, int& count) {
  if (s.inEnd - s.inPos >= 8) {
    bits |= Load64(s.input + s.inPos) << count;
    s.inPos += static_cast<std::size_t>(63 - count) >> 3;
    count |= 56;
    return;
  }
  while (count < 56) {  // at most 63 after: the fast path shifts by `count`
    if (s.inPos == s.inEnd && !Fetch(s)) return;
    bits |= std::uint64_t{s.input[s.inPos++]} << count;
    count += 8;
  }
}

inline std::uint64_t Mask(unsigned bits) { return (std::uint64_t{1} << bits) - 1; }

// Hands the bytes after the kept window to the caller.
bool Emit(ExplodeState& s, std::size_t end) {
  return end == kMaxWindow || s.io.write(s.io.context, s.window + kMaxWindow, end - kMaxWindow);
}

// Copies `length` bytes from `distance` back; overlapping copies repeat the
// last `distance` bytes, as the format means them to. Longer copies move 16
// bytes at a time where the source lies that far back, else 8; all may write
// up to 15 bytes past the end (the window has room).
inline void Copy16(std::uint8_t* to, const std::uint8_t* from) {
  std::uint8_t chunk[16];
  std::memcpy(chunk, from, 16);
  std::memcpy(to, chunk, 16);
}

inline void CopyMatch(std::uint8_t* to, std::size_t distance, std::size_t length) {
  // The first 8 bytes come from a register: the source's first 8 bytes, or,
  // for a distance under 8, the period's bytes repeated by one
  // multiplication. Storing a short period bytewise and reading it back at
  // once stalls the processor (the load cannot take its bytes from several
  // pending stores), which was most of the time on 24-bit pictures, whose
  // pixels repeat 3 bytes back. Most matches are 8 bytes or shorter: that one
  // store is all, with no branch on the distance.
  static constexpr std::uint64_t kRepeat[9] = {0,
                                               0x0101010101010101,
                                               0x0001000100010001,
                                               0x0001000001000001,
                                               0x0000000100000001,
                                               0x0000010000000001,
                                               0x0001000000000001,
                                               0x0100000000000001,
                                               1};
  static constexpr std::uint64_t kPeriodBytes[9] = {0,
                                                    0xFF,
                                                    0xFFFF,
                                                    0xFFFFFF,
                                                    0xFFFFFFFF,
                                                    0xFF'FFFFFFFF,
                                                    0xFFFF'FFFFFFFF,
                                                    0xFFFFFF'FFFFFFFF,
                                                    0xFFFFFFFF'FFFFFFFF};
  const std::uint8_t* from = to - distance;
  const std::size_t period = distance < 8 ? distance : 8;
  auto firstWord = [&] { return (Load64(from) & kPeriodBytes[period]) * kRepeat[period]; };
  if (length <= 8) {
    Store64(to, firstWord());
    return;
  }
  if (distance >= 16) {
    // Each 16-byte step reads only bytes written before it.
    for (std::size_t done = 0; done < length; done += 16) Copy16(to + done, from + done);
    return;
  }
  const std::uint64_t first = firstWord();
  Store64(to, first);
  if (distance < 8) {
    if ((8 % distance) == 0) {  // the same 8 bytes again and again
      for (std::size_t done = 8; done < length; done += 8) Store64(to + done, first);
      return;
    }
    // The source now lies a whole number of periods, 8 to 14 bytes, behind.
    static constexpr std::uint8_t kPeriod[8] = {0, 8, 8, 9, 8, 10, 12, 14};
    distance = kPeriod[distance];
  }
  for (std::size_t done = 8; done < length; done += 8) std::memcpy(to + done, to + done - distance, 8);
}

// Decodes tokens up to the end code; returns a PK_* code. `Ascii` picks the
// literal coding, so the literal loop carries no test for it.
//
// Format notes:
// - Each token follows one flag bit: 0 = literal (8 raw bits in binary mode,
//   the literal code in ASCII mode), 1 = length code + extra bits, then,
//   unless the length is 519 (end of stream), the distance code (high bits of
//   distance - 1) and its low bits: 2 for length 2, header byte 1 otherwise.
// - A distance may not reach before the first byte of output; a copy may
//   overlap the bytes it writes.
// - The stream ends with the end code; running out of bits before it is bad data.
template <bool Ascii>
unsigned DecodeTokens(ExplodeState& s, unsigned dictionaryBits, std::uint64_t bits, int count) {
  // The input position lives in locals here; the state only sees it when the
  // slow path (a new input buffer) runs.
  const std::uint8_t* in = s.input + s.inPos;
  const std::uint8_t* inEnd = s.input + s.inEnd;
  auto refill = [&] {
    if (inEnd - in >= 8) {
      bits |= Load64(in) << count;
      in += static_cast<unsigned>(63 - count) >> 3;
      count |= 56;
      return;
    }
    s.inPos = static_cast<std::size_t>(in - s.input);
    Refill(s, bits, count);
    in = s.input + s.inPos;
    inEnd = s.input + s.inEnd;
  };

  auto matchEntry = [&bits] { return kMatchDecoder[(bits >> 1) & Mask(kMatchLookupBits)]; };

  std::uint8_t* const window = s.window;
  std::size_t pos = kMaxWindow;    // next byte to write in the window
  std::size_t start = kMaxWindow;  // first byte of output still in the window; 0 once the window is full
  unsigned result = PK_OK;
  for (;;) {
    if (pos >= kMaxWindow + kChunk) {
      if (!Emit(s, pos)) return PK_ABORTED;
      std::memcpy(window, window + pos - kMaxWindow, kMaxWindow);
      pos = kMaxWindow;
      start = 0;
    }
    // A match's entry in kMatchDecoder is looked up in the bits at hand
    // when they hold its index, so that the lookup need not wait for a refill.
    bool indexAtHand = count >= static_cast<int>(1 + kMatchLookupBits);
    std::uint32_t entry = matchEntry();
    refill();  // one refill covers the longest token, 30 bits

    if ((bits & 1) == 0) {
      if (!Ascii && count >= static_cast<int>(9 * kLiteralBatch)) {
        // Binary literals, up to six, with no branch per literal: each raw
        // literal is a 0 flag and 8 bits, so the next match's flag lies 9 bits
        // after the previous one's. The six candidates' bytes go out in one
        // store (the window has room); those up to the first match count.
        constexpr std::uint64_t kFlags =
            1 | 1u << 9 | 1u << 18 | std::uint64_t{1} << 27 | std::uint64_t{1} << 36 | std::uint64_t{1} << 45;
        // Flags lie at multiples of 9 bits, so the first match flag's bit
        // number is also the bits the literals before it took.
        const std::uint64_t stop = std::uint64_t{1} << (9 * kLiteralBatch);  // all six are literals
        const unsigned used = static_cast<unsigned>(std::countr_zero((bits & kFlags) | stop));
        // The six bytes lie 9 bits apart from bit 1 on: each odd one moves
        // down to its even neighbour, then the pairs close up.
        const std::uint64_t raw = bits >> 1;
        const std::uint64_t pairs = (raw & 0x0FF'003F'C00FF) | ((raw >> 1) & 0xFF'003F'C00F'F00);
        const std::uint64_t word =
            (pairs & 0xFFFF) | ((pairs >> 2) & 0xFFFF'0000) | ((pairs >> 4) & 0xFFFF'0000'0000);
        const unsigned literals = used / 9;  // 1 to 6: the first flag is a literal's
        Store64(window + pos, word);
        bits >>= used;
        count -= static_cast<int>(used);
        pos += literals;
        if (literals == kLiteralBatch) continue;
        indexAtHand = count >= static_cast<int>(1 + kMatchLookupBits);
        entry = matchEntry();
        refill();
      } else {
        // Literals, as many as the bits at hand surely hold (a few bytes; the window has room).
        bool bad = false;
        do {
          unsigned literal;
          unsigned used;
          if constexpr (Ascii) {
            const SymbolEntry literalEntry = kLiteralDecoder[(bits >> 1) & Mask(kMaxLiteralCodeBits)];
            literal = literalEntry.symbol;
            used = 1 + literalEntry.codeBits;
          } else {
            literal = static_cast<unsigned>((bits >> 1) & 0xFF);
            used = 9;
          }
          bits >>= used;
          count -= static_cast<int>(used);
          if (count < 0) {
            bad = true;
            break;
          }
          window[pos++] = static_cast<std::uint8_t>(literal);
        } while (count >= 1 + static_cast<int>(Ascii ? kMaxLiteralCodeBits : 8u) && (bits & 1) == 0);
        if (bad) {
          result = PK_BAD_DATA;
          break;
        }
        continue;
      }
    }
    if (!indexAtHand) entry = matchEntry();

    // The length from the entry, or step by step for the longer codes (entry
    // 0); then the distance, from the entry where it fits, else by its code.
    unsigned length;
    unsigned used;
    if (entry != 0) {
      length = entry & 0x3FF;
      used = 1 + ((entry >> 16) & 0x1F);
    } else {
      const LengthEntry lengthEntry = kLengthDecoder[(bits >> 1) & Mask(kMaxLengthCodeBits)];
      used = 1 + lengthEntry.codeBits;
      length = lengthEntry.base + static_cast<unsigned>((bits >> used) & Mask(lengthEntry.extraBits));
      used += lengthEntry.extraBits;
      if (length == kEndOfStream) {
        count -= static_cast<int>(used);
        if (count < 0) result = PK_BAD_DATA;
        break;
      }
    }
    std::size_t high = (entry >> 10) & 0x3F;
    if ((entry & kMatchHasDistance) == 0) {
      const SymbolEntry distanceEntry = kDistanceDecoder[(bits >> used) & Mask(kMaxDistanceCodeBits)];
      high = distanceEntry.symbol;
      used += distanceEntry.codeBits;
    }
    const unsigned lowBits = length == 2 ? kShortMatchLowBits : dictionaryBits;
    const std::size_t distance = ((high << lowBits) | ((bits >> used) & Mask(lowBits))) + 1;
    bits >>= used + lowBits;
    count -= static_cast<int>(used + lowBits);
    if (count < 0 || distance > pos - start) {
      result = PK_BAD_DATA;
      break;
    }
    CopyMatch(window + pos, distance, length);
    pos += length;
  }
  // What was decoded before a fault still goes out: callers check sizes.
  if (!Emit(s, pos)) return PK_ABORTED;
  return result;
}

}  // namespace

// Format notes: the header is byte 0, the literal mode (0 binary, 1 ASCII),
// and byte 1, the number of low distance bits, 4..6 (dictionary 1024..4096
// bytes). Both are checked before any token is decoded.
unsigned ExplodeStream(const Io& io, char* work) {
  ExplodeState& s = *PlaceIn<ExplodeState>(work);
  s.io = io;
  s.inPos = 0;
  s.inEnd = 0;
  s.inputEnded = false;

  std::uint64_t bits = 0;
  int count = 0;
  Refill(s, bits, count);
  if (count < 16) return PK_BAD_DATA;
  const unsigned literalMode = static_cast<unsigned>(bits & 0xFF);
  const unsigned dictionaryBits = static_cast<unsigned>((bits >> 8) & 0xFF);
  bits >>= 16;
  count -= 16;
  if (literalMode != PK_BINARY && literalMode != PK_ASCII) return PK_BAD_LITERAL_MODE;
  if (dictionaryBits < kMinDictionaryBits || dictionaryBits > kMaxDictionaryBits) return PK_BAD_DICTIONARY_SIZE;
  return literalMode == PK_ASCII ? DecodeTokens<true>(s, dictionaryBits, bits, count)
                                 : DecodeTokens<false>(s, dictionaryBits, bits, count);
}

}  // namespace codec::detail

extern "C" unsigned pk_explode(pk_read_fn read, pk_write_fn write, char* work, void* context) {
  codec::detail::PkCallbacks callbacks{read, write, context};
  return codec::detail::ExplodeStream(
      codec::detail::Io{codec::detail::PkRead, codec::detail::PkWrite, &callbacks}, work);
}
