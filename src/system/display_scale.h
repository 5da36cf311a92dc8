// The display scale of a window. Windows are laid out in pixels at 96 DPI;
// on a scaled display (150 % is 144 DPI) every design value is multiplied by
// the window's DPI / 96, so that text and pictures are drawn sharp instead of
// being stretched as a bitmap by the system.
#pragma once

#include <windows.h>

inline constexpr int kDesignDpi = 96;

// The DPI of the monitor the window is on (per-monitor aware programs from
// Windows 10 1607 on), or the system's DPI where the system cannot say.
int WindowDpi(HWND window);

// A design value at `dpi`, rounded to the nearest pixel.
inline int ScaleForDpi(int value, int dpi) { return MulDiv(value, dpi, kDesignDpi); }

// A design rectangle (position and size at 96 DPI) at `dpi`. Its edges are
// scaled, not its size, so that controls that touch at design still touch.
inline RECT ScaleRectForDpi(int x, int y, int width, int height, int dpi) {
  return {ScaleForDpi(x, dpi), ScaleForDpi(y, dpi), ScaleForDpi(x + width, dpi),
          ScaleForDpi(y + height, dpi)};
}

// The design font of our windows, "MS Sans Serif" 8 point (height -11 at 96
// DPI), at `dpi`. The caller owns the font.
HFONT CreateDesignFont(int dpi);
