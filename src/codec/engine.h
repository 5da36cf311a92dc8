// engine.h -- what the C and the C++ interfaces of the codec share: one I/O
// seam in front of the decoder and the encoder, and the little-endian helpers.
#pragma once

#include "codec/pklib.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace codec::detail {

// read: up to `wanted` bytes, 0 = end. write: false = stop (Aborted).
struct Io {
  std::size_t (*read)(void* context, std::uint8_t* buffer, std::size_t wanted);
  bool (*write)(void* context, const std::uint8_t* data, std::size_t size);
  void* context;
};

// Results are the PK_* codes of pklib.h.
unsigned ExplodeStream(const Io& io, char* work);                                  // PK_EXPLODE_WORK_SIZE bytes
unsigned ImplodeStream(const Io& io, char* work, unsigned literalMode, unsigned dictionarySize);  // PK_IMPLODE_WORK_SIZE
std::uint32_t Crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

// The caller's work area has no promised alignment; the state goes to the
// first suitably aligned address inside it (the sizes leave room for that).
template <typename State>
State* PlaceIn(char* work) {
  const auto address = reinterpret_cast<std::uintptr_t>(work);
  const std::uintptr_t aligned = (address + alignof(State) - 1) & ~std::uintptr_t{alignof(State) - 1};
  return ::new (static_cast<void*>(work + (aligned - address))) State;
}

// Callbacks of the C interface behind the Io seam.
struct PkCallbacks {
  pk_read_fn read;
  pk_write_fn write;
  void* context;
};

inline std::size_t PkRead(void* context, std::uint8_t* buffer, std::size_t wanted) {
  auto* callbacks = static_cast<PkCallbacks*>(context);
  unsigned size = static_cast<unsigned>(wanted);
  return callbacks->read(reinterpret_cast<char*>(buffer), &size, callbacks->context);
}

inline bool PkWrite(void* context, const std::uint8_t* data, std::size_t size) {
  auto* callbacks = static_cast<PkCallbacks*>(context);
  unsigned count = static_cast<unsigned>(size);
  // The DCL write callback takes a non-const buffer; it must not change it.
  callbacks->write(reinterpret_cast<char*>(const_cast<std::uint8_t*>(data)), &count, callbacks->context);
  return true;
}

// One unaligned load or store on little-endian machines (all our targets);
// the byte loops are the portable fallback.
inline std::uint64_t Load64(const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
  }
  std::uint64_t value = 0;
  for (unsigned i = 0; i < 8; ++i) value |= std::uint64_t{p[i]} << (8 * i);
  return value;
}

inline std::uint32_t Load32(const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
  }
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

inline void Store64(std::uint8_t* p, std::uint64_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &value, sizeof value);
    return;
  }
  for (unsigned i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void Store32(std::uint8_t* p, std::uint32_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &value, sizeof value);
    return;
  }
  for (unsigned i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace codec::detail
