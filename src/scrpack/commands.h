// The commands of scrpack: each opens its files, runs the portable code and
// prints its result on stdout. Errors are thrown (errors.h); main() turns
// them into messages and exit codes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "scrpack/errors.h"
#include "scrpack/manifest.h"
#include "scrpack/slideshow.h"

namespace scrpack {

// Where the default installer program image and codec of each architecture
// come from: install-<arch>.exe and impborl-<arch>.dll in this folder.
inline constexpr const char* kStubsVariable = "SCRPACK_STUBS";

struct BuildOptions {
  std::string manifest;
  std::string output;
  std::string stubsDir;  // --stubs; empty: SCRPACK_STUBS, then the program's own folder
  std::string inputDir;  // --input-dir; empty: the manifest's folder
  unsigned jobs = 1;     // files imploded at once (--jobs)
  std::filesystem::path programDir;
};
void RunBuild(const BuildOptions& options);

// `scrpack slideshow`: an installer of the slideshow screen saver with the
// pictures below `dir`.
struct SlideshowOptions {
  std::string dir;
  std::string title;  // UTF-8
  std::string output;
  std::string licence;  // a licence text to accept first, or empty
  std::string preview;  // the preview picture, or empty for the first picture
  bool silent = false;  // installs at once, without a window (and without a preview)
  format::SlideshowSettings settings;  // the saver's defaults
  // Larger pictures are scaled down to fit; none: every picture as it is.
  std::optional<MaxSize> maxSize = kDefaultMaxSize;
  Arch arch = Arch::kWin32;
  std::string stubsDir;
  unsigned jobs = 1;
  std::filesystem::path programDir;
};
void RunSlideshow(const SlideshowOptions& options);

struct DataBuildOptions {
  std::string output;
  std::string settings;            // 1240-byte settings block, or empty for zeros
  std::string dir;                 // every file below it, or empty
  std::vector<std::string> media;  // FILE or FILE=PATH
  Compression compression;
  unsigned jobs = 1;
};
void RunDataBuild(const DataBuildOptions& options);

void RunList(const std::string& file, bool json);
void RunDataList(const std::string& file, bool json);
// kOk when the file is sound, kVerifyFailed after printing one line per problem.
ExitCode RunVerify(const std::string& file);
ExitCode RunDataVerify(const std::string& file);
void RunExtract(const std::string& file, const std::string& dir);

// The folder of the running program, where the default stubs live in a build tree.
std::filesystem::path ProgramFolder(const char* argv0);

}  // namespace scrpack
