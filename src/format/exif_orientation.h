// The orientation a camera records in a JPEG's EXIF block: how the stored
// pixels must be turned to stand upright. Phones store most photos sideways
// with this tag rather than turning the pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace format {

// The EXIF values 1..8: where the stored image's first row and first column
// belong when shown.
enum class Orientation : std::uint8_t {
  kUpright = 1,          // as stored
  kMirrored = 2,         // flipped left to right
  kUpsideDown = 3,       // turned 180 degrees
  kFlipped = 4,          // flipped top to bottom
  kTransposed = 5,       // mirrored along the main diagonal
  kTurnedRight = 6,      // shown turned 90 degrees clockwise
  kTransverse = 7,       // mirrored along the other diagonal
  kTurnedLeft = 8,       // shown turned 90 degrees counter-clockwise
};

// The orientation of the JPEG in `bytes`: from the first EXIF block's IFD0
// Orientation tag (0x0112). Upright when the file is not a JPEG, has no such
// tag, or the tag is damaged or out of range. Reads only inside `bytes` and
// only the segments before the image data.
Orientation JpegOrientation(std::span<const std::uint8_t> bytes);

// Whether showing upright swaps width and height (values 5 to 8).
bool SwapsSides(Orientation orientation);

}  // namespace format
