// The slideshow's pictures: read once, decoded from memory by GDI+ (BMP, JPEG,
// PNG, GIF's first frame, TIFF), turned upright as a JPEG's EXIF block says,
// and drawn with proportions kept into a bitmap of a window's size, over the
// background colour. GDI+ comes from the system folder at run time
// (gdiplus.dll is not on Windows' list of known DLLs, and XP may lack it).
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "format/slideshow_settings.h"

// One decoded picture, upright; empty when the file could not be read.
class DecodedPicture {
 public:
  DecodedPicture();
  ~DecodedPicture();
  DecodedPicture(DecodedPicture&&) noexcept;
  DecodedPicture& operator=(DecodedPicture&&) noexcept;

  explicit operator bool() const { return image_ != nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  friend class PictureRenderer;
  struct Image;
  std::unique_ptr<Image> image_;
  int width_ = 0;
  int height_ = 0;
};

struct RenderStyle {
  format::PictureScaling scaling = format::PictureScaling::kFit;
  COLORREF background = RGB(0, 0, 0);
};

// GDI+ for the life of the renderer; one per show, on the user-interface thread.
class PictureRenderer {
 public:
  PictureRenderer();
  ~PictureRenderer();
  PictureRenderer(const PictureRenderer&) = delete;
  PictureRenderer& operator=(const PictureRenderer&) = delete;

  // Whether GDI+ could be loaded and started; without it nothing decodes.
  bool Ready() const;

  // The file at `path`, of at most kMaxPictureBytes; empty when it is
  // missing, too large, or not a picture GDI+ reads.
  DecodedPicture Decode(const std::string& path) const;

  // A bitmap of width x height holding `picture` placed by the style's
  // scaling on its background, or, for an empty picture, `caption` written on
  // the background. The caller owns it; null only when the system has no
  // memory for it.
  HBITMAP Render(const DecodedPicture& picture, int width, int height, const RenderStyle& style,
                 const std::string& caption) const;

 private:
  struct Api;
  std::unique_ptr<Api> api_;
};

// Larger files are not read: a screen's worth of picture never needs more,
// and a 32-bit program has little room.
inline constexpr long long kMaxPictureBytes = 64ll * 1024 * 1024;
