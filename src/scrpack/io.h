// Byte sources and sinks of the portable part of scrpack: random access to an
// input (a file, a stream, a window of either) and chunked copying and
// (de)compression between them. Nothing here opens a file: the command layer
// hands in streams, so tests can use memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "base/status_codes.h"
#include "codec/codec.h"

namespace scrpack {

// Memory stays a few chunks whatever the size of a package. Exceptions thrown
// by a reader or writer inside the codec's callbacks come out of the calls
// below unchanged (the codec itself only sees an early end).
inline constexpr std::size_t kChunkSize = 64 * 1024;

// Called with the number of bytes just processed (for a progress display).
using ProgressFn = std::function<void(std::uint64_t)>;
// Receives output bytes; throws to stop.
using WriteFn = std::function<void(std::span<const std::uint8_t>)>;
// Gives a fresh read/write stream for a temporary copy (a file, or memory in tests).
using ScratchFn = std::function<std::unique_ptr<std::iostream>()>;

class RandomInput {
 public:
  virtual ~RandomInput() = default;
  // What messages call it: usually a file name.
  virtual const std::string& Name() const = 0;
  virtual std::uint64_t Size() const = 0;
  // Exactly buffer.size() bytes at `offset`; throws FileError when they are not there.
  virtual void ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) = 0;
};

// A seekable std::istream (a file stream or a string stream).
class StreamInput : public RandomInput {
 public:
  StreamInput(std::istream& stream, std::string name);
  const std::string& Name() const override { return name_; }
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override;

 private:
  std::istream& stream_;
  std::string name_;
  std::uint64_t size_ = 0;
};

// Bytes [base, base + size) of another input, seen from offset 0: a package
// entry, say, read as a file of its own.
class WindowInput : public RandomInput {
 public:
  WindowInput(RandomInput& inner, std::uint64_t base, std::uint64_t size, std::string name);
  const std::string& Name() const override { return name_; }
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override;

 private:
  RandomInput& inner_;
  std::uint64_t base_;
  std::uint64_t size_;
  std::string name_;
};

void CopyRange(RandomInput& in, std::uint64_t offset, std::uint64_t length, const WriteFn& write,
               const ProgressFn& progress = {});

struct ExplodeOutcome {
  codec::Result result = codec::Result::Ok;
  std::uint64_t written = 0;  // bytes given to `write`
  bool tooLong = false;       // stopped because it passed `limit`
};

// Explodes `length` bytes at `offset`; stops (tooLong) once more than `limit`
// bytes come out, so that a damaged stream cannot run on for ever. `write`
// may be empty to only count.
ExplodeOutcome ExplodeRange(RandomInput& in, std::uint64_t offset, std::uint64_t length,
                            std::uint64_t limit, const WriteFn& write,
                            const ProgressFn& progress = {});

// What went wrong with an explode that should have given `expected` bytes,
// with the status code for it; nothing when it did.
struct ExplodeFault {
  StatusCode code;
  std::string text;
};
std::optional<ExplodeFault> CheckExploded(const ExplodeOutcome& outcome, std::uint64_t expected);

// Implodes `length` bytes at `offset`; returns the number of bytes written.
// Throws FileError when the codec refuses (a bad mode or dictionary size).
std::uint64_t ImplodeRange(RandomInput& in, std::uint64_t offset, std::uint64_t length,
                           codec::LiteralMode mode, unsigned dictionarySize, const WriteFn& write,
                           const ProgressFn& progress = {});

// Writes to a stream, throwing FileError naming `name` when it fails.
void WriteTo(std::ostream& out, std::span<const std::uint8_t> bytes, const std::string& name);
void WriteZeros(std::ostream& out, std::uint64_t count, const std::string& name);
std::uint64_t PositionOf(std::ostream& out, const std::string& name);
void SeekTo(std::ostream& out, std::uint64_t position, const std::string& name);

}  // namespace scrpack
