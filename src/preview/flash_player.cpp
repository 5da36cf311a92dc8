#include "preview/flash_player.h"

#include <cstdio>

#include "system/flash_check.h"

namespace preview {

// The container: client site and in-place site in one object, with the
// in-place frame as a part of it that shares its reference count. It knows
// only the owner window and the control's bounds, so a control that keeps a
// reference past the player's end finds nothing that is gone.
class PlayerSite final : public IOleClientSite, public IOleInPlaceSite {
 public:
  PlayerSite(HWND owner, const RECT& bounds) : owner_(owner), bounds_(bounds), frame_(*this) {}
  void SetBounds(const RECT& bounds) { bounds_ = bounds; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite)) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceSite)) {
      *out = static_cast<IOleInPlaceSite*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IOleClientSite
  HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    if (moniker != nullptr) *moniker = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override {
    if (container != nullptr) *container = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow, IOleInPlaceSite: the control's window lives in the owner.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = owner_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame,
                                             IOleInPlaceUIWindow** document, LPRECT position,
                                             LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    if (frame == nullptr || document == nullptr || position == nullptr || clip == nullptr ||
        info == nullptr) {
      return E_POINTER;
    }
    *frame = &frame_;
    frame_.AddRef();
    *document = nullptr;  // the frame is the only user-interface window
    *position = bounds_;
    *clip = bounds_;
    info->fMDIApp = FALSE;
    info->hwndFrame = frame_.Window();
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override {
    // The player keeps the size it was given.
    return S_OK;
  }

 private:
  // The top-level window that holds the owner; it has no menus or tool
  // space to share.
  class Frame final : public IOleInPlaceFrame {
   public:
    explicit Frame(PlayerSite& site) : site_(site) {}
    HWND Window() const { return GetAncestor(site_.owner_, GA_ROOT); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
      if (out == nullptr) return E_POINTER;
      if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceUIWindow) ||
          IsEqualIID(iid, IID_IOleInPlaceFrame)) {
        *out = static_cast<IOleInPlaceFrame*>(this);
        AddRef();
        return S_OK;
      }
      // IUnknown and everything else is the site's: one identity.
      return site_.QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return site_.AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return site_.Release(); }

    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
      if (window == nullptr) return E_POINTER;
      *window = Window();
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override {
      return INPLACE_E_NOTOOLSPACE;
    }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override {
      return INPLACE_E_NOTOOLSPACE;
    }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override {
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override {
      return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

   private:
    PlayerSite& site_;
  };

  ~PlayerSite() = default;

  ULONG references_ = 1;  // the player's
  HWND owner_;
  RECT bounds_;
  Frame frame_;
};

FlashPlayer::FlashPlayer(HWND owner) : owner_(owner) {
  EnsureOleOnThread();
  auto* create = Ole32Library().Get<decltype(CoCreateInstance)>("CoCreateInstance");
  if (create == nullptr) throw FlashPlayerError("ole32.dll cannot be used");
  Check(create(kFlashControlClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
               reinterpret_cast<void**>(object_.out())),
        "creating the Flash player control");
  if (!dispatch_.QueryFrom(object_.get(), IID_IDispatch)) {
    object_.reset();
    throw FlashPlayerError("the Flash player control has no IDispatch");
  }
  site_ = new PlayerSite(owner_, bounds_);
  const HRESULT result = object_->SetClientSite(site_);
  if (FAILED(result)) {
    dispatch_.reset();
    object_.reset();
    site_->Release();
    site_ = nullptr;
    Check(result, "SetClientSite");
  }
}

FlashPlayer::~FlashPlayer() {
  // Close deactivates the control and destroys its window; without a site
  // it holds no reference to us any more.
  object_->Close(OLECLOSE_NOSAVE);
  object_->SetClientSite(nullptr);
  dispatch_.reset();
  object_.reset();
  site_->Release();
}

void FlashPlayer::Check(HRESULT result, const char* call) const {
  if (SUCCEEDED(result)) return;
  char text[160];
  std::snprintf(text, sizeof text, "%s failed: 0x%08lX", call, static_cast<unsigned long>(result));
  throw FlashPlayerError(text);
}

void FlashPlayer::Place(int width, int height) {
  bounds_ = RECT{0, 0, width, height};
  site_->SetBounds(bounds_);
  Check(object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, owner_, &bounds_),
        "placing the Flash player control");
}

void FlashPlayer::SetScaleMode(LONG mode) {
  Check(PutProperty(dispatch_.get(), kScaleModeId, IntegerVariant(mode)), "ScaleMode");
}

void FlashPlayer::SetVariable(const std::string& name, const std::string& value) {
  const Bstr nameText(name);
  const Bstr valueText(value);
  Check(CallMethod(dispatch_.get(), L"SetVariable", {nameText.AsVariant(), valueText.AsVariant()}),
        "SetVariable");
}

void FlashPlayer::SetWMode(const std::string& mode) {
  const Bstr text(mode);
  Check(PutProperty(dispatch_.get(), kWModeId, text.AsVariant()), "WMode");
}

void FlashPlayer::SetMenu(bool on) {
  Check(PutProperty(dispatch_.get(), kMenuId, BooleanVariant(on)), "Menu");
}

void FlashPlayer::SetMovie(const std::string& path) {
  const Bstr text(path);
  Check(PutProperty(dispatch_.get(), kMovieId, text.AsVariant()), "Movie");
}

void FlashPlayer::Play() { Check(CallMethod(dispatch_.get(), L"Play", {}), "Play"); }

void FlashPlayer::StopPlay() { Check(CallMethod(dispatch_.get(), L"StopPlay", {}), "StopPlay"); }

void FlashPlayer::DoVerb(LONG verb) {
  Check(object_->DoVerb(verb, nullptr, site_, 0, owner_, &bounds_), "DoVerb");
}

void FlashPlayer::Focus() {
  ComPtr<IOleInPlaceObject> inPlace;
  HWND window = nullptr;
  if (!inPlace.QueryFrom(object_.get(), IID_IOleInPlaceObject) ||
      FAILED(inPlace->GetWindow(&window)) || window == nullptr) {
    throw FlashPlayerError("the Flash player control has no window to focus");
  }
  SetFocus(window);
}

}  // namespace preview
