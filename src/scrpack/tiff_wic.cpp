// TIFF pictures in the Windows builds, read by the system's Windows Imaging
// Component (windowscodecs, through COM): mingw has no libtiff, and Windows
// reads TIFF itself since Vista (XP with its WIC update).
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <cstdio>
#include <vector>

#include "scrpack/errors.h"
#include "scrpack/tiff_reader.h"

namespace scrpack {

namespace {

// Releases a COM interface when it goes.
template <typename T>
class Held {
 public:
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (pointer_) pointer_->Release();
  }
  T** Out() { return &pointer_; }
  T* operator->() const { return pointer_; }
  T* Get() const { return pointer_; }

 private:
  T* pointer_ = nullptr;
};

// COM on this thread while a picture is read. A thread that has COM already
// (in another apartment) keeps it as it is.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

std::string Hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

}  // namespace

Picture DecodeTiff(std::span<const std::uint8_t> bytes, const std::string& name) {
  const std::string what = name + ": not a readable TIFF picture";
  const auto fail = [&](const char* step, HRESULT result) {
    return FileError(what + " (" + step + ": error " + Hex(result) + ")");
  };
  if (bytes.size() > 0xFFFFFFFFu) throw FileError(what + " (the file is too large)");
  ComScope com;
  Held<IWICImagingFactory> factory;
  HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(factory.Out()));
  if (FAILED(result))
    throw FileError(name + ": this system cannot read TIFF pictures (no Windows Imaging Component: error " +
                    Hex(result) + ")");
  Held<IWICStream> stream;
  if (FAILED(result = factory->CreateStream(stream.Out()))) throw fail("no stream", result);
  // WIC only reads the bytes; its interface takes them without const.
  if (FAILED(result = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()))))
    throw fail("no stream", result);
  Held<IWICBitmapDecoder> decoder;
  if (FAILED(result = factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                       decoder.Out())))
    throw fail("not a picture", result);
  GUID container{};
  if (FAILED(result = decoder->GetContainerFormat(&container))) throw fail("no format", result);
  if (!IsEqualGUID(container, GUID_ContainerFormatTiff)) throw FileError(what + " (another format)");
  Held<IWICBitmapFrameDecode> frame;
  if (FAILED(result = decoder->GetFrame(0, frame.Out()))) throw fail("no first frame", result);
  UINT width = 0, height = 0;
  if (FAILED(result = frame->GetSize(&width, &height))) throw fail("no size", result);
  CheckPixels(width, height, name, what);
  // Straight (not premultiplied) BGRA is the one format every WIC converts to.
  Held<IWICFormatConverter> converter;
  if (FAILED(result = factory->CreateFormatConverter(converter.Out()))) throw fail("no converter", result);
  if (FAILED(result = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                            nullptr, 0.0, WICBitmapPaletteTypeCustom)))
    throw fail("cannot convert its pixels", result);
  Picture picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  if (FAILED(result = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(picture.rgba.size()),
                                            picture.rgba.data())))
    throw fail("the pixels cannot be read", result);
  for (std::size_t i = 0; i < picture.rgba.size(); i += 4) std::swap(picture.rgba[i], picture.rgba[i + 2]);
  picture.alpha = HasTransparency(picture);
  return picture;
}

}  // namespace scrpack
