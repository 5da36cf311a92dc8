// A one-line progress display on stderr for long work, shown only when
// stderr is a terminal (never in logs, pipes or tests). Builds that implode on
// several threads count from each of them; the line is written by one at a
// time, so it stays one line.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "scrpack/io.h"

namespace scrpack {

bool StderrIsTerminal();

class ProgressDisplay {
 public:
  ProgressDisplay(std::string label, std::uint64_t total, bool enabled = StderrIsTerminal());
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // The callback to hand to the work; counts bytes processed. Safe to call
  // from several threads.
  ProgressFn Callback();

 private:
  void Advance(std::uint64_t bytes);
  void Show();

  std::mutex mutex_;  // over the count and the line
  std::string label_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace scrpack
