#include "support/box_watcher.h"

namespace {
constexpr int kTextControl = 0xFFFF;  // the text control of message boxes
constexpr int kAttempts = 500;        // 10 s in steps of 20 ms

bool HasButton(HWND box, int id) { return GetDlgItem(box, id) != nullptr; }
}  // namespace

BoxWatcher::BoxWatcher(std::string caption, int button)
    : caption_(std::move(caption)), button_(button) {
  thread_ = CreateThread(nullptr, 0, &BoxWatcher::Run, this, 0, nullptr);
}

BoxWatcher::~BoxWatcher() { Seen(); }

const SeenBox& BoxWatcher::Seen() {
  if (thread_ != nullptr) {
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  return seen_;
}

DWORD WINAPI BoxWatcher::Run(LPVOID self) {
  auto& watcher = *static_cast<BoxWatcher*>(self);
  HWND box = nullptr;
  for (int attempt = 0; attempt < kAttempts && box == nullptr; ++attempt) {
    box = FindWindowA("#32770", watcher.caption_.c_str());
    // Wait until the box is fully up, text included.
    if (box != nullptr && (!IsWindowVisible(box) || GetDlgItem(box, kTextControl) == nullptr))
      box = nullptr;
    if (box == nullptr) Sleep(20);
  }
  if (box == nullptr) return 0;

  SeenBox& seen = watcher.seen_;
  seen.found = true;
  char text[2048] = {};
  GetDlgItemTextA(box, kTextControl, text, sizeof text);
  seen.text = text;
  seen.ok = HasButton(box, IDOK);
  seen.cancel = HasButton(box, IDCANCEL);
  seen.abort = HasButton(box, IDABORT);
  seen.retry = HasButton(box, IDRETRY);
  seen.ignore = HasButton(box, IDIGNORE);
  seen.yes = HasButton(box, IDYES);
  seen.no = HasButton(box, IDNO);
  if (seen.abort) {
    GetDlgItemTextA(box, IDABORT, text, sizeof text);
    seen.abortText = text;
  }
  // The icon is either our own static control or the system box's.
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    char windowClass[32] = {};
    GetClassNameA(child, windowClass, sizeof windowClass);
    if (lstrcmpiA(windowClass, "Static") != 0 ||
        (GetWindowLongPtrA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
      continue;
    if (const auto icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0))) {
      seen.hasIcon = true;
      seen.icon = icon;
    }
  }
  // The button's own click notification. BM_CLICK would do the same but costs
  // two seconds under Wine without a window manager.
  HWND button = GetDlgItem(box, watcher.button_);
  if (button != nullptr)
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(watcher.button_, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  return 0;
}
