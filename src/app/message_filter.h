// The application-wide message filter: every message that any message loop of
// the installer's thread takes from the queue passes through it first, the
// main loop, the nested waits and the modal boxes (ours and the system's)
// alike.
#pragma once

#include <windows.h>

// The filter's rule: true when the message is handled here and must reach no
// window. A right-button press is swallowed; its release passes as usual.
bool ApplicationEvents1Message(const MSG& message);

// Puts the filter in front of every message loop of the calling thread
// (a WH_GETMESSAGE hook, which sees the system's own modal loops too). Removed
// when the holder goes.
class MessageFilter {
 public:
  MessageFilter();
  ~MessageFilter();
  MessageFilter(const MessageFilter&) = delete;
  MessageFilter& operator=(const MessageFilter&) = delete;

 private:
  HHOOK hook_;
};
