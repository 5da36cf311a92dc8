// TCompressor: the adapter over "impborl.dll", the implode/explode library the
// package carries and the startup writes into the Windows folder. One instance
// per imploded file: created (the library is loaded), checked, used for one
// ExplodeToFile, destroyed (the library is freed).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/status_codes.h"
#include "common/file_stream.h"

class User;

class TCompressor {
 public:
  // Create: never fails outright; when the library cannot be used the instance
  // exists with FAvailable() false. A library that exists but cannot be loaded
  // gets one warning per process through `user`.
  explicit TCompressor(User& user);
  // Destroy: frees the library.
  ~TCompressor();
  TCompressor(const TCompressor&) = delete;
  TCompressor& operator=(const TCompressor&) = delete;

  // The library is loaded and all three entry points were found.
  bool FAvailable() const { return FAvailable_; }

  // Explodes one complete imploded stream into a new file (an existing one is
  // truncated). Corrupt data are not detected here: the callers check the size
  // of what was written. Only a file error is reported (and returned). At most
  // `expectedSize` + 1 bytes are written: one byte more than the caller
  // expects shows its size check a stream that runs long, and a hostile
  // stream cannot fill the disk before that check removes the file.
  StatusCode ExplodeToFile(const std::string& destination, const std::uint8_t* data,
                           std::size_t size, std::uint64_t expectedSize);

  // The library's path for this system: the Windows folder + "impborl.dll".
  static std::string LibraryPath();

 private:
  using ReadFn = unsigned(__cdecl*)(char* buffer, unsigned* size, void* context);
  using WriteFn = void(__cdecl*)(char* buffer, unsigned* size, void* context);
  using ExplodeFn = unsigned(__cdecl*)(ReadFn, WriteFn, char* work, void* context);
  using ImplodeFn = unsigned(__cdecl*)(ReadFn, WriteFn, char* work, void* context,
                                       unsigned* literalMode, unsigned* dictionarySize);
  using Crc32Fn = unsigned long(__cdecl*)(char* buffer, unsigned* size, unsigned long* crc);

  static unsigned __cdecl ReadCallback(char* buffer, unsigned* size, void* context);
  static void __cdecl WriteCallback(char* buffer, unsigned* size, void* context);

  User& user_;
  ImplodeFn FImplode = nullptr;  // bound so a damaged library is refused early; never called
  ExplodeFn FExplode = nullptr;
  Crc32Fn FCrc32 = nullptr;      // bound, never called
  FileStream FOutStream;  // the destination while ExplodeToFile runs
  // The imploded bytes being read, straight from the caller's buffer.
  const std::uint8_t* inData_ = nullptr;
  std::size_t inSize_ = 0;
  std::size_t inPosition_ = 0;
  std::uint64_t outRoom_ = 0;  // bytes the destination may still take
  bool FAvailable_ = false;
  HMODULE FLibHandle = nullptr;
};
