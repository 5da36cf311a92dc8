#include "app/installer_form.h"

#include <commctrl.h>

#include <algorithm>

#include "common/texts.h"
#include "format/package.h"
#include "preview/picture.h"
#include "system/display_scale.h"
#include "system/file_utils.h"
#include "system/system_library.h"

namespace {

constexpr UINT_PTR kPauseTimerId = 1;
constexpr const char* kPanelClass = "TPanel";
constexpr const char* kImageClass = "TImage";

// Panel looks, kept in the panel's user data.
constexpr LONG_PTR kLoweredBevel = 1;

// The design values of every control, in creation order, which is the tab order.
enum class Parent { kForm, kContent, kButtons };
struct ControlDesign {
  HWND TInstallerForm::*handle;
  Parent parent;
  const char* windowClass;
  int id;
  int x, y, width, height;
  DWORD style;
  DWORD exStyle;
  const char* text;
  LONG_PTR look;
};

// The visible bevel of a lowered panel is one pixel inside its bounds.
void PaintPanel(HWND panel) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(panel, &paint);
  if (GetWindowLongPtrA(panel, GWLP_USERDATA) & kLoweredBevel) {
    RECT bounds;
    GetClientRect(panel, &bounds);
    DrawEdge(dc, &bounds, BDR_SUNKENOUTER, BF_RECT);
  }
  EndPaint(panel, &paint);
}

LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: {
      RECT bounds;
      GetClientRect(panel, &bounds);
      FillRect(reinterpret_cast<HDC>(wParam), &bounds, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_PAINT:
      PaintPanel(panel);
      return 0;
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
      // The buttons' clicks and the status line's colours are the form's business.
      return SendMessageA(GetParent(panel), message, wParam, lParam);
    default:
      return DefWindowProcA(panel, message, wParam, lParam);
  }
}

// The picture, already stretched to the image's size, is in its user data.
LRESULT CALLBACK ImageProc(HWND image, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(image, &paint);
    RECT bounds;
    GetClientRect(image, &bounds);
    auto picture = reinterpret_cast<HBITMAP>(GetWindowLongPtrA(image, GWLP_USERDATA));
    HDC memory = picture != nullptr ? CreateCompatibleDC(dc) : nullptr;
    if (memory != nullptr) {
      BITMAP size{};
      GetObjectA(picture, sizeof size, &size);
      HGDIOBJ old = SelectObject(memory, picture);
      SetStretchBltMode(dc, COLORONCOLOR);
      StretchBlt(dc, 0, 0, bounds.right, bounds.bottom, memory, 0, 0, size.bmWidth, size.bmHeight,
                 SRCCOPY);
      SelectObject(memory, old);
      DeleteDC(memory);
    } else {
      FillRect(dc, &bounds, GetSysColorBrush(COLOR_BTNFACE));
    }
    EndPaint(image, &paint);
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;
  return DefWindowProcA(image, message, wParam, lParam);
}

// A read-only text: Tab, Enter and Esc belong to the window, as in a dialog,
// and not to the multi-line edit that would keep them; tabbing in keeps the
// place in the text instead of selecting all of it (and jumping to its end).
WNDPROC editProc = nullptr;
LRESULT CALLBACK LicenseBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = CallWindowProcA(editProc, box, message, wParam, lParam);
  if (message == WM_GETDLGCODE) result &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_HASSETSEL);
  return result;
}

// The progress bar's class. Common controls stay loaded for the process.
void LoadCommonControls() {
  static SystemLibrary commonControls("comctl32.dll");
  static bool done = false;
  if (done) return;
  done = true;
  if (auto* init = commonControls.Get<decltype(InitCommonControlsEx)>("InitCommonControlsEx")) {
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    init(&classes);
  }
}

void RegisterClasses(HINSTANCE instance, WNDPROC formProc) {
  LoadCommonControls();
  WNDCLASSA windowClass{};
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);

  windowClass.lpfnWndProc = formProc;
  windowClass.lpszClassName = kInstallerFormClass;
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
  windowClass.cbWndExtra = sizeof(void*);
  RegisterClassA(&windowClass);

  windowClass.hIcon = nullptr;
  windowClass.cbWndExtra = 0;
  windowClass.hbrBackground = nullptr;
  windowClass.lpfnWndProc = &PanelProc;
  windowClass.lpszClassName = kPanelClass;
  RegisterClassA(&windowClass);

  windowClass.lpfnWndProc = &ImageProc;
  windowClass.lpszClassName = kImageClass;
  RegisterClassA(&windowClass);
}

int Width(HWND window) {
  RECT bounds;
  GetWindowRect(window, &bounds);
  return bounds.right - bounds.left;
}

// The control's bounds relative to its parent's client area.
RECT BoundsInParent(HWND control) {
  RECT bounds;
  GetWindowRect(control, &bounds);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

void SetBounds(HWND control, int x, int y, int width, int height) {
  SetWindowPos(control, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetBounds(HWND control, const RECT& bounds) {
  SetBounds(control, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
}

// WM_DPICHANGED and DM_GETDEFID; the XP headers lack the first.
constexpr UINT kDpiChanged = 0x02E0;

void SetStyle(HWND window, DWORD add, DWORD remove) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
  SetWindowLongPtrA(window, GWL_STYLE, static_cast<LONG_PTR>((style & ~remove) | add));
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Right-anchored controls of the button strip keep their distance to its right
// edge: at design the strip is 350 wide, Cancel and Close end 2 pixels from it.
constexpr int kDesignStripWidth = 350;
constexpr int kCancelRightGap = kDesignStripWidth - 348;
constexpr int kProgressRightGap = kDesignStripWidth - 348;
constexpr int kDesignFormWidth = 352;
constexpr int kDesignFormHeight = 370;
constexpr int kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

}  // namespace

TInstallerForm::TInstallerForm() = default;

TInstallerForm::~TInstallerForm() {
  if (Exists()) DestroyWindow(form_);
  if (font_ != nullptr) DeleteObject(font_);
  if (picture_ != nullptr) DeleteObject(picture_);
}

void TInstallerForm::CreateWindowOnly() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  RegisterClasses(instance, &TInstallerForm::FormProc);
  // Single fixed frame, system menu only, always on top; centred when shown.
  form_ = CreateWindowExA(WS_EX_TOPMOST | WS_EX_CONTROLPARENT, kInstallerFormClass, "", kFormStyle,
                          CW_USEDEFAULT, CW_USEDEFAULT, kDesignFormWidth, kDesignFormHeight, nullptr,
                          nullptr, instance, this);
  // The scale is known only once the window exists, on its monitor.
  dpi_ = WindowDpi(form_);
  SetWindowPos(form_, nullptr, 0, 0, Scaled(kDesignFormWidth), Scaled(kDesignFormHeight),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  font_ = CreateDesignFont(dpi_);
  LayOutControls(true);
  editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      licenseScrollBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LicenseBoxProc)));
  SetOwner(form_);
}

StatusCode TInstallerForm::Create(const std::string& exePath) {
  CreateWindowOnly();
  return InitializeInstaller(context_, *this, exePath);
}

// Creates the controls from their design values, or (create false) puts the
// existing ones back to them at the window's current scale.
void TInstallerForm::LayOutControls(bool create) {
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  static const ControlDesign kDesign[] = {
      {&TInstallerForm::contentPanel, Parent::kForm, kPanelClass, control_id::kContentPanel, 0, -1,
       352, 152, kChild | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, "", kLoweredBevel},
      {&TInstallerForm::bmpPanel, Parent::kContent, kImageClass, control_id::kBmpPanel, 1, 1,
       layout::kPreviewWidth, layout::kPreviewHeight, kChild, 0, "", 0},
      {&TInstallerForm::buttonPanel, Parent::kForm, kPanelClass, control_id::kButtonPanel, -8, 279,
       350, layout::kButtonStripHeight, kChild | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, "", 0},
      {&TInstallerForm::labCopying, Parent::kButtons, "STATIC", control_id::kLabCopying, 1, 3, 419,
       13, (kChild & ~WS_VISIBLE) | SS_LEFT | SS_NOPREFIX, 0, "", 0},
      {&TInstallerForm::progressBar, Parent::kButtons, PROGRESS_CLASSA, control_id::kProgressBar, 1,
       20, 347, 11, kChild, 0, "", 0},
      {&TInstallerForm::installBtn, Parent::kButtons, "BUTTON", control_id::kInstallBtn, 182, 36,
       80, 25, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, "&Install", 0},
      {&TInstallerForm::doneBtn, Parent::kButtons, "BUTTON", control_id::kDoneBtn, 268, 36, 80, 25,
       (kChild & ~WS_VISIBLE) | WS_TABSTOP | BS_PUSHBUTTON, 0, "Close", 0},
      {&TInstallerForm::cancelBtn, Parent::kButtons, "BUTTON", control_id::kCancelBtn, 268, 36, 80,
       25, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, "Cancel", 0},
      {&TInstallerForm::licenseScrollBox, Parent::kForm, "EDIT", control_id::kLicenseScrollBox, -8,
       150, 350, 105,
       kChild | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
       WS_EX_CLIENTEDGE, "", 0},
  };
  HINSTANCE instance = GetModuleHandleA(nullptr);
  for (const ControlDesign& design : kDesign) {
    const RECT bounds = ScaleRectForDpi(design.x, design.y, design.width, design.height, dpi_);
    if (!create) {
      SetBounds(this->*design.handle, bounds);
      SendMessageA(this->*design.handle, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
      continue;
    }
    HWND parent = design.parent == Parent::kForm      ? form_
                  : design.parent == Parent::kContent ? contentPanel
                                                      : buttonPanel;
    HWND control = CreateWindowExA(design.exStyle, design.windowClass, design.text, design.style,
                                   bounds.left, bounds.top, bounds.right - bounds.left,
                                   bounds.bottom - bounds.top, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(design.id)), instance,
                                   nullptr);
    if (design.look != 0) SetWindowLongPtrA(control, GWLP_USERDATA, design.look);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    this->*design.handle = control;
  }
  if (!create) return;
  MakeMoviePanel();
  SendMessageA(progressBar, PBM_SETRANGE32, 0, 100);
  SendMessageA(progressBar, PBM_SETSTEP, 1, 0);
  // A licence of hundreds of kilobytes shows whole.
  SendMessageA(licenseScrollBox, EM_SETLIMITTEXT, 0, 0);
}

void TInstallerForm::MakeMoviePanel() {
  movie_.reset();
  movie_ = std::make_unique<preview::TFlashPanel>(contentPanel);
  moviePanel1 = movie_->Handle();
  SetWindowLongPtrA(moviePanel1, GWLP_ID, control_id::kMoviePanel);
  // Inside the content panel's bevel, as the picture.
  const RECT picture = BoundsInParent(bmpPanel);
  SetBounds(moviePanel1, picture.left, picture.top, picture.right - picture.left,
            picture.bottom - picture.top);
}

LRESULT CALLBACK TInstallerForm::FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TInstallerForm*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(form));
    form->form_ = window;
  }
  auto* form = reinterpret_cast<TInstallerForm*>(GetWindowLongPtrA(window, 0));
  if (form == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  return form->OnMessage(message, wParam, lParam);
}

LRESULT TInstallerForm::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (contentPanel != nullptr) FormResize();
      return 0;
    case WM_GETMINMAXINFO:
      if (licenseMode_) {
        auto& limits = *reinterpret_cast<MINMAXINFO*>(lParam);
        limits.ptMinTrackSize = {Scaled(layout::kMinLicenseWidth), Scaled(layout::kMinLicenseHeight)};
      }
      return 0;
    case kDpiChanged:
      FormDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case DM_GETDEFID: {
      // As in a dialog: Enter presses the button that has the focus, else
      // Install. Not during a run: a second Enter meant for Install must not
      // cancel the run it started (Esc does that).
      if (context_.installBusy) return 0;
      HWND focus = GetFocus();
      HWND button = focus != nullptr && GetParent(focus) == buttonPanel && focus != progressBar &&
                            focus != labCopying
                        ? focus
                        : installBtn;
      if (!IsWindowVisible(button) || !IsWindowEnabled(button)) return 0;
      return MAKELRESULT(GetDlgCtrlID(button), DC_HASDEFID);
    }
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
          case IDCANCEL:  // Esc, by the button's own path
            if (IsWindowVisible(cancelBtn) && IsWindowEnabled(cancelBtn)) cancelBtnClick();
            else if (IsWindowVisible(doneBtn)) doneBtnClick();
            return 0;
          case control_id::kInstallBtn: installBtnClick(); return 0;
          case control_id::kCancelBtn: cancelBtnClick(); return 0;
          case control_id::kDoneBtn: doneBtnClick(); return 0;
          default: break;
        }
      }
      return 0;
    case WM_TIMER:
      if (wParam == kPauseTimerId) pauseTimerTimer();
      return 0;
    case WM_CLOSE:
      if (FormCloseQuery()) {
        FormClose();
        DestroyWindow(form_);
      }
      return 0;
    case WM_DESTROY:
      // The panel goes with the window, while its player's window still exists.
      movie_.reset();
      moviePanel1 = nullptr;
      KillTimer(form_, kPauseTimerId);
      // A wait in progress must not outlive its window.
      pauseTimerEnabled_ = false;
      PostQuitMessage(exitCode_);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrA(form_, 0, 0);
      form_ = nullptr;
      return 0;
    default:
      return DefWindowProcA(form_, message, wParam, lParam);
  }
}

void TInstallerForm::FormResize() {
  RECT client;
  GetClientRect(form_, &client);
  const int width = client.right;
  const int height = client.bottom;
  const RECT content = BoundsInParent(contentPanel);
  const int contentHeight = content.bottom - content.top;
  SetBounds(contentPanel, content.left, content.top, width, contentHeight);
  // The movie panel fills the content panel inside its one-pixel bevel.
  const int bevel = Scaled(1);
  SetBounds(moviePanel1, bevel, bevel, std::max(0, width - 2 * bevel),
            std::max(0, contentHeight - 2 * bevel));

  const int stripHeight = Scaled(layout::kButtonStripHeight);
  const int stripTop = height - stripHeight;
  SetBounds(buttonPanel, 0, stripTop, width, stripHeight);
  const RECT progress = BoundsInParent(progressBar);
  SetBounds(progressBar, progress.left, progress.top,
            std::max(0, width - Scaled(kProgressRightGap) - static_cast<int>(progress.left)),
            progress.bottom - progress.top);
  const int cancelLeft = width - Scaled(kCancelRightGap) - Width(cancelBtn);
  for (HWND button : {cancelBtn, doneBtn}) {
    const RECT bounds = BoundsInParent(button);
    SetBounds(button, cancelLeft, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
  }
  const RECT install = BoundsInParent(installBtn);
  SetBounds(installBtn, cancelLeft - Scaled(layout::kButtonGap) - Width(installBtn), install.top,
            install.right - install.left, install.bottom - install.top);

  const int contentBottom = content.top + contentHeight;
  const int licenseHeight = std::max(Scaled(layout::kLicenseBoxHeight),
                                     stripTop - contentBottom - Scaled(layout::kGapAboveLicense) -
                                         Scaled(layout::kGapBelowLicense));
  SetBounds(licenseScrollBox, 0, contentBottom + Scaled(layout::kGapAboveLicense), width, licenseHeight);
}

void TInstallerForm::FitWindowSize() {
  RECT bounds;
  GetWindowRect(form_, &bounds);
  SetWindowPos(form_, nullptr, 0, 0, Scaled(layout::kWindowWidth), bounds.bottom - bounds.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  FitWindowHeight();
}

void TInstallerForm::FitWindowHeight() {
  RECT bounds;
  RECT client;
  GetWindowRect(form_, &bounds);
  GetClientRect(form_, &client);
  const int frame = (bounds.bottom - bounds.top) - client.bottom;
  const RECT content = BoundsInParent(contentPanel);
  int height = static_cast<int>(content.bottom);  // the panel's top plus its height
  // The licence box counts with its layout height: a resize made while the
  // window had its design height may have stretched it already.
  // Scaled as one sum: each part rounded on its own would add up to more.
  const int below = (licenseMode_ ? layout::kLicenseBoxHeight + layout::kGapBelowLicense : 0) +
                    layout::kButtonStripHeight;
  SetWindowPos(form_, nullptr, 0, 0, bounds.right - bounds.left, frame + height + Scaled(below),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Moved to a monitor of another scale: every design value again at the new
// one, in the rectangle the system suggests (where the window keeps its place
// under the mouse and its size in design values).
void TInstallerForm::FormDpiChanged(int dpi, const RECT& suggested) {
  if (dpi <= 0 || dpi == dpi_) return;
  dpi_ = dpi;
  HFONT old = font_;
  font_ = CreateDesignFont(dpi_);
  LayOutControls(false);
  DeleteObject(old);
  SetBounds(installBtn, ScaledInstallBounds());
  if (!picturePath_.empty()) ShowPicture(picturePath_);
  SetWindowPos(form_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  FormResize();
  InvalidateRect(form_, nullptr, TRUE);
}

// Install's bounds at the window's scale: its width by the layout, left of
// Cancel by the button gap.
RECT TInstallerForm::ScaledInstallBounds() const {
  const RECT install = BoundsInParent(installBtn);
  const RECT cancel = BoundsInParent(cancelBtn);
  const int width = Scaled(licenseMode_ ? layout::kInstallWidthLicense : layout::kInstallWidthPlain);
  const int left = cancel.left - Scaled(layout::kButtonGap) - width;
  return {left, install.top, left + width, install.bottom};
}

void TInstallerForm::ShowCentred() {
  RECT bounds;
  GetWindowRect(form_, &bounds);
  const int width = bounds.right - bounds.left;
  const int height = bounds.bottom - bounds.top;
  SetWindowPos(form_, HWND_TOPMOST, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE);
  ShowWindow(form_, SW_SHOWNORMAL);
  UpdateWindow(form_);
  // The keyboard starts where the mouse would, on Install; a movie preview
  // takes it instead, as the startup asked while the window was still hidden.
  if (IsWindowVisible(installBtn) && IsWindowEnabled(installBtn)) SetFocus(installBtn);
  if (focusMovieWhenShown_) {
    focusMovieWhenShown_ = false;
    FocusMovieIfActive(context_, *this);
  }
}

void TInstallerForm::ShowStatus(const std::string& text) {
  if (context_.installerType == format::installer_type::kSilent) return;
  ShowWindow(labCopying, SW_SHOWNA);
  SetWindowTextA(labCopying, text.c_str());
  // Painted now: the caller goes on working without handling messages.
  UpdateWindow(labCopying);
}

void TInstallerForm::StepProgress() {
  if (context_.installerType == format::installer_type::kSilent) return;
  SendMessageA(progressBar, PBM_STEPIT, 0, 0);
  PauseOneTick();
}

void TInstallerForm::PauseOneTick() {
  // One timer for every wait: a wait inside a running one does not restart it,
  // and every wait ends at its first tick.
  if (!pauseTimerEnabled_) {
    if (SetTimer(form_, kPauseTimerId, layout::kPauseInterval, nullptr) == 0) return;
    pauseTimerEnabled_ = true;
  }
  while (pauseTimerEnabled_) {
    MSG message;
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got <= 0) {
      // The end of the application belongs to the main loop.
      if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (!IsDialogMessageA(form_, &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

void TInstallerForm::pauseTimerTimer() {
  KillTimer(form_, kPauseTimerId);
  pauseTimerEnabled_ = false;
}

void TInstallerForm::BeginWaitCursor() { savedCursor_ = SetCursor(LoadCursorA(nullptr, IDC_WAIT)); }

void TInstallerForm::EndWaitCursor() { SetCursor(savedCursor_); }

void TInstallerForm::SetCaption(const std::string& caption) {
  // The window is the application's button on the taskbar: its caption is
  // the application's title too.
  SetWindowTextA(form_, caption.c_str());
}

void TInstallerForm::SetLicenseLayout(bool on, const std::string& text) {
  licenseMode_ = on;
  if (on) {
    SetWindowTextA(licenseScrollBox, text.c_str());
    ShowWindow(licenseScrollBox, SW_SHOWNA);
    SetStyle(form_, WS_THICKFRAME, 0);
    const RECT license = BoundsInParent(licenseScrollBox);
    SetBounds(licenseScrollBox, license.left, license.top, license.right - license.left,
              Scaled(layout::kLicenseBoxHeight));
    SetWindowTextA(installBtn, LoadText(TextId::kAcceptAndInstall).c_str());
    ShowWindow(cancelBtn, SW_SHOWNA);
  } else {
    SetWindowTextA(installBtn, LoadText(TextId::kInstallButton).c_str());
    ShowWindow(licenseScrollBox, SW_HIDE);
    SetStyle(form_, 0, WS_THICKFRAME);
  }
  SetBounds(installBtn, ScaledInstallBounds());
  SetWindowTextA(cancelBtn, LoadText(TextId::kCancel).c_str());
  SetWindowTextA(doneBtn, LoadText(TextId::kClose).c_str());
}

bool TInstallerForm::ShowPicture(const std::string& path) {
  ShowWindow(moviePanel1, SW_HIDE);
  if (picture_ != nullptr) DeleteObject(picture_);
  // Decoded at the image's own size, so that it is drawn pixel for pixel.
  picturePath_ = path;
  RECT area;
  GetClientRect(bmpPanel, &area);
  picture_ = LoadStretchedPicture(path, area.right, area.bottom);
  SetWindowLongPtrA(bmpPanel, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(picture_));
  ShowWindow(bmpPanel, SW_SHOWNA);
  SetWindowPos(bmpPanel, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  InvalidateRect(bmpPanel, nullptr, TRUE);
  return picture_ != nullptr;
}

void TInstallerForm::ShowEmptyPreview() {
  ShowWindow(bmpPanel, SW_HIDE);
  ShowWindow(moviePanel1, SW_SHOWNA);
}

void TInstallerForm::LoadMovie(const std::string& path) {
  ShowEmptyPreview();
  try {
    // Its status code never changes the startup.
    movie_->LoadMovie(path);
  } catch (...) {
    // A movie that cannot be read, inflated or started is treated like one
    // the panel refused: no message, an empty panel. A fresh panel replaces
    // this one, whose destruction removes its folder and closes its player.
    MakeMoviePanel();
    ShowEmptyPreview();
  }
}

bool TInstallerForm::IsActiveApplication() {
  HWND foreground = GetForegroundWindow();
  DWORD process = 0;
  if (foreground != nullptr) GetWindowThreadProcessId(foreground, &process);
  return process == GetCurrentProcessId();
}

void TInstallerForm::FocusMovie() {
  if (movie_ != nullptr) movie_->FocusMovie();
}

void TInstallerForm::FocusMovieWhenShown() { focusMovieWhenShown_ = true; }

void TInstallerForm::FinishLayout(int progressMaximum) {
  SendMessageA(progressBar, PBM_SETRANGE32, 0, progressMaximum);
  if (IsIconic(form_) || IsZoomed(form_)) ShowWindow(form_, SW_RESTORE);
  FitWindowSize();
}

StatusCode TInstallerForm::RunSilentInstall() { return ::RunSilentInstall(context_, *this); }

void TInstallerForm::ShowRunButtons() {
  ShowWindow(cancelBtn, SW_SHOWNA);
  // A disabled button loses the keyboard, and Esc must still reach Cancel.
  if (GetFocus() == installBtn) SetFocus(cancelBtn);
  EnableWindow(installBtn, FALSE);
}

void TInstallerForm::SetProgressFull(bool full) {
  const LRESULT maximum = SendMessageA(progressBar, PBM_GETRANGE, FALSE, 0);
  SendMessageA(progressBar, PBM_SETPOS, full ? static_cast<WPARAM>(maximum) : 0, 0);
}

void TInstallerForm::ShowDoneButton() {
  ShowWindow(doneBtn, SW_SHOWNA);
  SetFocus(doneBtn);
  ShowWindow(installBtn, SW_HIDE);
  ShowWindow(cancelBtn, SW_HIDE);
}

void TInstallerForm::BringToFront() { SetForegroundWindow(form_); }

void TInstallerForm::Minimize() { ShowWindow(form_, SW_MINIMIZE); }

void TInstallerForm::Close(StatusCode code) {
  exitCode_ = code;
  if (Exists()) SendMessageA(form_, WM_CLOSE, 0, 0);
  PostQuitMessage(exitCode_);
}

void TInstallerForm::installBtnClick() {
  if (InstallButtonClicked(context_, *this)) Close(status::kOk);
}

void TInstallerForm::cancelBtnClick() {
  if (context_.installBusy) {
    context_.abortRequested = true;
    ShowStatus(LoadText(TextId::kInstallationAborted));
    SendMessageA(progressBar, PBM_SETPOS, 0, 0);
    ProcessMessages();
    PauseOneTick();
    PauseOneTick();
    return;
  }
  Close(status::kOk);
}

void TInstallerForm::doneBtnClick() { SendMessageA(form_, WM_CLOSE, 0, 0); }

bool TInstallerForm::FormCloseQuery() const { return !context_.installBusy; }

void TInstallerForm::FormClose() {
  if (context_.installerType != format::installer_type::kSilent && movie_ != nullptr)
    movie_->StopMovie();
  // Only a work folder that this startup made is removed; workFolder is set
  // only then.
  if (!context_.workFolder.empty()) DeleteFolderTree(context_.workFolder);
}
