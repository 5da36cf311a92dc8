#include "app/message_box.h"

#include <algorithm>
#include <vector>

#include "common/texts.h"
#include "system/display_scale.h"

namespace {

struct AbortBox {
  BoxKind kind;
  const std::string* text;
};

constexpr int kIconControlId = 100;
// Design values in pixels at 96 DPI, scaled by the box's DPI.
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kMaxTextWidth = 420;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

// An in-memory dialog template: DLGTEMPLATE, then DLGITEMTEMPLATE records on
// DWORD boundaries. Texts are set in WM_INITDIALOG with the ANSI calls.
class DialogTemplate {
 public:
  DialogTemplate(DWORD style, WORD items) {
    Dword(style);
    Dword(0);  // extended style
    Word(items);
    Word(0), Word(0), Word(200), Word(80);  // x, y, cx, cy: laid out at run time
    Word(0);                                // no menu
    Word(0);                                // standard dialog class
    Word(0);                                // empty title
    Word(8);                                // font size (DS_SETFONT)
    for (const wchar_t* c = L"MS Shell Dlg"; *c; ++c) Word(static_cast<WORD>(*c));
    Word(0);
  }

  void Item(DWORD style, WORD id, WORD windowClass) {
    while (words_.size() % 2 != 0) Word(0);
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(0), Word(0), Word(10), Word(10);
    Word(id);
    Word(0xFFFF);  // predefined class by atom
    Word(windowClass);
    Word(0);  // empty text
    Word(0);  // no creation data
  }

  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Word(WORD w) { words_.push_back(w); }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  // WORD storage keeps the template WORD-aligned; DialogBoxIndirect needs DWORD
  // alignment of the start, which the allocator gives.
  std::vector<WORD> words_;
};

constexpr WORD kButtonClass = 0x0080;
constexpr WORD kStaticClass = 0x0082;

void LayOut(HWND dialog, const AbortBox& box) {
  HWND icon = GetDlgItem(dialog, kIconControlId);
  HWND text = GetDlgItem(dialog, kBoxTextControlId);
  HWND button = GetDlgItem(dialog, IDABORT);
  const int dpi = WindowDpi(dialog);
  const int margin = ScaleForDpi(kMargin, dpi);
  const int iconSize = ScaleForDpi(kIconSize, dpi);
  const int buttonWidth = ScaleForDpi(kButtonWidth, dpi);
  const int buttonHeight = ScaleForDpi(kButtonHeight, dpi);

  HDC dc = GetDC(text);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
  RECT measured{0, 0, ScaleForDpi(kMaxTextWidth, dpi), 0};
  DrawTextA(dc, box.text->c_str(), static_cast<int>(box.text->size()), &measured,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, old);
  ReleaseDC(text, dc);

  const int textX = margin + iconSize + margin;
  const int textWidth = measured.right - measured.left;
  const int bodyHeight = std::max<int>(measured.bottom - measured.top, iconSize);
  const int clientWidth = std::max(textX + textWidth + margin, buttonWidth + 2 * margin);
  const int buttonY = margin + bodyHeight + margin;
  const int clientHeight = buttonY + buttonHeight + margin;

  MoveWindow(icon, margin, margin, iconSize, iconSize, FALSE);
  MoveWindow(text, textX, margin, textWidth, bodyHeight, FALSE);
  MoveWindow(button, (clientWidth - buttonWidth) / 2, buttonY, buttonWidth, buttonHeight, FALSE);

  const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_EXSTYLE));
  RECT frame{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;

  // Centred over the owner, or over the screen before the window exists.
  RECT area;
  HWND owner = GetWindow(dialog, GW_OWNER);
  if (owner == nullptr || !IsWindowVisible(owner) || !GetWindowRect(owner, &area)) {
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  }
  SetWindowPos(dialog, nullptr, area.left + ((area.right - area.left) - width) / 2,
               area.top + ((area.bottom - area.top) - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK AbortBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto& box = *reinterpret_cast<const AbortBox*>(lParam);
      const bool error = box.kind == BoxKind::kError;
      SetWindowTextA(dialog, LoadText(error ? TextId::kErrorCaption : TextId::kInformationCaption).c_str());
      SetDlgItemTextA(dialog, kBoxTextControlId, box.text->c_str());
      SetDlgItemTextA(dialog, IDABORT, LoadText(TextId::kAbortButton).c_str());
      // The system's shared icon, which a DPI-aware program gets at its scale.
      SendDlgItemMessageA(dialog, kIconControlId, STM_SETICON,
                          reinterpret_cast<WPARAM>(LoadIconA(nullptr, error ? IDI_HAND : IDI_ASTERISK)), 0);
      LayOut(dialog, box);
      MessageBeep(error ? MB_ICONHAND : MB_ICONASTERISK);
      return TRUE;
    }
    case WM_COMMAND:
      // Abort, Escape and the close box all just dismiss the box.
      if (LOWORD(wParam) == IDABORT || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDABORT);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

void ShowAbortBox(HWND owner, BoxKind kind, const std::string& text) {
  DialogTemplate dialog(DS_MODALFRAME | DS_SETFONT | DS_SETFOREGROUND | WS_POPUP | WS_CAPTION |
                            WS_SYSMENU,
                        3);
  dialog.Item(SS_ICON, kIconControlId, kStaticClass);
  dialog.Item(SS_LEFT | SS_NOPREFIX, kBoxTextControlId, kStaticClass);
  dialog.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, IDABORT, kButtonClass);
  AbortBox box{kind, &text};
  DialogBoxIndirectParamA(GetModuleHandleA(nullptr), dialog.Get(), owner, AbortBoxProc,
                          reinterpret_cast<LPARAM>(&box));
}

bool ShowConfirmBox(HWND owner, const std::string& text) {
  return MessageBoxA(owner, text.c_str(), LoadText(TextId::kConfirmCaption).c_str(),
                     MB_OKCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND) == IDOK;
}

bool ShowQuestionBox(HWND owner, const std::string& text, const std::string& caption) {
  return MessageBoxA(owner, text.c_str(), caption.c_str(), MB_YESNO | MB_SETFOREGROUND) == IDYES;
}

void BoxUser::ProcessMessages() { ProcessPendingMessages(); }

void ProcessPendingMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Leave the quit request for the message loop that owns it.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    // Tab, Enter and Esc work in whichever of our windows is active.
    HWND active = GetActiveWindow();
    if (active != nullptr && IsDialogMessageA(active, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}
