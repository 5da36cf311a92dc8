// tables.h -- the fixed code tables of the imploded format and the encode and
// decode tables derived from them at compile time. Nothing here is mutable:
// explode's only state is its work area.
//
// Format notes (all codes are fixed, there are no per-stream tables):
// - Bits fill each byte from the least significant bit up.
// - Each Huffman code is canonical over its code lengths (shorter codes first,
//   symbols in order within a length), then every bit is inverted and the
//   code is sent from its most significant bit on. So the first code of the
//   shortest length is all ones.
// - Extra bits (length extra bits, low distance bits, raw literals) are plain
//   numbers sent from their least significant bit on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace codec::tables {

inline constexpr unsigned kMinDictionaryBits = 4;  // header byte 1: 4, 5, 6 = 1024, 2048, 4096 bytes
inline constexpr unsigned kMaxDictionaryBits = 6;
inline constexpr unsigned kMaxWindow = 4096;
inline constexpr unsigned kMinMatch = 2;
inline constexpr unsigned kMaxMatch = 518;
inline constexpr unsigned kEndOfStream = 519;  // the length code that ends the stream
// A length-2 match keeps only 2 low distance bits, so it reaches back 64 << 2 = 256 bytes.
inline constexpr unsigned kShortMatchLowBits = 2;
inline constexpr unsigned kMaxShortMatchDistance = 256;

// Length symbols 0..15: code length, the match length of extra bits 0 and the
// number of extra bits. Symbol 0 is length 3, symbol 1 is length 2.
inline constexpr std::array<std::uint8_t, 16> kLengthCodeBits = {2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};
inline constexpr std::array<std::uint16_t, 16> kLengthBase = {3,  2,  4,  5,  6,  7,   8,   9,
                                                              10, 12, 16, 24, 40, 72, 136, 264};
inline constexpr std::array<std::uint8_t, 16> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

// Distance symbols 0..63 are the high bits of distance - 1; the low 2 (length 2)
// or header byte 1 bits (other lengths) follow uncoded.
inline constexpr std::array<std::uint8_t, 64> kDistanceCodeBits = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,  //
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,  //
    7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

// Code lengths of the literal code used in ASCII mode, by byte value: short
// codes for lower-case letters, space and digits, 12-13 bits for high bytes.
inline constexpr std::array<std::uint8_t, 256> kLiteralCodeBits = {
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12,  // 0x00
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 12, 12, 12, 12,  // 0x10
    4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,   // 0x20
    7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11,  // 0x30
    12, 6,  7,  6,  6,  5,  7,  8,  8,  6,  11, 9,  6,  7,  6,  6,   // 0x40
    7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,   // 0x50
    12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,   // 0x60
    6,  10, 5,  5,  5,  5,  8,  7,  8,  8,  10, 11, 11, 12, 12, 12,  // 0x70
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0x80
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0x90
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0xA0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 0xB0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 0xC0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 0xD0
    13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13,  // 0xE0
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0xF0
};

inline constexpr unsigned kMaxLengthCodeBits = 7;
inline constexpr unsigned kMaxDistanceCodeBits = 8;
inline constexpr unsigned kMaxLiteralCodeBits = 13;

// A code as it goes into the stream: `length` bits, first bit in bit 0.
struct Code {
  std::uint16_t bits;
  std::uint8_t length;
};

constexpr unsigned Reverse(unsigned value, unsigned length) {
  unsigned reversed = 0;
  for (unsigned i = 0; i < length; ++i) reversed |= ((value >> i) & 1u) << (length - 1 - i);
  return reversed;
}

// Stream codes for a canonical code given by its code lengths (see the notes above).
template <std::size_t N>
constexpr std::array<Code, N> MakeCodes(const std::array<std::uint8_t, N>& lengths) {
  std::array<Code, N> codes{};
  unsigned next = 0;
  unsigned previousLength = 0;
  for (unsigned length = 1; length <= 16; ++length) {
    for (std::size_t symbol = 0; symbol < N; ++symbol) {
      if (lengths[symbol] != length) continue;
      if (previousLength != 0) next = (next + 1) << (length - previousLength);
      previousLength = length;
      const unsigned inverted = ~next & ((1u << length) - 1);
      codes[symbol] = Code{static_cast<std::uint16_t>(Reverse(inverted, length)), static_cast<std::uint8_t>(length)};
    }
  }
  return codes;
}

inline constexpr auto kLengthCodes = MakeCodes(kLengthCodeBits);
inline constexpr auto kDistanceCodes = MakeCodes(kDistanceCodeBits);
inline constexpr auto kLiteralCodes = MakeCodes(kLiteralCodeBits);

// The codes as published with the format, written in stream order.
static_assert(kLengthCodes[1].bits == 0b101 && kLengthCodes[1].length == 3);        // length 2: 101
static_assert(kLengthCodes[0].bits == 0b11 && kLengthCodes[0].length == 2);         // length 3: 11
static_assert(kLengthCodes[3].bits == 0b110 && kLengthCodes[3].length == 3);       // length 5: 011
static_assert(kLengthCodes[8].bits == 0b00100 && kLengthCodes[8].length == 5);      // 10-11: 00100
static_assert(kLengthCodes[15].bits == 0 && kLengthCodes[15].length == 7);          // 264-519: 0000000
static_assert(kDistanceCodes[0].bits == 0b11 && kDistanceCodes[0].length == 2);     // 11
static_assert(kDistanceCodes[63].bits == 0 && kDistanceCodes[63].length == 8);      // 00000000
static_assert(kLiteralCodes[' '].bits == 0b1111 && kLiteralCodes[' '].length == 4); // space is the shortest

// Encoding a match length 2..519: its code and extra bits in one value.
inline constexpr std::array<Code, kEndOfStream + 1> kMatchLengthCodes = [] {
  std::array<Code, kEndOfStream + 1> table{};
  for (unsigned symbol = 0; symbol < 16; ++symbol) {
    const unsigned count = 1u << kLengthExtraBits[symbol];
    for (unsigned extra = 0; extra < count; ++extra) {
      const Code code = kLengthCodes[symbol];
      table[kLengthBase[symbol] + extra] =
          Code{static_cast<std::uint16_t>(code.bits | (extra << code.length)),
               static_cast<std::uint8_t>(code.length + kLengthExtraBits[symbol])};
    }
  }
  return table;
}();

// Decoding: each table is indexed by the next bits of the stream (first bit in
// bit 0) and tells the symbol and how many bits its code took.
struct LengthEntry {
  std::uint16_t base;
  std::uint8_t codeBits;
  std::uint8_t extraBits;
};
struct SymbolEntry {
  std::uint8_t symbol;
  std::uint8_t codeBits;
};

template <typename Entry, std::size_t Bits, std::size_t N, typename Make>
constexpr std::array<Entry, (std::size_t{1} << Bits)> MakeDecoder(const std::array<Code, N>& codes, Make make) {
  std::array<Entry, (std::size_t{1} << Bits)> table{};
  for (std::size_t symbol = 0; symbol < N; ++symbol) {
    const Code code = codes[symbol];
    for (std::size_t high = 0; high < (std::size_t{1} << (Bits - code.length)); ++high)
      table[code.bits | (high << code.length)] = make(symbol, code.length);
  }
  return table;
}

inline constexpr auto kLengthDecoder = MakeDecoder<LengthEntry, kMaxLengthCodeBits>(
    kLengthCodes, [](std::size_t symbol, unsigned bits) {
      return LengthEntry{kLengthBase[symbol], static_cast<std::uint8_t>(bits), kLengthExtraBits[symbol]};
    });
inline constexpr auto kDistanceDecoder = MakeDecoder<SymbolEntry, kMaxDistanceCodeBits>(
    kDistanceCodes, [](std::size_t symbol, unsigned bits) {
      return SymbolEntry{static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(bits)};
    });
inline constexpr auto kLiteralDecoder = MakeDecoder<SymbolEntry, kMaxLiteralCodeBits>(
    kLiteralCodes, [](std::size_t symbol, unsigned bits) {
      return SymbolEntry{static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(bits)};
    });

// Matches decoded with fewer lookups: indexed by the 12 bits after the flag
// bit, an entry holds a match length whose code and extra bits fit there
// (lengths below 136): the length (bits 0-9) and the bits it took (bits
// 16-20). Where the distance code fits too, bit 21 is set, bits 10-15 hold
// the distance symbol and the bits taken count its code. The distance's low
// bits follow. 0 = a longer length code or the end code.
inline constexpr unsigned kMatchLookupBits = 12;
inline constexpr std::uint32_t kMatchHasDistance = 1u << 21;
inline constexpr auto kMatchDecoder = [] {
  std::array<std::uint32_t, (std::size_t{1} << kMatchLookupBits)> table{};
  auto fill = [&table](unsigned index, unsigned used, std::uint32_t entry) {
    for (unsigned rest = 0; rest < (1u << (kMatchLookupBits - used)); ++rest) table[index | (rest << used)] = entry;
  };
  for (unsigned symbol = 0; symbol < 16; ++symbol) {
    const Code code = kLengthCodes[symbol];
    const unsigned extraBits = kLengthExtraBits[symbol];
    const unsigned lengthUsed = code.length + extraBits;
    if (lengthUsed > kMatchLookupBits) continue;
    for (unsigned extra = 0; extra < (1u << extraBits); ++extra) {
      const unsigned length = kLengthBase[symbol] + extra;
      const unsigned lengthBits = code.bits | (extra << code.length);
      fill(lengthBits, lengthUsed, length | (lengthUsed << 16));
      for (unsigned distance = 0; distance < 64; ++distance) {
        const Code high = kDistanceCodes[distance];
        const unsigned used = lengthUsed + high.length;
        if (used > kMatchLookupBits) continue;
        fill(lengthBits | (unsigned{high.bits} << lengthUsed), used,
             length | (distance << 10) | (used << 16) | kMatchHasDistance);
      }
    }
  }
  return table;
}();

}  // namespace codec::tables
