#include "preview/swf_header.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <share.h>
#endif

namespace preview {
namespace {

// Hands out the fields in file order; a field past the end of the bytes is a
// read failure naming that field.
class FieldReader {
 public:
  explicit FieldReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::span<const std::uint8_t> Take(std::size_t size, const char* field) {
    if (bytes_.size() - offset_ < size) {
      throw SwfReadError("the file ends after " + std::to_string(bytes_.size()) +
                         " bytes, inside the " + field + " (bytes " + std::to_string(offset_) +
                         " to " + std::to_string(offset_ + size - 1) + ")");
    }
    const auto fieldBytes = bytes_.subspan(offset_, size);
    offset_ += size;
    return fieldBytes;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

bool Matches(std::span<const std::uint8_t> bytes, std::string_view text) {
  return bytes.size() == text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

// An existence test as the installer's file checks make it: a folder is not a file.
bool IsFile(const std::string& path) {
#ifdef _WIN32
  struct _stat info;
  return _stat(path.c_str(), &info) == 0 && (info.st_mode & _S_IFDIR) == 0;
#else
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
#endif
}

class OpenFile {
 public:
  explicit OpenFile(const std::string& path) {
#ifdef _WIN32
    // Others may read the movie meanwhile, but nobody may change it.
    file_ = _fsopen(path.c_str(), "rb", _SH_DENYWR);
#else
    file_ = std::fopen(path.c_str(), "rb");
#endif
    if (file_ == nullptr) {
      const int error = errno;
      throw SwfReadError(path + ": cannot open: " + std::strerror(error));
    }
  }
  ~OpenFile() { std::fclose(file_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_ = nullptr;
};

// Up to `limit` bytes from the start of the file; fewer only where it ends.
// Everything an inspection needs lies within its first few dozen bytes.
std::vector<std::uint8_t> ReadStart(const std::string& path, std::size_t limit) {
  OpenFile file(path);
  std::vector<std::uint8_t> bytes(limit);
  std::size_t done = 0;
  while (done < limit) {
    const std::size_t got = std::fread(bytes.data() + done, 1, limit - done, file.get());
    if (got == 0) break;
    done += got;
  }
  if (std::ferror(file.get())) {
    const int error = errno;
    throw SwfReadError(path + ": cannot read: " + std::strerror(error));
  }
  bytes.resize(done);
  return bytes;
}

SwfReadError Naming(const std::string& path, const SwfReadError& error) {
  return SwfReadError(path + ": " + error.what());
}

}  // namespace

SignatureResult ReadSignature(std::span<const std::uint8_t> bytes) {
  FieldReader reader(bytes);
  const auto signature = reader.Take(kSignatureSize, "signature");
  SignatureResult result;
  result.signature.assign(signature.begin(), signature.end());
  if (!Matches(signature, kUncompressedSignature) && !Matches(signature, kCompressedSignature)) {
    result.status = status::kNotFlashMovie;
  }
  return result;
}

HeaderResult InspectHeader(std::span<const std::uint8_t> bytes) {
  FieldReader reader(bytes);
  if (!Matches(reader.Take(kSignatureSize, "signature"), kUncompressedSignature)) {
    return {status::kNotFlashMovie, std::nullopt};
  }
  const std::uint8_t version = reader.Take(1, "version")[0];
  if (version > kMaxVersion) return {status::kFlashVersionTooHigh, std::nullopt};
  if (version < kMinVersion) return {status::kFlashVersionTooLow, std::nullopt};
  reader.Take(4, "file length");
  const std::uint8_t rectangleStart = reader.Take(1, "frame size")[0];
  reader.Take(RectangleSize(rectangleStart) - 1, "frame size");
  reader.Take(2, "frame rate");
  reader.Take(2, "frame count");

  const auto tag = reader.Take(kTagBlockSize, "first tag");
  StageColour colour;
  const unsigned code = (static_cast<unsigned>(tag[0]) | static_cast<unsigned>(tag[1]) << 8) >> 6;
  if (code == kSetBackgroundColorTag) colour = {tag[2], tag[3], tag[4]};
  return {status::kOk, colour};
}

SignatureResult ReadSignature(const std::string& path) {
  if (!IsFile(path)) return {};
  const std::vector<std::uint8_t> bytes = ReadStart(path, kSignatureSize);
  try {
    return ReadSignature(std::span<const std::uint8_t>(bytes));
  } catch (const SwfReadError& error) {
    throw Naming(path, error);
  }
}

HeaderResult InspectHeader(const std::string& path) {
  if (!IsFile(path)) return {};
  const std::vector<std::uint8_t> bytes = ReadStart(path, kMaxInspectedBytes);
  try {
    return InspectHeader(std::span<const std::uint8_t>(bytes));
  } catch (const SwfReadError& error) {
    throw Naming(path, error);
  }
}

}  // namespace preview
