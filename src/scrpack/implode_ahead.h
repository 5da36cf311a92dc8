// Imploding the independent files of a build on several threads. A builder
// writes its files one after the other, in order; the files' imploded forms
// are made ahead of it by worker threads, each into a scratch stream of its
// own, and copied into place when the builder reaches them. Each file's
// imploded bytes depend on that file alone, so the output is byte for byte
// that of imploding them in turn.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "scrpack/io.h"
#include "scrpack/manifest.h"

namespace scrpack {

// How many files a build implodes at once. With 1 (or one file to implode)
// it implodes each in turn on the calling thread, straight into the output;
// with more, `scratch` gives each file in flight its stream.
struct Workers {
  unsigned jobs = 1;
  ScratchFn scratch;
};

// The number of processors, the default of --jobs.
unsigned ProcessorCount();

class ImplodeAhead {
 public:
  struct Job {
    // Read by one worker: no two jobs share an input, and the builder reads
    // none of them while the workers run.
    RandomInput* input;
    Compression compression;
  };
  struct Imploded {
    std::iostream* stream;  // the imploded bytes from position 0, until Release
    std::uint64_t size;
  };

  // Starts min(workers.jobs, jobs.size()) threads; `progress` is called from
  // them with the bytes each reads, so it must be safe to call from several.
  ImplodeAhead(std::vector<Job> jobs, const Workers& workers, const ProgressFn& progress);
  // Stops the workers (a running implode ends early) and waits for them.
  ~ImplodeAhead();
  ImplodeAhead(const ImplodeAhead&) = delete;
  ImplodeAhead& operator=(const ImplodeAhead&) = delete;

  // Whether the workers run at all (else the caller implodes in turn).
  static bool Worthwhile(std::size_t jobCount, const Workers& workers);

  // Waits until job `index` is done and gives its result, or throws what it threw.
  Imploded Take(std::size_t index);
  // The result of job `index` has been copied: its scratch stream goes, and
  // a worker may start one more job. Jobs are taken and released in order.
  void Release(std::size_t index);

 private:
  struct Slot {
    std::unique_ptr<std::iostream> scratch;
    std::uint64_t size = 0;
    std::exception_ptr error;
    bool done = false;
  };
  void Work();
  void Run(std::size_t index);
  void Stop();

  std::vector<Job> jobs_;
  std::vector<Slot> slots_;
  ScratchFn scratch_;
  ProgressFn progress_;
  // Jobs started ahead of the first one not yet released: each holds a
  // scratch stream, so their number stays bounded whatever the file count.
  std::size_t window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;      // the next job a worker starts
  std::size_t released_ = 0;  // jobs before this one are copied and gone
  std::atomic<bool> stopping_{false};  // read by the workers' sinks without the lock
  std::vector<std::thread> threads_;
};

}  // namespace scrpack
