#include "saver/show.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include "saver/picture_renderer.h"
#include "saver/show_order.h"

namespace {

constexpr const char* kWindowClass = "SlideshowScreenSaver";
constexpr UINT_PTR kNextPictureTimer = 1;
// Posted once a picture is on screen: the following one is decoded and scaled
// while this one shows, so that the change itself is a copy.
constexpr UINT kPrepareNextMessage = WM_APP + 1;
// The mouse may tremble; a real move is larger than this.
constexpr int kMouseTolerance = 4;
constexpr std::size_t kNoPicture = static_cast<std::size_t>(-1);

struct BitmapDeleter {
  void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// One picture drawn for every window of the show, once per window size.
struct Slide {
  std::size_t picture = kNoPicture;
  bool prepared = false;
  struct Sized {
    int width;
    int height;
    Bitmap bitmap;
  };
  std::vector<Sized> bitmaps;

  HBITMAP For(int width, int height) const {
    for (const Sized& sized : bitmaps)
      if (sized.width == width && sized.height == height) return sized.bitmap.get();
    return nullptr;
  }
};

// What every window of one show shares.
struct Show {
  const ShowPlan* plan = nullptr;
  PictureRenderer renderer;
  std::optional<ShowOrder> order;  // none without pictures
  Slide current;
  Slide next;
  bool fullScreen = false;
  POINT startCursor{};
  std::vector<HWND> windows;
};

SIZE ClientSize(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  return {client.right, client.bottom};
}

// The picture decoded once and drawn at the size of each window of the show.
Slide Prepare(const Show& show, std::size_t picture) {
  Slide slide;
  slide.picture = picture;
  slide.prepared = true;
  const ShowPlan& plan = *show.plan;
  const DecodedPicture decoded =
      picture == kNoPicture ? DecodedPicture() : show.renderer.Decode(plan.pictures[picture]);
  // A picture that cannot be read is named instead, and the show goes on.
  const std::string& caption = picture == kNoPicture ? plan.emptyNotice : plan.pictures[picture];
  const RenderStyle style{plan.settings.Scaling, static_cast<COLORREF>(plan.settings.Background)};
  for (HWND window : show.windows) {
    const SIZE size = ClientSize(window);
    if (slide.For(size.cx, size.cy) != nullptr) continue;
    slide.bitmaps.push_back(
        {size.cx, size.cy,
         Bitmap(show.renderer.Render(decoded, size.cx, size.cy, style, caption))});
  }
  return slide;
}

// Every window shows the current slide now, without clearing first.
void ShowCurrent(Show& show) {
  for (HWND window : show.windows) {
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
  }
  if (show.plan->pictures.size() > 1 && !show.windows.empty())
    PostMessageA(show.windows.front(), kPrepareNextMessage, 0, 0);
}

void NextPicture(Show& show) {
  show.order->Advance();
  const std::size_t picture = show.order->Current();
  show.current = show.next.prepared && show.next.picture == picture ? std::move(show.next)
                                                                    : Prepare(show, picture);
  show.next = Slide();
  ShowCurrent(show);
}

void EndShow(const Show& show) {
  if (show.fullScreen) PostQuitMessage(0);
}

void Paint(HWND window, Show& show) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  const SIZE size = ClientSize(window);
  // A window whose size changed since the slide was made gets it made again.
  if (show.current.For(size.cx, size.cy) == nullptr)
    show.current = Prepare(show, show.current.picture);
  if (HBITMAP bitmap = show.current.For(size.cx, size.cy)) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, 0, 0, size.cx, size.cy, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  } else {
    FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  EndPaint(window, &paint);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* show = reinterpret_cast<Show*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_CREATE:
      show->windows.push_back(window);
      return 0;
    case WM_TIMER:
      if (wParam == kNextPictureTimer && show->order) NextPicture(*show);
      return 0;
    case kPrepareNextMessage:
      if (!show->next.prepared && show->order) show->next = Prepare(*show, show->order->Upcoming());
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the slide covers everything; clearing first would flash
    case WM_PAINT:
      Paint(window, *show);
      return 0;
    case WM_SETCURSOR:
      if (show->fullScreen) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE:
      if (show->fullScreen) {
        POINT now;
        GetCursorPos(&now);
        if (std::abs(now.x - show->startCursor.x) > kMouseTolerance ||
            std::abs(now.y - show->startCursor.y) > kMouseTolerance)
          EndShow(*show);
      }
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      EndShow(*show);
      return 0;
    case WM_SYSCOMMAND:
      // No second screen saver over this one, no menu, no closing by Alt+F4
      // without ending the show.
      if ((wParam & 0xFFF0) == SC_SCREENSAVE) return 0;
      break;
    case WM_CLOSE:
      EndShow(*show);
      if (!show->fullScreen) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      KillTimer(window, kNextPictureTimer);
      show->windows.erase(std::remove(show->windows.begin(), show->windows.end(), window),
                          show->windows.end());
      // The preview ends with its window, which goes with the panel's.
      if (!show->fullScreen) PostQuitMessage(0);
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
  // No class brush: nothing is ever cleared before a slide is copied in.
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

BOOL CALLBACK OpenOnMonitor(HMONITOR, HDC, LPRECT area, LPARAM data) {
  auto* show = reinterpret_cast<Show*>(data);
  // Shown once the first slide is ready, so that no window starts blank.
  CreateWindowExA(WS_EX_TOPMOST, kWindowClass, "Slideshow", WS_POPUP, area->left, area->top,
                  area->right - area->left, area->bottom - area->top, nullptr, nullptr,
                  GetModuleHandleA(nullptr), show);
  return TRUE;
}

void Begin(Show& show, const ShowPlan& plan) {
  show.plan = &plan;
  if (!plan.pictures.empty())
    show.order.emplace(plan.pictures.size(), plan.settings.Shuffle,
                       GetTickCount() ^ GetCurrentProcessId());
}

// The first slide for every window, then the windows shown with it.
void Start(Show& show, int showCommand) {
  show.current = Prepare(show, show.order ? show.order->Current() : kNoPicture);
  for (HWND window : show.windows) ShowWindow(window, showCommand);
  ShowCurrent(show);
  // The first picture's time counts from when it is on screen.
  if (show.plan->pictures.size() > 1)
    SetTimer(show.windows.front(), kNextPictureTimer,
             static_cast<UINT>(show.plan->settings.SecondsPerPicture) * 1000u, nullptr);
}

}  // namespace

int RunFullScreen(const ShowPlan& plan) {
  if (!RegisterWindowClass()) return 1;
  Show show;
  Begin(show, plan);
  show.fullScreen = true;
  GetCursorPos(&show.startCursor);
  EnumDisplayMonitors(nullptr, nullptr, OpenOnMonitor, reinterpret_cast<LPARAM>(&show));
  if (show.windows.empty()) return 1;
  Start(show, SW_SHOW);
  SetForegroundWindow(show.windows.front());
  ShowCursor(FALSE);
  const int code = MessageLoop();
  ShowCursor(TRUE);
  for (HWND window : std::vector<HWND>(show.windows)) DestroyWindow(window);
  return code;
}

int RunPreview(const ShowPlan& plan, HWND parent) {
  if (!IsWindow(parent) || !RegisterWindowClass()) return 1;
  Show show;
  Begin(show, plan);
  RECT area;
  GetClientRect(parent, &area);
  HWND window = CreateWindowExA(0, kWindowClass, "Slideshow", WS_CHILD, 0, 0, area.right,
                                area.bottom, parent, nullptr, GetModuleHandleA(nullptr), &show);
  if (window == nullptr) return 1;
  // Shown explicitly: the parent belongs to another process, and some systems
  // do not show such a child for its WS_VISIBLE alone.
  Start(show, SW_SHOWNA);
  return MessageLoop();
}
