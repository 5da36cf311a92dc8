#include "saver/picture_renderer.h"

#include <objidl.h>
// The flat API only: its entry points are looked up in the loaded DLL, never
// imported.
#include <gdiplus.h>

#include <cstring>
#include <span>
#include <utility>

#include "format/exif_orientation.h"
#include "saver/picture_placement.h"
#include "system/file_utils.h"
#include "system/ole_automation.h"
#include "system/system_library.h"

namespace gp = Gdiplus;
namespace flat = Gdiplus::DllExports;

namespace {

// A decoded picture needs 4 bytes a pixel; more than this (a 20000 x 20000
// scan, say) would not fit beside everything else in a 32-bit program.
constexpr unsigned long long kMaxPixels = 100ull * 1000 * 1000;

// How GDI+ must turn the stored pixels so that the picture stands upright,
// for each EXIF orientation 1..8.
gp::RotateFlipType UprightTurn(format::Orientation orientation) {
  switch (orientation) {
    case format::Orientation::kMirrored:
      return gp::RotateNoneFlipX;
    case format::Orientation::kUpsideDown:
      return gp::Rotate180FlipNone;
    case format::Orientation::kFlipped:
      return gp::RotateNoneFlipY;
    case format::Orientation::kTransposed:
      return gp::Rotate90FlipX;
    case format::Orientation::kTurnedRight:
      return gp::Rotate90FlipNone;
    case format::Orientation::kTransverse:
      return gp::Rotate270FlipX;
    case format::Orientation::kTurnedLeft:
      return gp::Rotate270FlipNone;
    case format::Orientation::kUpright:
      break;
  }
  return gp::RotateNoneFlipNone;
}

// Text readable on the background: dark on light colours, light on dark ones.
COLORREF TextColourOn(COLORREF background) {
  const int luminance =
      (GetRValue(background) * 299 + GetGValue(background) * 587 + GetBValue(background) * 114) /
      1000;
  return luminance > 128 ? RGB(60, 60, 60) : RGB(200, 200, 200);
}

void WriteCaption(HDC dc, const RECT& area, const std::string& caption) {
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT text = area;
  InflateRect(&text, -16, -16);
  RECT measured = text;
  DrawTextA(dc, caption.c_str(), -1, &measured,
            DT_CENTER | DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
  // DT_VCENTER works on single lines only: centred by hand.
  OffsetRect(&text, 0, ((text.bottom - text.top) - (measured.bottom - measured.top)) / 2);
  DrawTextA(dc, caption.c_str(), -1, &text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, oldFont);
}

}  // namespace

#define GDIPLUS_ENTRY(name) decltype(flat::name)* name = library.Get<decltype(flat::name)>(#name)

struct PictureRenderer::Api {
  SystemLibrary library{"gdiplus.dll"};
  decltype(gp::GdiplusStartup)* GdiplusStartup =
      library.Get<decltype(gp::GdiplusStartup)>("GdiplusStartup");
  decltype(gp::GdiplusShutdown)* GdiplusShutdown =
      library.Get<decltype(gp::GdiplusShutdown)>("GdiplusShutdown");
  GDIPLUS_ENTRY(GdipCreateBitmapFromStream);
  GDIPLUS_ENTRY(GdipDisposeImage);
  GDIPLUS_ENTRY(GdipGetImageWidth);
  GDIPLUS_ENTRY(GdipGetImageHeight);
  GDIPLUS_ENTRY(GdipImageRotateFlip);
  GDIPLUS_ENTRY(GdipCreateFromHDC);
  GDIPLUS_ENTRY(GdipDeleteGraphics);
  GDIPLUS_ENTRY(GdipSetInterpolationMode);
  GDIPLUS_ENTRY(GdipSetPixelOffsetMode);
  GDIPLUS_ENTRY(GdipDrawImageRectRectI);
  GDIPLUS_ENTRY(GdipCreateImageAttributes);
  GDIPLUS_ENTRY(GdipSetImageAttributesWrapMode);
  GDIPLUS_ENTRY(GdipDisposeImageAttributes);
  ULONG_PTR token = 0;
  bool started = false;

  bool Complete() const {
    return GdiplusStartup != nullptr && GdiplusShutdown != nullptr &&
           GdipCreateBitmapFromStream != nullptr && GdipDisposeImage != nullptr &&
           GdipGetImageWidth != nullptr && GdipGetImageHeight != nullptr &&
           GdipImageRotateFlip != nullptr && GdipCreateFromHDC != nullptr &&
           GdipDeleteGraphics != nullptr && GdipSetInterpolationMode != nullptr &&
           GdipSetPixelOffsetMode != nullptr && GdipDrawImageRectRectI != nullptr;
  }
};

#undef GDIPLUS_ENTRY

// The decoded image and the memory stream it was decoded from: GDI+ may read
// the stream again for as long as the image lives.
struct DecodedPicture::Image {
  gp::GpBitmap* bitmap = nullptr;
  IStream* stream = nullptr;
  decltype(flat::GdipDisposeImage)* dispose = nullptr;
  ~Image() {
    if (bitmap != nullptr) dispose(bitmap);
    if (stream != nullptr) stream->Release();
  }
};

DecodedPicture::DecodedPicture() = default;
DecodedPicture::~DecodedPicture() = default;
DecodedPicture::DecodedPicture(DecodedPicture&&) noexcept = default;
DecodedPicture& DecodedPicture::operator=(DecodedPicture&&) noexcept = default;

PictureRenderer::PictureRenderer() : api_(std::make_unique<Api>()) {
  if (!api_->Complete()) return;
  gp::GdiplusStartupInput input;
  api_->started = api_->GdiplusStartup(&api_->token, &input, nullptr) == gp::Ok;
}

PictureRenderer::~PictureRenderer() {
  if (api_->started) api_->GdiplusShutdown(api_->token);
}

bool PictureRenderer::Ready() const { return api_->started; }

DecodedPicture PictureRenderer::Decode(const std::string& path) const {
  DecodedPicture picture;
  std::string bytes;
  if (!Ready() || !ReadSmallFile(path, kMaxPictureBytes, bytes) || bytes.empty()) return picture;
  auto* createStream = Ole32Library().Get<decltype(CreateStreamOnHGlobal)>("CreateStreamOnHGlobal");
  if (createStream == nullptr) return picture;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (memory == nullptr) return picture;
  void* at = GlobalLock(memory);
  if (at == nullptr) {
    GlobalFree(memory);
    return picture;
  }
  std::memcpy(at, bytes.data(), bytes.size());
  GlobalUnlock(memory);
  auto image = std::make_unique<DecodedPicture::Image>();
  image->dispose = api_->GdipDisposeImage;
  // The stream frees the memory when it goes.
  if (FAILED(createStream(memory, TRUE, &image->stream)) || image->stream == nullptr) {
    GlobalFree(memory);
    return picture;
  }
  if (api_->GdipCreateBitmapFromStream(image->stream, &image->bitmap) != gp::Ok ||
      image->bitmap == nullptr) {
    image->bitmap = nullptr;
    return picture;
  }
  UINT width = 0, height = 0;
  if (api_->GdipGetImageWidth(image->bitmap, &width) != gp::Ok ||
      api_->GdipGetImageHeight(image->bitmap, &height) != gp::Ok || width == 0 || height == 0 ||
      static_cast<unsigned long long>(width) * height > kMaxPixels)
    return picture;
  // Not a JPEG, or no EXIF orientation: upright as stored.
  const format::Orientation orientation = format::JpegOrientation(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (orientation != format::Orientation::kUpright) {
    if (api_->GdipImageRotateFlip(image->bitmap, UprightTurn(orientation)) != gp::Ok)
      return picture;
    if (format::SwapsSides(orientation)) std::swap(width, height);
  }
  picture.image_ = std::move(image);
  picture.width_ = static_cast<int>(width);
  picture.height_ = static_cast<int>(height);
  return picture;
}

HBITMAP PictureRenderer::Render(const DecodedPicture& picture, int width, int height,
                                const RenderStyle& style, const std::string& caption) const {
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) {
    DeleteObject(bitmap);
    return nullptr;
  }
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  const RECT all{0, 0, width, height};
  HBRUSH background = CreateSolidBrush(style.background);
  FillRect(dc, &all, background);
  DeleteObject(background);

  bool drawn = false;
  gp::GpGraphics* graphics = nullptr;
  if (picture && api_->GdipCreateFromHDC(dc, &graphics) == gp::Ok) {
    // Bicubic resampling over whole pixels: smooth when a photo shrinks to
    // the screen, no half-pixel shift at the edges.
    api_->GdipSetInterpolationMode(graphics, gp::InterpolationModeHighQualityBicubic);
    api_->GdipSetPixelOffsetMode(graphics, gp::PixelOffsetModeHighQuality);
    // Mirrored edges keep the resampling from blending the picture's border
    // with nothing (a faint dark seam along the bars).
    gp::GpImageAttributes* attributes = nullptr;
    if (api_->GdipCreateImageAttributes != nullptr &&
        api_->GdipSetImageAttributesWrapMode != nullptr &&
        api_->GdipDisposeImageAttributes != nullptr &&
        api_->GdipCreateImageAttributes(&attributes) == gp::Ok)
      api_->GdipSetImageAttributesWrapMode(attributes, gp::WrapModeTileFlipXY, 0, FALSE);
    const PicturePlacement place =
        PlacePicture(picture.Width(), picture.Height(), width, height, style.scaling);
    drawn = api_->GdipDrawImageRectRectI(graphics, picture.image_->bitmap, place.target.x,
                                         place.target.y, place.target.width, place.target.height,
                                         place.source.x, place.source.y, place.source.width,
                                         place.source.height, gp::UnitPixel, attributes, nullptr,
                                         nullptr) == gp::Ok;
    if (attributes != nullptr) api_->GdipDisposeImageAttributes(attributes);
    api_->GdipDeleteGraphics(graphics);
  }
  if (!drawn) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, TextColourOn(style.background));
    WriteCaption(dc, all, caption);
  }
  GdiFlush();
  SelectObject(dc, oldBitmap);
  DeleteDC(dc);
  return bitmap;
}
