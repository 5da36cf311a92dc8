#include "scrpack/implode_ahead.h"

#include <algorithm>

#include "scrpack/errors.h"

namespace scrpack {

namespace {

// Thrown by a worker's sink once the build has stopped, to end its implode.
struct Stopped {};

}  // namespace

unsigned ProcessorCount() { return std::max(1u, std::thread::hardware_concurrency()); }

bool ImplodeAhead::Worthwhile(std::size_t jobCount, const Workers& workers) {
  return workers.jobs > 1 && jobCount > 1;
}

ImplodeAhead::ImplodeAhead(std::vector<Job> jobs, const Workers& workers, const ProgressFn& progress)
    : jobs_(std::move(jobs)),
      slots_(jobs_.size()),
      scratch_(workers.scratch),
      progress_(progress),
      window_(2 * static_cast<std::size_t>(workers.jobs)) {
  const std::size_t threads = std::min<std::size_t>(workers.jobs, jobs_.size());
  try {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  } catch (...) {
    Stop();
    throw;
  }
}

ImplodeAhead::~ImplodeAhead() { Stop(); }

void ImplodeAhead::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void ImplodeAhead::Work() {
  for (;;) {
    std::size_t index = 0;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || next_ == jobs_.size() || next_ < released_ + window_; });
      if (stopping_ || next_ == jobs_.size()) return;
      index = next_++;
    }
    Run(index);
    {
      const std::lock_guard lock(mutex_);
      slots_[index].done = true;
    }
    changed_.notify_all();
  }
}

void ImplodeAhead::Run(std::size_t index) {
  const Job& job = jobs_[index];
  Slot& slot = slots_[index];
  try {
    slot.scratch = scratch_();
    std::iostream& stream = *slot.scratch;
    const WriteFn write = [this, &stream](std::span<const std::uint8_t> bytes) {
      if (stopping_) throw Stopped{};
      WriteTo(stream, bytes, "temporary file");
    };
    slot.size = ImplodeRange(*job.input, 0, job.input->Size(), job.compression.mode,
                             job.compression.dictionary, write, progress_);
    stream.flush();
    if (!stream) throw FileError("temporary file: write error");
  } catch (...) {
    slot.error = std::current_exception();
  }
}

ImplodeAhead::Imploded ImplodeAhead::Take(std::size_t index) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return slots_[index].done; });
  Slot& slot = slots_[index];
  if (slot.error) std::rethrow_exception(slot.error);
  return {slot.scratch.get(), slot.size};
}

void ImplodeAhead::Release(std::size_t index) {
  {
    const std::lock_guard lock(mutex_);
    slots_[index].scratch.reset();
    released_ = index + 1;
  }
  changed_.notify_all();
}

}  // namespace scrpack
