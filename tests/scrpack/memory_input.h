// An input held in memory, for the in-process tests of scrpack's portable code.
#pragma once

#include <sstream>
#include <string>

#include "scrpack/io.h"

namespace scrpack_test {

// The stream is a base so that it exists before StreamInput looks at it.
struct MemoryStream {
  explicit MemoryStream(const std::string& bytes) : stream(bytes) {}
  std::istringstream stream;
};

class MemoryInput : private MemoryStream, public scrpack::StreamInput {
 public:
  MemoryInput(const std::string& bytes, const std::string& name)
      : MemoryStream(bytes), StreamInput(stream, name) {}
};

}  // namespace scrpack_test
