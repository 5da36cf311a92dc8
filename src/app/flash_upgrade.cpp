/*
 * Decides whether the Flash control must be replaced and, while its old file is held by another
 * program, keeps a prompt up asking the user to close it, checking again after each Continue.
 * ThcrMessageBox builds its window from the kControls table at the monitor's scale. WindowProc
 * turns clicks, Enter, Esc and a frame close into Answer, and WaitForAnswer handles messages until
 * Answer changes. UpgradeFlashPlayer destroys the prompt before it runs the installer, then probes
 * the control. CheckFlashPlayer probes at once when no upgrade is needed.
 */
#include "app/flash_upgrade.h"

#include <memory>

#include "app/message_box.h"
#include "common/texts.h"
#include "system/display_scale.h"
#include "system/flash_check.h"

namespace {

constexpr char kPromptClass[] = "ThcrMessageBox";
constexpr int kPromptWidth = 425;
constexpr int kPromptHeight = 112;

// Design values of the prompt's controls (pixels at 96 DPI), in tab order.
struct ControlDesign {
  const char* windowClass;
  int id;
  int left, top, width, height;
  DWORD style;
  TextId text;
};
constexpr ControlDesign kControls[] = {
    {"STATIC", -1, 16, 15, 387, 13, SS_LEFT, TextId::kFlashUpgradePrompt},  // messageLabel
    {"BUTTON", ThcrMessageBox::kContinueId, 120, 53, 73, 22, BS_DEFPUSHBUTTON | WS_TABSTOP,
     TextId::kContinue},  // continueBtn
    {"BUTTON", ThcrMessageBox::kCancelId, 208, 53, 73, 22, BS_PUSHBUTTON | WS_TABSTOP,
     TextId::kCancel},  // cancelBtn
};

void RegisterPromptClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSA windowClass{};
  // A class already registered is left as it is, so creating a second prompt does not register it
  // again.
  if (GetClassInfoA(instance, kPromptClass, &windowClass)) return;
  windowClass.hInstance = instance;
  windowClass.lpfnWndProc = procedure;
  windowClass.lpszClassName = kPromptClass;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  RegisterClassA(&windowClass);
}

}  // namespace

ThcrMessageBox::ThcrMessageBox() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  RegisterPromptClass(instance, &WindowProc);
  // FormCreate: the caption, the label and the buttons from the text table.
  window_ = CreateWindowExA(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, kPromptClass,
                            LoadText(TextId::kPreparingInstallation).c_str(),
                            WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, kPromptWidth, kPromptHeight,
                            nullptr, nullptr, instance, this);
  // Without a window, Show does nothing and WaitForAnswer answers Cancel at once, so the upgrade
  // is declined instead of waiting.
  if (window_ == nullptr) return;
  // Sized and centred at the scale of the monitor it appeared on.
  const int dpi = WindowDpi(window_);
  const int width = ScaleForDpi(kPromptWidth, dpi);
  const int height = ScaleForDpi(kPromptHeight, dpi);
  // Centred by integer division: a 425-pixel-wide prompt on a 1920-pixel screen gets x = (1920 -
  // 425) / 2 = 747.
  SetWindowPos(window_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  font_ = CreateDesignFont(dpi);
  SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  for (const ControlDesign& design : kControls) {
    const RECT bounds = ScaleRectForDpi(design.left, design.top, design.width, design.height, dpi);
    HWND control = CreateWindowExA(
        0, design.windowClass, LoadText(design.text).c_str(), WS_CHILD | WS_VISIBLE | design.style,
        bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(design.id)), instance, nullptr);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  Answer = kNoAnswer;
}

ThcrMessageBox::~ThcrMessageBox() {
  if (window_ != nullptr) {
    // Clearing the user data first makes WindowProc see a null self during destruction, so no
    // message reaches the object being destroyed.
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (font_ != nullptr) DeleteObject(font_);
}

void ThcrMessageBox::Show() {
  if (window_ == nullptr) return;
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
  // As in the system's boxes: the keyboard starts on the first button.
  SetFocus(GetDlgItem(window_, kContinueId));
}

void ThcrMessageBox::WaitForAnswer() {
  MSG message;
  while (Answer == kNoAnswer) {
    // A prompt destroyed by other code counts as Cancel; otherwise GetMessageA would wait for an
    // answer that no button can give.
    if (window_ == nullptr || !IsWindow(window_)) {
      Answer = kCancelAnswer;
      break;
    }
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      // The application is ending: leave the request to its own loop.
      if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
      Answer = kCancelAnswer;
      break;
    }
    // IsDialogMessageA gives Tab between the buttons, Enter through DM_GETDEFID, and Esc as a
    // click with id IDCANCEL.
    if (!IsDialogMessageA(window_, &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

LRESULT CALLBACK ThcrMessageBox::WindowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  // WM_NCCREATE comes during CreateWindowExA and carries the this pointer passed there; messages
  // that arrive before it find no object and go to DefWindowProcA.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<ThcrMessageBox*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (self != nullptr) {
    // Enter presses the focused button, else Continue; Esc comes as IDCANCEL,
    // which is Cancel's id.
    if (message == DM_GETDEFID) {
      const int focused = GetDlgCtrlID(GetFocus());
      // Focus on the label or outside the prompt falls back to Continue.
      const bool onButton = GetParent(GetFocus()) == window && (focused == kContinueId || focused == kCancelId);
      return MAKELRESULT(onButton ? focused : kContinueId, DC_HASDEFID);
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
      if (LOWORD(wParam) == kContinueId) self->continueBtnClick();
      if (LOWORD(wParam) == kCancelId) self->cancelBtnClick();
      return 0;
    }
    // Closing the prompt by its frame is taken as Cancel: the upgrade must not
    // wait for a window that is gone.
    if (message == WM_CLOSE) {
      self->cancelBtnClick();
      return 0;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

StatusCode UpgradeFlashPlayer(const FlashFolders& folders, int probeAttempts) {
  if (!FlashUpgradeNeeded(folders.systemFolder)) return status::kOk;
  bool busy = FlashControlBusy(folders.systemFolder);
  bool cancelled = false;
  std::unique_ptr<ThcrMessageBox> prompt;
  HCURSOR savedCursor = nullptr;
  while (busy) {
    if (!prompt) {
      prompt = std::make_unique<ThcrMessageBox>();
      prompt->Show();
      savedCursor = SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    }
    // Reset every round, so the Continue that ended the previous wait does not end this one at
    // once.
    prompt->Answer = ThcrMessageBox::kNoAnswer;
    prompt->WaitForAnswer();
    if (prompt->Answer == ThcrMessageBox::kCancelAnswer) {
      cancelled = true;
      break;
    }
    // After Continue the file is checked again; while it is still held, the same prompt, which
    // Continue does not hide, is asked again.
    busy = FlashControlBusy(folders.systemFolder);
  }
  // savedCursor is set only when the prompt was created, so the cursor is restored only in that
  // case.
  if (prompt) SetCursor(savedCursor);
  if (cancelled) return status::kFlashUpgradeDeclined;

  ProcessPendingMessages();
  prompt.reset();
  // No window of ours is up yet to own the installer's start.
  RunFlashInstaller(folders.systemFolder, folders.windowsFolder, nullptr);
  return ProbeFlashControl(probeAttempts) ? status::kOk : status::kFlashNotAnswering;
}

StatusCode CheckFlashPlayer(const FlashFolders& folders, int probeAttempts) {
  if (FlashUpgradeNeeded(folders.systemFolder)) return UpgradeFlashPlayer(folders, probeAttempts);
  return ProbeFlashControl(probeAttempts) ? status::kOk : status::kFlashNotAnswering;
}
