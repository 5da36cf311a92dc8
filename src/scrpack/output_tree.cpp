#include "scrpack/output_tree.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "format/validation.h"
#include "scrpack/errors.h"
#include "scrpack/files.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <system_error>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace scrpack {

namespace fs = std::filesystem;

namespace {

std::string Joined(const std::string& root, const std::vector<std::string>& parts,
                   std::size_t count) {
  std::string path = root;
  for (std::size_t i = 0; i < count; ++i) path += "/" + parts[i];
  return path;
}

// The names come from a validated package; checking again here keeps this
// class safe on its own.
void CheckParts(const std::string& root, const std::vector<std::string>& parts) {
  if (parts.empty()) throw FileError(root + ": no file name given");
  for (const std::string& part : parts) {
    if (!format::IsPlainFileName(part)) {
      throw FileError(Joined(root, parts, parts.size()) +
                      ": refusing a name that could leave the output folder");
    }
  }
}

#ifndef _WIN32

std::string SystemText(int error) { return std::strerror(error); }

// Owns one file descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

class FdInput : public RandomInput {
 public:
  FdInput(Fd fd, std::string name) : fd_(std::move(fd)), name_(std::move(name)) {
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) throw FileError(name_ + ": " + SystemText(errno));
    size_ = static_cast<std::uint64_t>(info.st_size);
  }
  const std::string& Name() const override { return name_; }
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
    std::size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t got = ::pread(fd_.get(), buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        throw FileError(name_ + ": cannot read " + std::to_string(buffer.size()) +
                        " bytes at offset " + std::to_string(offset));
      }
      done += static_cast<std::size_t>(got);
    }
  }

 private:
  Fd fd_;
  std::string name_;
  std::uint64_t size_ = 0;
};

class FdOutputFile : public OutputFile {
 public:
  FdOutputFile(Fd folder, std::string fileName, Fd file, std::string name)
      : folder_(std::move(folder)),
        fileName_(std::move(fileName)),
        file_(std::move(file)),
        name_(std::move(name)) {}
  ~FdOutputFile() override {
    if (committed_) return;
    file_ = Fd();
    ::unlinkat(folder_.get(), fileName_.c_str(), 0);
  }
  void Write(std::span<const std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = ::write(file_.get(), bytes.data() + done, bytes.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) throw FileError(name_ + ": write error: " + SystemText(errno));
      done += static_cast<std::size_t>(put);
    }
  }
  void Commit() override {
    if (::close(file_.release()) != 0)
      throw FileError(name_ + ": write error: " + SystemText(errno));
    committed_ = true;
  }

 private:
  Fd folder_;
  std::string fileName_;
  Fd file_;
  std::string name_;
  bool committed_ = false;
};

// Walks down from the root one folder at a time with O_NOFOLLOW, so a symbolic
// link anywhere below the root (planted before or during the run) is refused
// rather than followed; files are created with O_EXCL after removing what was
// there, so neither a link nor a hard link to a file elsewhere is written through.
class PosixTree : public OutputTree {
 public:
  explicit PosixTree(const fs::path& root) : name_(PathText(root)) {
    std::error_code error;
    fs::create_directories(root, error);
    root_ = Fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root_.get() < 0)
      throw FileError(name_ + ": cannot open the output folder: " + SystemText(errno));
  }

  std::unique_ptr<OutputFile> Create(const std::vector<std::string>& parts) override {
    CheckParts(name_, parts);
    Fd folder = Folder(parts, true);
    const std::string& fileName = parts.back();
    const std::string path = Joined(name_, parts, parts.size());
    if (::unlinkat(folder.get(), fileName.c_str(), 0) != 0 && errno != ENOENT) {
      throw FileError(path + ": cannot replace: " + SystemText(errno));
    }
    Fd file(::openat(folder.get(), fileName.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.get() < 0) throw FileError(path + ": cannot create: " + SystemText(errno));
    return std::make_unique<FdOutputFile>(std::move(folder), fileName, std::move(file), path);
  }

  std::unique_ptr<RandomInput> Open(const std::vector<std::string>& parts) override {
    CheckParts(name_, parts);
    const Fd folder = Folder(parts, false);
    const std::string path = Joined(name_, parts, parts.size());
    Fd file(::openat(folder.get(), parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) throw FileError(path + ": cannot open: " + SystemText(errno));
    return std::make_unique<FdInput>(std::move(file), path);
  }

 private:
  // The folder that holds the last part, created on the way when asked.
  Fd Folder(const std::vector<std::string>& parts, bool create) {
    Fd current(::dup(root_.get()));
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      if (create && ::mkdirat(current.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
        throw FileError(Joined(name_, parts, i + 1) +
                        ": cannot create the folder: " + SystemText(errno));
      }
      Fd next(::openat(current.get(), parts[i].c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.get() < 0) {
        const int error = errno;
        throw FileError(Joined(name_, parts, i + 1) +
                        (error == ELOOP || error == ENOTDIR
                             ? ": is a symbolic link or not a folder; refusing to write through it"
                             : ": cannot open the folder: " + SystemText(error)));
      }
      current = std::move(next);
    }
    return current;
  }

  std::string name_;
  Fd root_;
};

#else  // _WIN32

std::string SystemText(DWORD error) {
  return std::system_category().message(static_cast<int>(error));
}

// Owns one Windows handle.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Close() {
    if (!valid()) return true;
    return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0;
  }

 private:
  HANDLE handle_;
};

// The folders from the root down to a file, each held open without delete
// sharing, so that none of them can be renamed, removed or swapped for a link
// while the file is made and written.
struct HeldFolders {
  fs::path path;
  std::vector<Handle> handles;
};

// Attributes of the name itself: Windows does not follow a junction or
// symbolic link here, and shows it with FILE_ATTRIBUTE_REPARSE_POINT.
bool IsLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

class HandleOutputFile : public OutputFile {
 public:
  HandleOutputFile(HeldFolders folders, fs::path path, Handle file, std::string name)
      : folders_(std::move(folders)),
        path_(std::move(path)),
        file_(std::move(file)),
        name_(std::move(name)) {}
  ~HandleOutputFile() override {
    if (committed_) return;
    file_.Close();
    DeleteFileW(path_.c_str());  // the folders are still held: this is our file
  }
  void Write(std::span<const std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
      DWORD put = 0;
      if (!WriteFile(file_.get(), bytes.data() + done, chunk, &put, nullptr) || put == 0) {
        const DWORD error = GetLastError();
        throw FileError(name_ + ": write error: " + SystemText(error));
      }
      done += put;
    }
  }
  void Commit() override {
    if (!file_.Close()) {
      const DWORD error = GetLastError();
      throw FileError(name_ + ": write error: " + SystemText(error));
    }
    committed_ = true;
  }

 private:
  HeldFolders folders_;
  fs::path path_;
  Handle file_;
  std::string name_;
  bool committed_ = false;
};

class HandleInput : public RandomInput {
 public:
  HandleInput(Handle file, std::string name) : file_(std::move(file)), name_(std::move(name)) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_.get(), &size)) {
      const DWORD error = GetLastError();
      throw FileError(name_ + ": " + SystemText(error));
    }
    size_ = static_cast<std::uint64_t>(size.QuadPart);
  }
  const std::string& Name() const override { return name_; }
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
    std::size_t done = 0;
    while (done < buffer.size()) {
      const std::uint64_t at = offset + done;
      OVERLAPPED position{};
      position.Offset = static_cast<DWORD>(at);
      position.OffsetHigh = static_cast<DWORD>(at >> 32);
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(file_.get(), buffer.data() + done, chunk, &got, &position) || got == 0) {
        throw FileError(name_ + ": cannot read " + std::to_string(buffer.size()) +
                        " bytes at offset " + std::to_string(offset));
      }
      done += got;
    }
  }

 private:
  Handle file_;
  std::string name_;
  std::uint64_t size_ = 0;
};

// Walks down from the root one folder at a time: each step is opened without
// following a link and held, then looked at by name, so what is checked is
// what stays there; a junction or symbolic link below the root is refused.
// An existing file is removed (a link to a file goes itself, its target is
// never opened) and the new one created exclusively, so no planted link or
// hard link is written through.
class WindowsTree : public OutputTree {
 public:
  explicit WindowsTree(const fs::path& root) : root_(root), name_(PathText(root)) {
    std::error_code error;
    fs::create_directories(root_, error);
    if (!fs::is_directory(root_, error))
      throw FileError(name_ + ": cannot create the output folder");
  }

  std::unique_ptr<OutputFile> Create(const std::vector<std::string>& parts) override {
    CheckParts(name_, parts);
    HeldFolders folders = Folders(parts, true);
    const fs::path file = folders.path / PathFromUtf8(parts.back());
    const std::string path = Joined(name_, parts, parts.size());
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (IsLink(attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      throw FileError(path + ": is a link or junction; refusing to write through it");
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      throw FileError(path + ": is a folder");
    if (attributes != INVALID_FILE_ATTRIBUTES && !DeleteFileW(file.c_str())) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND)
        throw FileError(path + ": cannot replace: " + SystemText(error));
    }
    Handle handle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) {
      const DWORD error = GetLastError();
      throw FileError(path + ": cannot create: " + SystemText(error));
    }
    return std::make_unique<HandleOutputFile>(std::move(folders), file, std::move(handle), path);
  }

  std::unique_ptr<RandomInput> Open(const std::vector<std::string>& parts) override {
    CheckParts(name_, parts);
    const HeldFolders folders = Folders(parts, false);
    const fs::path file = folders.path / PathFromUtf8(parts.back());
    const std::string path = Joined(name_, parts, parts.size());
    Handle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid()) {
      const DWORD error = GetLastError();
      throw FileError(path + ": cannot open: " + SystemText(error));
    }
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (IsLink(attributes)) throw FileError(path + ": is a link; refusing to read through it");
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      throw FileError(path + ": is not a file");
    return std::make_unique<HandleInput>(std::move(handle), path);
  }

 private:
  // The folders that lead to the last part, created on the way when asked.
  HeldFolders Folders(const std::vector<std::string>& parts, bool create) {
    HeldFolders folders{root_, {}};
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      folders.path /= PathFromUtf8(parts[i]);
      const std::string path = Joined(name_, parts, i + 1);
      if (create && !CreateDirectoryW(folders.path.c_str(), nullptr)) {
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS)
          throw FileError(path + ": cannot create the folder: " + SystemText(error));
      }
      // Reading the folder's list is what makes the missing delete sharing count.
      Handle folder(CreateFileW(folders.path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
      if (!folder.valid()) {
        const DWORD error = GetLastError();
        if (!create && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND))
          throw FileError(path + ": no such folder");
        throw FileError(path + ": cannot open the folder: " + SystemText(error));
      }
      const DWORD attributes = GetFileAttributesW(folders.path.c_str());
      if (IsLink(attributes))
        throw FileError(path + ": is a link or junction; refusing to follow it");
      if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        throw FileError(path + ": is not a folder");
      folders.handles.push_back(std::move(folder));
    }
    return folders;
  }

  fs::path root_;
  std::string name_;
};

#endif

}  // namespace

std::unique_ptr<OutputTree> OpenOutputTree(const fs::path& root) {
#ifndef _WIN32
  return std::make_unique<PosixTree>(root);
#else
  return std::make_unique<WindowsTree>(root);
#endif
}

}  // namespace scrpack
