#include "scrpack/progress.h"

#include <algorithm>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace scrpack {

bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

ProgressDisplay::ProgressDisplay(std::string label, std::uint64_t total, bool enabled)
    : label_(std::move(label)), total_(std::max<std::uint64_t>(total, 1)), enabled_(enabled) {}

ProgressDisplay::~ProgressDisplay() {
  if (!shown_) return;
  // Clear the line so that what follows starts on a clean one.
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(label_.size() + 32), "");
  std::fflush(stderr);
}

ProgressFn ProgressDisplay::Callback() {
  if (!enabled_) return {};
  return [this](std::uint64_t bytes) { Advance(bytes); };
}

void ProgressDisplay::Advance(std::uint64_t bytes) {
  const std::lock_guard lock(mutex_);
  done_ += bytes;
  // A few updates a second are enough to look alive.
  const auto now = std::chrono::steady_clock::now();
  if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  Show();
}

void ProgressDisplay::Show() {
  const auto percent = static_cast<unsigned>(std::min<std::uint64_t>(done_, total_) * 100 / total_);
  std::fprintf(stderr, "\r%s: %3u%% (%llu KiB)", label_.c_str(), percent,
               static_cast<unsigned long long>(done_ / 1024));
  std::fflush(stderr);
  shown_ = true;
}

}  // namespace scrpack
