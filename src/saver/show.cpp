#include "saver/show.h"

#include <cstdlib>
#include <memory>

#include "preview/picture.h"

namespace {

constexpr const char* kWindowClass = "SlideshowScreenSaver";
constexpr UINT_PTR kNextPictureTimer = 1;
// The mouse may tremble; a real move is larger than this.
constexpr int kMouseTolerance = 4;

// What every window of one show shares; the windows draw `current`.
struct Show {
  const ShowPlan* plan = nullptr;
  std::size_t current = 0;
  bool fullScreen = false;
  POINT startCursor{};
  int windows = 0;
};

// One window: the picture it drew last, at its own size.
struct View {
  Show* show = nullptr;
  HBITMAP bitmap = nullptr;
  std::size_t drawn = static_cast<std::size_t>(-1);
  ~View() {
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
};

void EndShow(const Show& show) {
  if (show.fullScreen) PostQuitMessage(0);
}

void Paint(HWND window, View& view) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  const ShowPlan& plan = *view.show->plan;
  if (!plan.pictures.empty() && view.drawn != view.show->current) {
    if (view.bitmap != nullptr) DeleteObject(view.bitmap);
    view.bitmap = LoadStretchedPicture(plan.pictures[view.show->current], client.right, client.bottom);
    view.drawn = view.show->current;
  }
  if (view.bitmap != nullptr) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, view.bitmap);
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  } else {
    // No picture, or one the system cannot read: black, and a word why.
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(200, 200, 200));
    const std::string text = plan.pictures.empty() ? plan.emptyNotice : plan.pictures[view.show->current];
    DrawTextA(dc, text.c_str(), -1, &client, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
  }
  EndPaint(window, &paint);
}

BOOL CALLBACK Repaint(HWND window, LPARAM) {
  InvalidateRect(window, nullptr, FALSE);
  return TRUE;
}

BOOL CALLBACK Destroy(HWND window, LPARAM) {
  DestroyWindow(window);
  return TRUE;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* view = reinterpret_cast<View*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_CREATE:
      if (view->show->windows++ == 0 && view->show->plan->pictures.size() > 1)
        SetTimer(window, kNextPictureTimer, static_cast<UINT>(view->show->plan->secondsPerPicture) * 1000u,
                 nullptr);
      return 0;
    case WM_TIMER:
      if (wParam == kNextPictureTimer) {
        Show& show = *view->show;
        show.current = (show.current + 1) % show.plan->pictures.size();
        // Every window of this thread shows the same picture.
        EnumThreadWindows(GetCurrentThreadId(), Repaint, 0);
      }
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the picture covers everything
    case WM_PAINT:
      Paint(window, *view);
      return 0;
    case WM_SETCURSOR:
      if (view->show->fullScreen) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE:
      if (view->show->fullScreen) {
        POINT now;
        GetCursorPos(&now);
        if (std::abs(now.x - view->show->startCursor.x) > kMouseTolerance ||
            std::abs(now.y - view->show->startCursor.y) > kMouseTolerance)
          EndShow(*view->show);
      }
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      EndShow(*view->show);
      return 0;
    case WM_SYSCOMMAND:
      // No second screen saver over this one, no menu, no closing by Alt+F4
      // without ending the show.
      if ((wParam & 0xFFF0) == SC_SCREENSAVE) return 0;
      break;
    case WM_CLOSE:
      EndShow(*view->show);
      if (!view->show->fullScreen) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      KillTimer(window, kNextPictureTimer);
      // The preview ends with its window, which goes with the panel's.
      if (!view->show->fullScreen) PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterWindowClass() {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = kWindowClass;
  return RegisterClassA(&windowClass) != 0;
}

int MessageLoop() {
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}

struct FullScreenWindows {
  Show* show;
  std::vector<std::unique_ptr<View>>* views;
};

BOOL CALLBACK OpenOnMonitor(HMONITOR, HDC, LPRECT area, LPARAM data) {
  auto* windows = reinterpret_cast<FullScreenWindows*>(data);
  windows->views->push_back(std::make_unique<View>());
  View* view = windows->views->back().get();
  view->show = windows->show;
  HWND window = CreateWindowExA(WS_EX_TOPMOST, kWindowClass, "Slideshow", WS_POPUP | WS_VISIBLE, area->left,
                                area->top, area->right - area->left, area->bottom - area->top, nullptr,
                                nullptr, GetModuleHandleA(nullptr), view);
  if (window != nullptr) SetForegroundWindow(window);
  return TRUE;
}

}  // namespace

int RunFullScreen(const ShowPlan& plan) {
  if (!RegisterWindowClass()) return 1;
  Show show;
  show.plan = &plan;
  show.fullScreen = true;
  GetCursorPos(&show.startCursor);
  std::vector<std::unique_ptr<View>> views;
  FullScreenWindows windows{&show, &views};
  EnumDisplayMonitors(nullptr, nullptr, OpenOnMonitor, reinterpret_cast<LPARAM>(&windows));
  if (show.windows == 0) return 1;
  ShowCursor(FALSE);
  const int code = MessageLoop();
  ShowCursor(TRUE);
  EnumThreadWindows(GetCurrentThreadId(), Destroy, 0);
  return code;
}

int RunPreview(const ShowPlan& plan, HWND parent) {
  if (!IsWindow(parent) || !RegisterWindowClass()) return 1;
  Show show;
  show.plan = &plan;
  View view;
  view.show = &show;
  RECT area;
  GetClientRect(parent, &area);
  HWND window = CreateWindowExA(0, kWindowClass, "Slideshow", WS_CHILD | WS_VISIBLE, 0, 0, area.right,
                                area.bottom, parent, nullptr, GetModuleHandleA(nullptr), &view);
  if (window == nullptr) return 1;
  // Shown explicitly too: the parent belongs to another process, and some
  // systems do not show such a child for its WS_VISIBLE alone.
  ShowWindow(window, SW_SHOWNA);
  return MessageLoop();
}
