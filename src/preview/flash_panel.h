// FlashPanel: TFlashPanel, the preview area that plays the package's Flash
// movie. It decides from the movie's header whether it can be shown, paints
// itself in the movie's stage colour behind the player, and hosts the Flash
// player control (FlashPlayer). A compressed movie is inflated into a private
// folder under TEMP only so that its header can be read; the player is always
// handed the file the caller named.
//
// Private folder "FlashPanel" (numbered when taken), made at the first
// compressed movie and removed with the panel:
//   compressedSWFSegment.swf   the movie's bytes from offset 8 on (its zlib stream)
//   unCompressedSWF.swf        "FWS", the movie's bytes 3 to 7, the inflated stream
#pragma once

#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "base/status_codes.h"
#include "preview/flash_player.h"

namespace preview {

inline constexpr const char* kFlashPanelClass = "TFlashPanel";
inline constexpr const char* kFlashPanelFolderBase = "FlashPanel";
inline constexpr const char* kCompressedSegmentName = "compressedSWFSegment.swf";
inline constexpr const char* kUncompressedMovieName = "unCompressedSWF.swf";
// Copying and inflating move the movie through blocks of this size.
inline constexpr std::size_t kInflateBlockSize = 2048;
inline constexpr int kCreatePlayerAttempts = 10000;
// The largest FileLength (the whole uncompressed movie, its 8-byte header
// included) of a compressed movie that is inflated; inflating stops at the
// FileLength, so the panel never writes more than the movie says it holds.
inline constexpr std::uint32_t kMaxMovieLength = 64u << 20;
// Sets a variable of the movie so that it fills the player.
inline constexpr const char* kAlignVariable = "Align";
inline constexpr const char* kAlignValue = "AlClient";
inline constexpr const char* kWindowMode = "Opaque";

// A movie or temporary file that cannot be opened, read, created or written,
// or a damaged zlib stream; the text names the file and the cause.
class FlashPanelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TFlashPanel {
 public:
  // A child window filling `owner`'s client area, white, without a player
  // and without a folder.
  explicit TFlashPanel(HWND owner);
  // Removes the private folder with everything in it, then the player and
  // the window.
  ~TFlashPanel();
  TFlashPanel(const TFlashPanel&) = delete;
  TFlashPanel& operator=(const TFlashPanel&) = delete;

  // Shows the movie at `path`, replacing the current one: 0 (also for an
  // empty path, the path already held, and a path with no file behind it),
  // -403 when the player cannot be created, -404/-405/-406 from the header,
  // or the system's error number from making the folder. Raises
  // FlashPanelError, SwfReadError or FlashPlayerError for file, zlib and
  // player failures (see above); files written stay until the panel goes.
  StatusCode LoadMovie(const std::string& path);
  // Stops and removes the player, turns the panel black and forgets the
  // path, so that the same path loads again. Never fails.
  void StopMovie();
  // When visible with a player: repaints, focuses the panel, then the player.
  void FocusMovie();

  HWND Handle() const { return window_; }
  // The path last passed to LoadMovie; empty at first and after StopMovie.
  const std::string& swfFilename() const { return swfFilename_; }
  // Background colour, Windows' layout (red in the lowest byte).
  COLORREF Colour() const { return colour_; }
  // The private folder with its trailing backslash; empty until needed.
  const std::string& TemporaryFolder() const { return temporaryFolder_; }
  bool HasPlayer() const { return player_ != nullptr; }

 private:
  static LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void SetColour(COLORREF colour);
  StatusCode InflateMovie();
  void ReleasePlayer();
  StatusCode CreatePlayer();
  void StartMovie();

  HWND window_ = nullptr;
  std::string swfFilename_;
  std::string signature_;  // of the last movie file that existed
  std::string temporaryFolder_;
  COLORREF colour_ = RGB(255, 255, 255);
  std::unique_ptr<FlashPlayer> player_;
};

}  // namespace preview
