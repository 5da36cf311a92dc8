// Drives a real installer program as a person would: starts the file, waits
// for its window, reads what the window shows, presses its buttons without
// waiting for their handlers, answers its message boxes, and reports how the
// process ended. Used by the tests and by the demo program drive_installer.exe.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// A message box of the driven process.
struct DrivenBox {
  HWND handle = nullptr;
  std::string caption;
  std::string text;
  DWORD process = 0;  // the process that shows it
};

// A visible message box with this caption, of whichever process, or an empty
// one after `milliseconds`.
DrivenBox WaitForBoxCaptioned(const std::string& caption, DWORD milliseconds = 20000);

class InstallerProcess {
 public:
  // Starts `installerPath` with TEMP set to `temp` (unchanged when empty).
  InstallerProcess(const std::string& installerPath, const std::string& temp);
  // Starts a whole command line as Windows starts the command of an uninstall
  // entry or a shortcut: the program is its first, perhaps quoted, part.
  struct CommandLine {
    std::string text;
  };
  explicit InstallerProcess(const CommandLine& command);
  // The same with the rights of `token` (CreateProcessAsUserA): a process
  // without administrator rights, say.
  InstallerProcess(const CommandLine& command, HANDLE token);
  ~InstallerProcess();  // ends a process still running
  InstallerProcess(const InstallerProcess&) = delete;
  InstallerProcess& operator=(const InstallerProcess&) = delete;

  bool Started() const { return process_ != nullptr; }
  DWORD Id() const { return id_; }

  // The installer's visible window, or null after `milliseconds`.
  HWND WaitForWindow(DWORD milliseconds = 20000, const char* windowClass = "TInstallerForm");
  // A visible message box of the process, or an empty one after `milliseconds`.
  DrivenBox WaitForBox(DWORD milliseconds = 20000);
  // Presses the box's button with this id (IDABORT, IDOK, ...) and waits for
  // the box to go.
  static void Answer(const DrivenBox& box, int button);

  // What the window shows.
  std::string Caption() const;
  std::string Text(int controlId) const;
  bool Visible(int controlId) const;
  HWND Control(int controlId) const;
  // The control that has the keyboard focus in the window's thread.
  HWND Focus() const;
  RECT WindowBounds() const;   // screen coordinates
  SIZE ClientSize() const;
  RECT Bounds(int controlId) const;  // in the window's client coordinates
  // Presses a button: its click is posted, the caller does not wait for it.
  void Press(int controlId) const;
  // Clicks the right mouse button at a point of the window's client area, as
  // the mouse does (the system's input, to whichever window is there).
  void RightClick(int x, int y) const;
  // Resizes the window as a user dragging its frame would.
  void Resize(int width, int height) const;

  // Colour (0xBBGGRR) of the window's client pixel, as the screen shows it.
  COLORREF Pixel(int x, int y) const;
  // The window as the screen shows it, written as a PNG file.
  bool SaveScreenshot(const std::string& pngPath) const;

  // The exit code, or STILL_ACTIVE after `milliseconds`.
  DWORD WaitForExit(DWORD milliseconds = 20000);

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
  HWND window_ = nullptr;
};

// Presses and releases a key on the keyboard, for whichever window has the
// focus, with `modifier` (VK_SHIFT, VK_MENU, ...) held down when not 0.
void PressKey(WORD key, WORD modifier = 0);

// The display scale that programs started from now on see (Wine reads it at
// each program's start): HKCU\Control Panel\Desktop, LogPixels, put back as
// it was when the object goes.
class DisplayScale {
 public:
  explicit DisplayScale(DWORD dpi);
  ~DisplayScale();
  DisplayScale(const DisplayScale&) = delete;
  DisplayScale& operator=(const DisplayScale&) = delete;

 private:
  bool hadValue_ = false;
  DWORD saved_ = 0;
};

// While it lives, the calling thread sees other programs' windows in their own
// pixels: unaware of the scale, the system would translate every position and
// size it reads to 96 DPI.
class PerMonitorDpiThread {
 public:
  PerMonitorDpiThread();
  ~PerMonitorDpiThread();
  PerMonitorDpiThread(const PerMonitorDpiThread&) = delete;
  PerMonitorDpiThread& operator=(const PerMonitorDpiThread&) = delete;

 private:
  void* previous_ = nullptr;
};

// A PNG file of 24-bit pixels (rows top down, each pixel blue, green, red).
std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& bgr);
