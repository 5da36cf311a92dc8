#include "app/message_filter.h"

namespace {

LRESULT CALLBACK FilterHook(int code, WPARAM removal, LPARAM data) {
  // Only messages on their way to a window: a peek that leaves the message in
  // the queue sees it again when it is taken.
  if (code == HC_ACTION && removal == PM_REMOVE) {
    MSG& message = *reinterpret_cast<MSG*>(data);
    if (ApplicationEvents1Message(message)) message.message = WM_NULL;
  }
  return CallNextHookEx(nullptr, code, removal, data);
}

}  // namespace

bool ApplicationEvents1Message(const MSG& message) { return message.message == WM_RBUTTONDOWN; }

MessageFilter::MessageFilter()
    : hook_(SetWindowsHookExA(WH_GETMESSAGE, &FilterHook, nullptr, GetCurrentThreadId())) {}

MessageFilter::~MessageFilter() {
  if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
}
