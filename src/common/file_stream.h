// A file opened with the ANSI Win32 calls, closed on every path out of its
// owner. Failures come back as Windows error numbers; a read that ends early is
// not an error here, the caller compares counts.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/status_codes.h"

// The error number this installer uses when a file ends before a record or
// block being read ("Reached the end of the file").
inline constexpr StatusCode kShortReadError = ERROR_HANDLE_EOF;

class FileStream {
 public:
  FileStream() = default;
  ~FileStream() { Close(); }
  FileStream(FileStream&& other) noexcept : handle_(other.handle_) {
    other.handle_ = INVALID_HANDLE_VALUE;
  }
  FileStream& operator=(FileStream&& other) noexcept;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // Read-only, others may read too.
  StatusCode OpenRead(const std::string& path);
  // A new file, or an existing one truncated; exclusive while open.
  StatusCode Create(const std::string& path);

  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  StatusCode Seek(std::int64_t offset);
  StatusCode Size(std::int64_t& size) const;
  // Reads up to `size` bytes; `done` tells how many arrived.
  StatusCode Read(void* buffer, std::size_t size, std::size_t& done);
  // Reads exactly `size` bytes; a short read is kShortReadError.
  StatusCode ReadExactly(void* buffer, std::size_t size);
  StatusCode Write(const void* buffer, std::size_t size, std::size_t& done);
  // Closes the file; the error number when the system refuses.
  StatusCode Close();

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};
