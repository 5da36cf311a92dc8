// A memory source and sink for the codec's read and write callbacks, shared by
// the benchmarks of our library, StormLib's and the DLL.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "corpus.h"

struct Memory {
  const codec_test::Bytes* in;
  std::size_t pos;
  std::uint8_t* out;
  std::size_t capacity;
  std::size_t written;
};

inline unsigned Read(char* buffer, unsigned* size, void* context) {
  auto* m = static_cast<Memory*>(context);
  const std::size_t n = std::min<std::size_t>(*size, m->in->size() - m->pos);
  if (n == 0) return 0;  // an empty input may have no data pointer at all
  std::memcpy(buffer, m->in->data() + m->pos, n);
  m->pos += n;
  return static_cast<unsigned>(n);
}

inline void Write(char* buffer, unsigned* size, void* context) {
  auto* m = static_cast<Memory*>(context);
  const std::size_t n = std::min<std::size_t>(*size, m->capacity - m->written);
  std::memcpy(m->out + m->written, buffer, n);
  m->written += n;
}
