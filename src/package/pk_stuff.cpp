/*
 * Loads impborl.dll from the Windows folder, binds its three entry points and explodes one
 * in-memory imploded buffer into a file. The library pulls input through ReadCallback and pushes
 * output through WriteCallback. Both find the instance through the context pointer and use the
 * input and room fields that ExplodeToFile sets just before the call. A library that is found but
 * fails to load is reported at most once per process, through a flag shared by every instance.
 */
#include "package/pk_stuff.h"

#include <algorithm>

#include "common/report.h"
#include "common/texts.h"
#include "common/user.h"
#include "system/file_utils.h"

namespace {

// The library keeps all of an explode's state here (its published work size);
// one explode runs at a time, all on the user-interface thread.
constexpr std::size_t kExplodeWorkSize = 12596;
alignas(16) char explodeWork[kExplodeWorkSize];

// The compression warning is shown at most once per run.
bool CompressionWarningPending = true;

constexpr UINT kFolderBufferSize = 301;

}  // namespace

std::string TCompressor::LibraryPath() {
  char folder[kFolderBufferSize] = {};
  // GetWindowsDirectoryA returns the length copied, the size needed when the folder does not fit,
  // or 0 on failure. Only the first case keeps the folder; the others leave just a backslash and
  // the file name. Example: "C:\Windows" (10 chars) gives "C:\Windows\impborl.dll", and a root
  // "C:\" gives "C:\impborl.dll".
  const UINT length = GetWindowsDirectoryA(folder, kFolderBufferSize);
  std::string path(folder, length < kFolderBufferSize ? length : 0);
  return path + (!path.empty() && path.back() == '\\' ? "impborl.dll" : "\\impborl.dll");
}

TCompressor::TCompressor(User& user) : user_(user) {
  const std::string path = LibraryPath();
  // No library file means no warning, and FAvailable() stays false.
  if (!FileExists(path)) return;

  FLibHandle = LoadLibraryA(path.c_str());
  if (FLibHandle == nullptr) {
    const StatusCode error = static_cast<StatusCode>(GetLastError());
    if (CompressionWarningPending) {
      CompressionWarningPending = false;
      user_.ShowError(LoadText(TextId::kCompressionProblem) + "\r\n\r\n" + SystemText(error));
    }
    return;
  }

  FImplode = reinterpret_cast<ImplodeFn>(
      reinterpret_cast<void*>(GetProcAddress(FLibHandle, "_implode")));
  FExplode = reinterpret_cast<ExplodeFn>(
      reinterpret_cast<void*>(GetProcAddress(FLibHandle, "_explode")));
  FCrc32 =
      reinterpret_cast<Crc32Fn>(reinterpret_cast<void*>(GetProcAddress(FLibHandle, "_crc32")));
  FAvailable_ = FImplode != nullptr && FExplode != nullptr && FCrc32 != nullptr;
  if (!FAvailable_) {
    FreeLibrary(FLibHandle);
    FLibHandle = nullptr;
  }
}

TCompressor::~TCompressor() {
  if (FAvailable_) {
    FreeLibrary(FLibHandle);
    FAvailable_ = false;
  }
}

unsigned TCompressor::ReadCallback(char* buffer, unsigned* size, void* context) {
  auto& self = *static_cast<TCompressor*>(context);
  // Hands out at most what remains; once the buffer is used up it returns 0.
  const std::size_t count = std::min<std::size_t>(*size, self.inSize_ - self.inPosition_);
  std::copy_n(self.inData_ + self.inPosition_, count, buffer);
  self.inPosition_ += count;
  return static_cast<unsigned>(count);
}

void TCompressor::WriteCallback(char* buffer, unsigned* size, void* context) {
  // A failed or short write is left to the callers' size check.
  auto& self = *static_cast<TCompressor*>(context);
  // Clamped to the room left. With expectedSize 100 the room starts at 101, so a stream that
  // explodes to 150 bytes leaves a 101-byte file, and the caller's size check then fails.
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(*size, self.outRoom_));
  if (count == 0) return;
  self.outRoom_ -= count;
  std::size_t written = 0;
  self.FOutStream.Write(buffer, count, written);
}

StatusCode TCompressor::ExplodeToFile(const std::string& destination, const std::uint8_t* data,
                                      std::size_t size, std::uint64_t expectedSize) {
  inData_ = data;
  inSize_ = size;
  inPosition_ = 0;
  outRoom_ = expectedSize + 1;
  if (const StatusCode error = FOutStream.Create(destination)) {
    inData_ = nullptr;
    user_.ShowError(LoadText(TextId::kZipError) + "\r\n\r\n" + SystemText(error));
    return error;
  }

  FExplode(&ReadCallback, &WriteCallback, explodeWork, this);  // its result is not examined

  FOutStream.Close();
  inData_ = nullptr;
  return status::kOk;
}
