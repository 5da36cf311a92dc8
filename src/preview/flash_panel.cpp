#include "preview/flash_panel.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/file_stream.h"
#include "common/report.h"
#include "preview/swf_header.h"
#include "system/file_utils.h"
#include "system/numbered_folder.h"

namespace preview {

namespace {

[[noreturn]] void RaiseFileError(const std::string& path, const char* what, StatusCode code) {
  throw FlashPanelError(path + ": cannot " + what + ": " + SystemText(code));
}

void Open(FileStream& file, const std::string& path) {
  if (const StatusCode code = file.OpenRead(path)) RaiseFileError(path, "open", code);
}

void Create(FileStream& file, const std::string& path) {
  if (const StatusCode code = file.Create(path)) RaiseFileError(path, "create", code);
}

std::size_t Read(FileStream& file, const std::string& path, void* buffer, std::size_t size) {
  std::size_t done = 0;
  if (const StatusCode code = file.Read(buffer, size, done)) RaiseFileError(path, "read", code);
  return done;
}

// True when every byte was written; a short write without an error ends the
// copy the way the end of the input does.
bool Write(FileStream& file, const std::string& path, const void* buffer, std::size_t size) {
  std::size_t done = 0;
  if (const StatusCode code = file.Write(buffer, size, done)) RaiseFileError(path, "write", code);
  return done == size;
}

void Close(FileStream& file, const std::string& path) {
  if (const StatusCode code = file.Close()) RaiseFileError(path, "write", code);
}

// The movie's FileLength: the whole uncompressed movie, header included.
std::uint32_t MovieLength(const std::array<std::uint8_t, kMovieHeaderSize>& header) {
  return static_cast<std::uint32_t>(header[4]) | static_cast<std::uint32_t>(header[5]) << 8 |
         static_cast<std::uint32_t>(header[6]) << 16 | static_cast<std::uint32_t>(header[7]) << 24;
}

// zlib's inflater, ended on every path out.
class Inflater {
 public:
  Inflater() {
    if (inflateInit(&stream_) != Z_OK) Raise("cannot start inflating");
  }
  ~Inflater() { inflateEnd(&stream_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  z_stream& Stream() { return stream_; }
  [[noreturn]] void Raise(const std::string& what) const {
    throw FlashPanelError(what + ": " + (stream_.msg != nullptr ? stream_.msg : "zlib error"));
  }

 private:
  z_stream stream_{};
};

// Hands one pending message of the thread to its window, without waiting
// when none is queued; a quit request stays for the loop that owns it.
void HandleOneMessage() {
  MSG message;
  if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return;
  if (message.message == WM_QUIT) {
    PostQuitMessage(static_cast<int>(message.wParam));
    return;
  }
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

void RegisterPanelClass(WNDPROC procedure) {
  WNDCLASSA panelClass{};
  if (GetClassInfoA(GetModuleHandleA(nullptr), kFlashPanelClass, &panelClass)) return;
  // Clicks and double clicks reach the panel; it paints itself opaquely.
  panelClass.style = CS_DBLCLKS;
  panelClass.lpfnWndProc = procedure;
  panelClass.hInstance = GetModuleHandleA(nullptr);
  panelClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  panelClass.lpszClassName = kFlashPanelClass;
  RegisterClassA(&panelClass);
}

}  // namespace

TFlashPanel::TFlashPanel(HWND owner) {
  RegisterPanelClass(&TFlashPanel::PanelProc);
  RECT client{};
  GetClientRect(owner, &client);
  // Aligned to fill the owner, no bevel, white; it holds the player's window.
  window_ = CreateWindowExA(
      0, kFlashPanelClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
      client.right, client.bottom, owner, nullptr, GetModuleHandleA(nullptr), this);
}

TFlashPanel::~TFlashPanel() {
  if (window_ != nullptr)
    SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Nothing is removed when no folder was made.
  if (!temporaryFolder_.empty()) DeleteFolderTree(temporaryFolder_);
  player_.reset();
  if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
}

LRESULT CALLBACK TFlashPanel::PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrA(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
  }
  auto* panel = reinterpret_cast<TFlashPanel*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_ERASEBKGND:
      if (panel != nullptr) {
        RECT bounds;
        GetClientRect(window, &bounds);
        HBRUSH brush = CreateSolidBrush(panel->colour_);
        FillRect(reinterpret_cast<HDC>(wParam), &bounds, brush);
        DeleteObject(brush);
        return 1;
      }
      break;
    case WM_NCDESTROY:
      if (panel != nullptr) panel->window_ = nullptr;
      SetWindowLongPtrA(window, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void TFlashPanel::SetColour(COLORREF colour) {
  colour_ = colour;
  if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
}

StatusCode TFlashPanel::LoadMovie(const std::string& path) {
  if (path.empty() || path == swfFilename_) return status::kOk;
  // Remembered before any test: a rejected path is the current one too.
  swfFilename_ = path;

  const SignatureResult signature = ReadSignature(swfFilename_);
  StatusCode code = signature.status;
  if (!signature.signature.empty()) signature_ = signature.signature;
  if (code == status::kOk && !signature.signature.empty()) {
    HeaderResult header;
    if (signature.signature == kUncompressedSignature) {
      header = InspectHeader(swfFilename_);
    } else {
      header.status = InflateMovie();
      if (header.status == status::kOk)
        header = InspectHeader(temporaryFolder_ + kUncompressedMovieName);
    }
    code = header.status;
    if (code == status::kOk && header.colour) SetColour(header.colour->Value());
  }
  if (code != status::kOk) return code;

  ReleasePlayer();
  code = CreatePlayer();
  if (code == status::kOk) StartMovie();
  return code;
}

StatusCode TFlashPanel::InflateMovie() {
  if (temporaryFolder_.empty()) {
    if (const StatusCode code = CreateNumberedTempFolder(kFlashPanelFolderBase, temporaryFolder_))
      return code;
  }
  if (!FileExists(swfFilename_)) return status::kOk;

  std::array<std::uint8_t, kMovieHeaderSize> header{};
  std::array<std::uint8_t, kInflateBlockSize> block{};
  const std::string segmentPath = temporaryFolder_ + kCompressedSegmentName;
  {
    FileStream movie;
    Open(movie, swfFilename_);
    if (Read(movie, swfFilename_, header.data(), header.size()) < header.size())
      RaiseFileError(swfFilename_, "read", kShortReadError);
    if (MovieLength(header) > kMaxMovieLength) return status::kMovieTooLarge;
    FileStream segment;
    Create(segment, segmentPath);
    for (;;) {
      const std::size_t got = Read(movie, swfFilename_, block.data(), block.size());
      if (got == 0 || !Write(segment, segmentPath, block.data(), got)) break;
    }
    Close(segment, segmentPath);
  }

  const std::string rebuiltPath = temporaryFolder_ + kUncompressedMovieName;
  FileStream segment;
  Open(segment, segmentPath);
  Inflater inflater;
  FileStream rebuilt;
  Create(rebuilt, rebuiltPath);
  // "FWS", then version and FileLength as stored: the length is not recomputed.
  header[0] = 'F';
  if (!Write(rebuilt, rebuiltPath, header.data(), header.size())) {
    Close(rebuilt, rebuiltPath);
    return status::kOk;
  }
  z_stream& stream = inflater.Stream();
  std::array<std::uint8_t, kInflateBlockSize> inflated{};
  bool inputEnded = false;
  // The body ends where the movie's own FileLength says: a stream that holds
  // more (a few kilobytes can inflate to gigabytes) is cut there.
  const std::uint32_t length = MovieLength(header);
  std::uint32_t left = length > header.size() ? length - static_cast<std::uint32_t>(header.size()) : 0;
  while (left > 0) {
    if (stream.avail_in == 0 && !inputEnded) {
      const std::size_t got = Read(segment, segmentPath, block.data(), block.size());
      inputEnded = got == 0;
      stream.next_in = block.data();
      stream.avail_in = static_cast<uInt>(got);
    }
    const auto room = static_cast<uInt>(std::min<std::size_t>(inflated.size(), left));
    stream.next_out = inflated.data();
    stream.avail_out = room;
    const int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR ||
        result == Z_STREAM_ERROR) {
      inflater.Raise(swfFilename_ + ": damaged compressed movie");
    }
    const std::size_t produced = room - stream.avail_out;
    if (produced > 0 && !Write(rebuilt, rebuiltPath, inflated.data(), produced)) break;
    left -= static_cast<std::uint32_t>(produced);
    // Bytes behind the stream's end are ignored; a stream cut short gives a
    // shorter file.
    if (result == Z_STREAM_END || (produced == 0 && inputEnded)) break;
  }
  Close(rebuilt, rebuiltPath);
  return status::kOk;
}

void TFlashPanel::ReleasePlayer() {
  if (player_ == nullptr) return;
  try {
    player_->StopPlay();
  } catch (...) {
    // A player that cannot be stopped stays the panel's player.
    return;
  }
  player_.reset();
  HandleOneMessage();
}

StatusCode TFlashPanel::CreatePlayer() {
  RECT client{};
  GetClientRect(window_, &client);
  for (int attempts = 0; attempts < kCreatePlayerAttempts && player_ == nullptr; ++attempts) {
    try {
      player_ = std::make_unique<FlashPlayer>(window_);
    } catch (...) {
      continue;  // not registered (yet): the next attempt follows at once
    }
    try {
      player_->Place(client.right, client.bottom);
      player_->SetScaleMode(0);
      player_->SetVariable(kAlignVariable, kAlignValue);
      player_->SetWMode(kWindowMode);
      player_->SetMenu(false);
    } catch (...) {
      break;  // the player stays as far as it was configured
    }
  }
  return player_ != nullptr ? status::kOk : status::kFlashControlNotCreated;
}

void TFlashPanel::StartMovie() {
  player_->DoVerb(OLEIVERB_HIDE);
  player_->SetMovie(swfFilename_);
  player_->Play();
  player_->DoVerb(OLEIVERB_SHOW);
}

void TFlashPanel::StopMovie() {
  ReleasePlayer();
  SetColour(RGB(0, 0, 0));
  swfFilename_.clear();
}

void TFlashPanel::FocusMovie() {
  if (window_ == nullptr || !IsWindowVisible(window_) || player_ == nullptr) return;
  InvalidateRect(window_, nullptr, TRUE);
  SetFocus(window_);
  try {
    player_->Focus();
  } catch (...) {
    // Focus is a courtesy: the movie plays without it.
  }
}

}  // namespace preview
