#include "preview/picture.h"

#include <ole2.h>
#include <olectl.h>

#include <cstring>

#include "system/file_utils.h"
#include "system/ole_automation.h"

namespace {

// Pictures larger than this are not previews; refusing them bounds the memory.
constexpr std::int64_t kMaxPictureBytes = 64 * 1024 * 1024;

// The decoder reads any format it knows whatever the name says; an image
// control does not, so the content must be what the extension promises.
bool ContentMatches(PictureFormat format, const std::string& bytes) {
  if (format == PictureFormat::kBitmap) return bytes.size() >= 2 && bytes.compare(0, 2, "BM") == 0;
  return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

bool ReadWhole(const std::string& path, std::string& bytes) {
  return ReadSmallFile(path, kMaxPictureBytes, bytes) && !bytes.empty();
}

// Draws the decoded picture into a new bitmap of the given size.
HBITMAP Render(IPicture& picture, int width, int height) {
  OLE_XSIZE_HIMETRIC pictureWidth = 0;
  OLE_YSIZE_HIMETRIC pictureHeight = 0;
  if (FAILED(picture.get_Width(&pictureWidth)) || FAILED(picture.get_Height(&pictureHeight)) ||
      pictureWidth <= 0 || pictureHeight <= 0)
    return nullptr;

  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  if (memory == nullptr || bitmap == nullptr) {
    if (memory != nullptr) DeleteDC(memory);
    if (bitmap != nullptr) DeleteObject(bitmap);
    return nullptr;
  }
  HGDIOBJ old = SelectObject(memory, bitmap);
  SetStretchBltMode(memory, COLORONCOLOR);
  // Source rectangle in HIMETRIC, bottom up as IPicture::Render wants it.
  const HRESULT drawn = picture.Render(memory, 0, 0, width, height, 0, pictureHeight, pictureWidth,
                                       -pictureHeight, nullptr);
  SelectObject(memory, old);
  DeleteDC(memory);
  if (FAILED(drawn)) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

}  // namespace

HBITMAP LoadStretchedPicture(const std::string& path, int width, int height) {
  const PictureFormat format = PictureFormatOf(path);
  std::string bytes;
  if (!IsPreviewFormat(format) || !ReadWhole(path, bytes) || !ContentMatches(format, bytes))
    return nullptr;

  auto* createStream = Ole32Library().Get<decltype(CreateStreamOnHGlobal)>("CreateStreamOnHGlobal");
  auto* loadPicture = OleAut32Library().Get<decltype(OleLoadPicture)>("OleLoadPicture");
  if (createStream == nullptr || loadPicture == nullptr) return nullptr;

  // The decoder may create COM objects (the JPEG codec).
  ComApartment apartment;
  HBITMAP result = nullptr;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  void* target = memory != nullptr ? GlobalLock(memory) : nullptr;
  if (target != nullptr) {
    std::memcpy(target, bytes.data(), bytes.size());
    GlobalUnlock(memory);
    ComPtr<IStream> stream;
    // The stream frees the memory when it goes.
    if (SUCCEEDED(createStream(memory, TRUE, stream.out()))) {
      memory = nullptr;
      ComPtr<IPicture> picture;
      if (SUCCEEDED(loadPicture(stream.get(), static_cast<LONG>(bytes.size()), FALSE, __uuidof(IPicture),
                                reinterpret_cast<void**>(picture.out()))) &&
          picture)
        result = Render(*picture.get(), width, height);
    }
  }
  if (memory != nullptr) GlobalFree(memory);
  return result;
}
