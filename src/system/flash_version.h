// The version rule for the installed Flash player control. Portable: it sees
// only the numbers of a file's fixed version block, never the file.
#pragma once

#include <cstdint>

// The oldest control the installer's movies play in: 6.0.47.
inline constexpr std::uint32_t kMinimumFlashMajor = 6;
inline constexpr std::uint32_t kMinimumFlashRelease = 47;

// Attempts to create the control before giving up; the Flash installer runs on
// in its own process meanwhile, and this is its only time to register it.
inline constexpr int kFlashProbeAttempts = 10000;

// The two numbers the rule looks at. A missing control or one without a
// readable version resource stays 0, 0.
struct FlashVersion {
  std::uint32_t major = 0;
  std::uint32_t release = 0;  // the third of the four numbers
};

// From the fixed version block's two file-version words: the major number is
// the high word of the most significant one, the release the high word of the
// least significant one. Minor and build numbers play no part.
constexpr FlashVersion FlashVersionFromFileVersion(std::uint32_t versionMS, std::uint32_t versionLS) {
  return FlashVersion{versionMS >> 16, versionLS >> 16};
}

// True when a control of this version must be replaced: below major 6, or a 6
// whose release is below 47 whatever its minor number. 0, 0 (no control)
// always needs it.
constexpr bool FlashVersionTooOld(FlashVersion version) {
  return version.major < kMinimumFlashMajor ||
         (version.major == kMinimumFlashMajor && version.release < kMinimumFlashRelease);
}
