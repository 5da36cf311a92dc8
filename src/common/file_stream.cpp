/*
 * Wraps one Win32 file handle: opening, creating, seeking, sizing, reading, writing and closing,
 * each asking FileFault first so a test build can fail that one operation. Every failure comes
 * back as the thread's last error. Reads and writes loop in chunks until the count is reached or
 * the system moves zero bytes.
 */
#include "common/file_stream.h"

#include <algorithm>

#include "common/file_faults.h"

namespace {
StatusCode LastError() {
  const DWORD error = GetLastError();
  // A failed call always yields a non-zero code, even if the system forgot one.
  return error != 0 ? static_cast<StatusCode>(error) : static_cast<StatusCode>(ERROR_GEN_FAILURE);
}
// ReadFile and WriteFile take 32-bit counts.
constexpr std::size_t kMaxChunk = 1u << 30;
}  // namespace

// Closes this stream's own file first so its handle is not leaked. The source is then emptied so
// that its destructor cannot close the handle now held here. The self-check keeps self-assignment
// from closing the file it would keep.
FileStream& FileStream::operator=(FileStream&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = INVALID_HANDLE_VALUE;
  }
  return *this;
}

StatusCode FileStream::OpenRead(const std::string& path) {
  // An open stream is closed before reopening; any close error is dropped and the result is the
  // open's alone.
  Close();
  handle_ = FileFault("open") ? INVALID_HANDLE_VALUE
                              : CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return IsOpen() ? status::kOk : LastError();
}

StatusCode FileStream::Create(const std::string& path) {
  Close();
  handle_ = FileFault("create") ? INVALID_HANDLE_VALUE
                                : CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return IsOpen() ? status::kOk : LastError();
}

StatusCode FileStream::Seek(std::int64_t offset) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  return !FileFault("seek") && SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN)
             ? status::kOk
             : LastError();
}

StatusCode FileStream::Size(std::int64_t& size) const {
  LARGE_INTEGER value;
  if (FileFault("size") || !GetFileSizeEx(handle_, &value)) return LastError();
  size = value.QuadPart;
  return status::kOk;
}

StatusCode FileStream::Read(void* buffer, std::size_t size, std::size_t& done) {
  done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (done < size) {
    DWORD got = 0;
    // A 3 GiB request goes out as three 1 GiB calls, so each count fits the DWORD that ReadFile
    // takes.
    const auto chunk = static_cast<DWORD>(std::min(size - done, kMaxChunk));
    if (FileFault("read") || !ReadFile(handle_, bytes + done, chunk, &got, nullptr))
      return LastError();
    // Success with zero bytes means end of file: the loop stops with `done` below `size` and still
    // returns kOk.
    if (got == 0) break;
    done += got;
  }
  return status::kOk;
}

StatusCode FileStream::ReadExactly(void* buffer, std::size_t size) {
  std::size_t done = 0;
  const StatusCode code = Read(buffer, size, done);
  if (code != status::kOk) return code;
  return done == size ? status::kOk : kShortReadError;
}

StatusCode FileStream::Write(const void* buffer, std::size_t size, std::size_t& done) {
  done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < size) {
    DWORD put = 0;
    const auto chunk = static_cast<DWORD>(std::min(size - done, kMaxChunk));
    if (FileFault("write") || !WriteFile(handle_, bytes + done, chunk, &put, nullptr))
      return LastError();
    // Zero bytes written ends the loop instead of retrying forever; `done` then shows how much is
    // missing.
    if (put == 0) break;
    done += put;
  }
  return status::kOk;
}

StatusCode FileStream::Close() {
  if (!IsOpen()) return status::kOk;
  // The handle is gone whatever the answer, as with the system's own failure.
  const bool closed = CloseHandle(handle_) && !FileFault("close");
  handle_ = INVALID_HANDLE_VALUE;
  return closed ? status::kOk : LastError();
}
