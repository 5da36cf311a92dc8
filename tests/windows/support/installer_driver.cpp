/*
 * Starts an installer process and drives it from outside, as a user would. InstallerProcess owns
 * the process handle and id. WaitForWindow finds the process's top-level window by class and
 * stores it in window_. Every reader and input method (Caption, Control, Press, Pixel,
 * SaveScreenshot and the rest) then acts on that window, so WaitForWindow must be called first.
 * Message boxes are found by polling for a dialog-class window that has the box text control, and
 * are answered by posting the button's click notification. EncodePng turns a captured bitmap into
 * an uncompressed PNG, while DisplayScale and PerMonitorDpiThread set DPI settings for a test and
 * put them back afterwards.
 */
#include "support/installer_driver.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int kBoxTextControl = 0xFFFF;  // the text of every message box, ours and the system's
constexpr DWORD kPollMs = 20;

// The process's environment with TEMP replaced.
std::vector<char> EnvironmentWithTemp(const std::string& temp) {
  // The block is a run of NUL-terminated "NAME=value" strings, ended by an empty string. Every
  // entry except TEMP (matched case-insensitively) is copied with its terminator, so the child
  // sees exactly one TEMP.
  std::vector<char> block;
  char* strings = GetEnvironmentStringsA();
  for (const char* entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) {
    if (_strnicmp(entry, "TEMP=", 5) == 0) continue;
    block.insert(block.end(), entry, entry + std::strlen(entry) + 1);
  }
  FreeEnvironmentStringsA(strings);
  const std::string setting = "TEMP=" + temp;
  block.insert(block.end(), setting.begin(), setting.end());
  // Two NULs: the first ends the TEMP entry and the second ends the whole block.
  block.push_back('\0');
  block.push_back('\0');
  return block;
}

struct Search {
  DWORD process;
  const char* windowClass;
  HWND found;
};

// EnumWindows callback. Returning FALSE stops the enumeration at the first visible top-level
// window of the process whose class matches exactly (case-sensitive); found stays null when none
// does.
BOOL CALLBACK FindVisible(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<Search*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  if (owner == search.process && IsWindowVisible(window) && lstrcmpA(name, search.windowClass) == 0) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindProcessWindow(DWORD process, const char* windowClass) {
  Search search{process, windowClass, nullptr};
  EnumWindows(&FindVisible, reinterpret_cast<LPARAM>(&search));
  return search.found;
}


std::string WindowText(HWND window) {
  // WM_GETTEXT works across processes, GetWindowText does not for controls.
  const auto length = static_cast<std::size_t>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
  // One extra byte leaves room for the terminator that WM_GETTEXT writes. The result is then cut
  // to the smaller of the copied count and the first reported length, so text that changes between
  // the two messages leaves no trailing NULs. Example: length 5 and got 5 give a five-character
  // string.
  std::string text(length + 1, '\0');
  const auto got = static_cast<std::size_t>(
      SendMessageA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
  text.resize(std::min(got, length));
  return text;
}

// EnumChildWindows also visits children of children, so a control inside a panel is found; the
// first window with the id wins and stops the walk.
BOOL CALLBACK FindById(HWND child, LPARAM data) {
  auto& search = *reinterpret_cast<std::pair<int, HWND>*>(data);
  if (GetDlgCtrlID(child) == search.first) {
    search.second = child;
    return FALSE;
  }
  return TRUE;
}

// Bitwise CRC-32, as PNG chunks require. `0u - (crc & 1u)` is all ones when the low bit is set and
// zero otherwise, so the polynomial is XORed in only in that case. Passing an earlier result as
// crc continues that checksum.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Writes big-endian, as PNG stores lengths, sizes and checksums: 0x01020304 gives the bytes 01 02
// 03 04.
void Put32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// A PNG chunk: the length counts the data only, and the CRC covers the type and the data but not
// the length.
void Chunk(std::string& png, const char* type, const std::string& data) {
  Put32(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  Put32(png, Crc32(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

}  // namespace

// bgr must hold width*height*3 bytes, rows top down. Each output row is a filter byte of 0
// followed by the pixels reordered to red, green, blue.
std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& bgr) {
  // Filter byte 0 and RGB per row, in stored (uncompressed) deflate blocks.
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';
    for (int x = 0; x < width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
      raw += static_cast<char>(bgr[at + 2]);
      raw += static_cast<char>(bgr[at + 1]);
      raw += static_cast<char>(bgr[at]);
    }
  }
  std::string zlib = "\x78\x01";
  // A stored block holds at most 65535 bytes. The at == 0 test forces one block even for an empty
  // image. Example: 70000 raw bytes give a block of 65535 at 0 and a final block of 4465 at 65535.
  for (std::size_t at = 0; at == 0 || at < raw.size(); at += 65535) {
    const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
    // Block header: 1 marks the last block. It is followed by LEN in little-endian order and its
    // ones' complement NLEN.
    zlib += static_cast<char>(at + length >= raw.size() ? 1 : 0);
    zlib += static_cast<char>(length & 0xFF);
    zlib += static_cast<char>(length >> 8);
    zlib += static_cast<char>(~length & 0xFF);
    zlib += static_cast<char>((~length >> 8) & 0xFF);
    zlib.append(raw, at, length);
  }
  // Adler-32 of the uncompressed rows, which ends the zlib stream, stored big-endian as b then a.
  std::uint32_t a = 1, b = 0;
  for (const char c : raw) {
    a = (a + static_cast<std::uint8_t>(c)) % 65521;
    b = (b + a) % 65521;
  }
  Put32(zlib, (b << 16) | a);

  std::string header;
  Put32(header, static_cast<std::uint32_t>(width));
  Put32(header, static_cast<std::uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", zlib);
  Chunk(png, "IEND", "");
  return png;
}

// The path is quoted on the command line so a path with spaces stays one argument. On failure
// process_ stays null: Started() is false and the wait methods return at once.
InstallerProcess::InstallerProcess(const std::string& installerPath, const std::string& temp) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::string command = "\"" + installerPath + "\"";
  std::vector<char> environment;
  if (!temp.empty()) environment = EnvironmentWithTemp(temp);
  if (CreateProcessA(installerPath.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                     environment.empty() ? nullptr : environment.data(), nullptr, &startup, &info)) {
    // Only the process handle is kept; the primary thread's handle is not used.
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
  }
}

InstallerProcess::InstallerProcess(const CommandLine& command) : InstallerProcess(command, nullptr) {}

InstallerProcess::InstallerProcess(const CommandLine& command, HANDLE token) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::string line = command.text;
  // With a null application name, Windows takes the program from the line itself. The local copy
  // gives CreateProcess the writable buffer it may modify.
  const BOOL started =
      token == nullptr
          ? CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)
          : CreateProcessAsUserA(token, nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &info);
  if (started) {
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
  }
}

InstallerProcess::~InstallerProcess() {
  if (process_ == nullptr) return;
  // A zero timeout only tests whether the process is still running. A running process is ended
  // with exit code 1 and given up to 5 s before its handle is closed.
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(process_);
}

HWND InstallerProcess::WaitForWindow(DWORD milliseconds, const char* windowClass) {
  // waited counts poll steps of kPollMs, not clock time. The loop ends when a window appears, the
  // time runs out or the process exits; with no process, window_ is returned unchanged.
  for (DWORD waited = 0; process_ != nullptr; waited += kPollMs) {
    window_ = FindProcessWindow(id_, windowClass);
    if (window_ != nullptr || waited >= milliseconds) break;
    if (WaitForSingleObject(process_, kPollMs) == WAIT_OBJECT_0) break;
  }
  return window_;
}

DrivenBox InstallerProcess::WaitForBox(DWORD milliseconds) {
  DrivenBox box;
  for (DWORD waited = 0; process_ != nullptr; waited += kPollMs) {
    HWND found = FindProcessWindow(id_, "#32770");
    // Only a dialog that has the box text control counts, which tells a message box apart from
    // other dialogs. Example: milliseconds 100 gives checks at 0, 20, ..., 100, six in all, unless
    // the process exits sooner.
    if (found != nullptr && GetDlgItem(found, kBoxTextControl) != nullptr) {
      box.handle = found;
      box.caption = WindowText(found);
      box.text = WindowText(GetDlgItem(found, kBoxTextControl));
      box.process = id_;
      break;
    }
    if (waited >= milliseconds) break;
    if (WaitForSingleObject(process_, kPollMs) == WAIT_OBJECT_0) break;
  }
  return box;
}

DrivenBox WaitForBoxCaptioned(const std::string& caption, DWORD milliseconds) {
  DrivenBox box;
  // There is no process handle here, so the loop sleeps between checks. Visibility is tested
  // because a box can exist before it is shown.
  for (DWORD waited = 0;; waited += kPollMs) {
    HWND found = FindWindowA("#32770", caption.c_str());
    if (found != nullptr && IsWindowVisible(found) && GetDlgItem(found, kBoxTextControl) != nullptr) {
      box.handle = found;
      box.caption = caption;
      box.text = WindowText(GetDlgItem(found, kBoxTextControl));
      // The owner comes from the window itself, since boxes of any process match.
      GetWindowThreadProcessId(found, &box.process);
      break;
    }
    if (waited >= milliseconds) break;
    Sleep(kPollMs);
  }
  return box;
}

void InstallerProcess::Answer(const DrivenBox& box, int button) {
  // Posts the same WM_COMMAND the button sends when clicked, so the handler runs in the box's own
  // thread and this call does not block on it.
  PostMessageA(box.handle, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box.handle, button)));
  // Gone before the next box is looked for.
  for (int attempt = 0; attempt < 250 && IsWindow(box.handle); ++attempt) Sleep(kPollMs);
}

std::string InstallerProcess::Caption() const { return WindowText(window_); }

// Returns null when no descendant of window_ has this id; Text, Visible, Bounds and Press all look
// controls up through here.
HWND InstallerProcess::Control(int controlId) const {
  std::pair<int, HWND> search{controlId, nullptr};
  EnumChildWindows(window_, &FindById, reinterpret_cast<LPARAM>(&search));
  return search.second;
}

HWND InstallerProcess::Focus() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  // Focus belongs to a thread, so this queries the input state of the window's own thread; it
  // returns null when that query fails.
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window_, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

std::string InstallerProcess::Text(int controlId) const { return WindowText(Control(controlId)); }

bool InstallerProcess::Visible(int controlId) const {
  HWND control = Control(controlId);
  return control != nullptr && IsWindowVisible(control);
}

RECT InstallerProcess::WindowBounds() const {
  RECT bounds{};
  GetWindowRect(window_, &bounds);
  return bounds;
}

SIZE InstallerProcess::ClientSize() const {
  RECT client{};
  GetClientRect(window_, &client);
  return {client.right, client.bottom};
}

RECT InstallerProcess::Bounds(int controlId) const {
  RECT bounds{};
  GetWindowRect(Control(controlId), &bounds);
  // GetWindowRect gives screen coordinates. Mapping from the desktop (null) into window_ converts
  // both corners, read as two POINTs, into client coordinates.
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

void InstallerProcess::Press(int controlId) const {
  HWND button = Control(controlId);
  // Posted to the button's parent, which receives its notifications and may be a panel rather than
  // window_.
  PostMessageA(GetParent(button), WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
}

void InstallerProcess::RightClick(int x, int y) const {
  POINT at{x, y};
  ClientToScreen(window_, &at);
  // The cursor is moved first because these mouse events carry no position and act wherever the
  // cursor is.
  SetCursorPos(at.x, at.y);
  INPUT inputs[2] = {};
  inputs[0].type = inputs[1].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
  inputs[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
  SendInput(2, inputs, sizeof(INPUT));
}

void InstallerProcess::Resize(int width, int height) const {
  // Changes the size only: the flags keep the position, the z-order and the activation as they
  // are.
  SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

COLORREF InstallerProcess::Pixel(int x, int y) const {
  POINT at{x, y};
  ClientToScreen(window_, &at);
  // Reads through the screen DC, so it returns whatever is shown at that point, even a window
  // covering this one.
  HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, at.x, at.y);
  ReleaseDC(nullptr, screen);
  return colour;
}

bool InstallerProcess::SaveScreenshot(const std::string& pngPath) const {
  const RECT bounds = WindowBounds();
  const int width = bounds.right - bounds.left;
  const int height = bounds.bottom - bounds.top;
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the first row in memory the top row, which is the order EncodePng
  // expects.
  info.bmiHeader.biHeight = -height;  // top down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, bounds.left, bounds.top, SRCCOPY);
  // Flushes GDI's queued drawing so the BitBlt has finished before the DIB's bits are read
  // directly.
  GdiFlush();
  // DIB rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded up to 16. Only
  // width*3 bytes of each row go into bgr, so the padding is dropped.
  const int stride = (width * 3 + 3) & ~3;
  std::vector<std::uint8_t> bgr;
  for (int y = 0; y < height; ++y) {
    const auto* row = static_cast<const std::uint8_t*>(bits) + static_cast<std::size_t>(y) * stride;
    bgr.insert(bgr.end(), row, row + width * 3);
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  const std::string png = EncodePng(width, height, bgr);
  HANDLE file = CreateFileA(pngPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(file, png.data(), static_cast<DWORD>(png.size()), &written, nullptr);
  CloseHandle(file);
  // True only when the whole PNG reached the file.
  return written == png.size();
}

DWORD InstallerProcess::WaitForExit(DWORD milliseconds) {
  // STILL_ACTIVE is also the result when no process was started.
  DWORD code = STILL_ACTIVE;
  if (process_ != nullptr && WaitForSingleObject(process_, milliseconds) == WAIT_OBJECT_0)
    GetExitCodeProcess(process_, &code);
  return code;
}

void PressKey(WORD key, WORD modifier) {
  std::vector<INPUT> inputs;
  auto add = [&](WORD code, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = code;
    input.ki.dwFlags = flags;
    inputs.push_back(input);
  };
  if (modifier != 0) add(modifier, 0);
  add(key, 0);
  add(key, KEYEVENTF_KEYUP);
  if (modifier != 0) add(modifier, KEYEVENTF_KEYUP);
  // A single SendInput call keeps the events together, so no other input can come between the
  // modifier and the key.
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

namespace {
constexpr char kDesktopKey[] = "Control Panel\\Desktop";
constexpr char kLogPixels[] = "LogPixels";

// Windows 10 1607 and later, and Wine; not in the XP headers.
using SetThreadDpiAwarenessContextFunction = void* WINAPI(void*);
// Looked up at run time, so the program still loads where user32 lacks the function; the result is
// null there.
SetThreadDpiAwarenessContextFunction* SetThreadAwareness() {
  return reinterpret_cast<SetThreadDpiAwarenessContextFunction*>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("user32.dll"), "SetThreadDpiAwarenessContext")));
}
}  // namespace

DisplayScale::DisplayScale(DWORD dpi) {
  HKEY key = nullptr;
  // RegCreateKeyExA opens the key, or creates it when it is absent.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return;
  DWORD size = sizeof saved_;
  DWORD type = 0;
  // The old value is kept only when it is a DWORD. hadValue_ tells the destructor whether to write
  // that value back or to delete the value.
  hadValue_ = RegQueryValueExA(key, kLogPixels, nullptr, &type, reinterpret_cast<BYTE*>(&saved_),
                               &size) == ERROR_SUCCESS &&
              type == REG_DWORD;
  RegSetValueExA(key, kLogPixels, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
  RegCloseKey(key);
}

DisplayScale::~DisplayScale() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
  if (hadValue_)
    RegSetValueExA(key, kLogPixels, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&saved_), sizeof saved_);
  else
    RegDeleteValueA(key, kLogPixels);
  RegCloseKey(key);
}

PerMonitorDpiThread::PerMonitorDpiThread() {
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE
  if (auto* set = SetThreadAwareness()) previous_ = set(reinterpret_cast<void*>(static_cast<INT_PTR>(-3)));
}

PerMonitorDpiThread::~PerMonitorDpiThread() {
  if (auto* set = SetThreadAwareness(); set != nullptr && previous_ != nullptr) set(previous_);
}
