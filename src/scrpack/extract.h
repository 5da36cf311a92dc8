// Writing the contents of an installer below one output folder, where the
// installer would put them: entries of the Windows folder under "windows/",
// entries of the install folder, the media files and "saver.dat" under
// "install/". Nothing is run.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "scrpack/io.h"
#include "scrpack/reader.h"

namespace scrpack {

// One file being written. Destroyed without Commit(), it is removed again.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  virtual void Commit() = 0;
};

// The output folder. Paths are lists of plain names (UTF-8) below it; an
// implementation must never let a write land outside it.
class OutputTree {
 public:
  virtual ~OutputTree() = default;
  // Creates missing folders on the way; replaces an existing file.
  virtual std::unique_ptr<OutputFile> Create(const std::vector<std::string>& parts) = 0;
  // Reads back a file written before (the saver data file).
  virtual std::unique_ptr<RandomInput> Open(const std::vector<std::string>& parts) = 0;
};

inline constexpr const char* kWindowsFolderName = "windows";
inline constexpr const char* kInstallFolderName = "install";

// Refuses (FileError, nothing written) a package whose header or saver data
// tables fail validation; the saver data file is read (exploded into scratch
// space when imploded) for that before anything is written. Stops at the
// first entry or media file that cannot be written or does not explode to its
// recorded size (that file is removed, earlier ones stay). Returns the paths
// written, "/"-separated, in order. A slot that the installer never writes
// with the package's options is written when it passes the same checks, and
// otherwise skipped and named in `skipped`.
std::vector<std::string> ExtractPackage(RandomInput& package, OutputTree& out,
                                        const ScratchFn& scratch, const ProgressFn& progress = {},
                                        format::Problems* skipped = nullptr);

}  // namespace scrpack
