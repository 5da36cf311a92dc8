// Finds a message box from a second thread while the test's own thread is
// inside the modal box, reads it, and presses one of its buttons.
#pragma once

#include <windows.h>

#include <string>

struct SeenBox {
  bool found = false;
  std::string text;
  bool hasIcon = false;
  HICON icon = nullptr;  // the icon shown, when there is one
  // Which of the standard buttons the box has.
  bool ok = false, cancel = false, abort = false, retry = false, ignore = false, yes = false,
       no = false;
  std::string abortText;
};

class BoxWatcher {
 public:
  // Watches for a dialog-class window with this caption and presses `button`
  // (an id such as IDABORT) once it has read it.
  BoxWatcher(std::string caption, int button);
  ~BoxWatcher();
  BoxWatcher(const BoxWatcher&) = delete;
  BoxWatcher& operator=(const BoxWatcher&) = delete;

  // Waits for the watcher to finish and returns what it saw.
  const SeenBox& Seen();

 private:
  static DWORD WINAPI Run(LPVOID self);

  std::string caption_;
  int button_;
  SeenBox seen_;
  HANDLE thread_;
};
