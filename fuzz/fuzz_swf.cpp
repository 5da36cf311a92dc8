// Arbitrary bytes as the start of a movie file through ReadSignature and
// InspectHeader. Beyond "no crash": a read failure comes only from bytes
// that end before a field, bytes behind what was read never change a
// result, and an accepted movie's colour is the one stored behind the frame
// rectangle.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "preview/swf_header.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::optional<preview::SignatureResult> Signature(std::span<const std::uint8_t> bytes) {
  try {
    return preview::ReadSignature(bytes);
  } catch (const preview::SwfReadError&) {
    return std::nullopt;
  }
}

std::optional<preview::HeaderResult> Header(std::span<const std::uint8_t> bytes) {
  try {
    return preview::InspectHeader(bytes);
  } catch (const preview::SwfReadError&) {
    return std::nullopt;
  }
}

bool Same(const preview::HeaderResult& a, const preview::HeaderResult& b) {
  return a.status == b.status && a.colour == b.colour;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);

  const auto signature = Signature(input);
  Check(signature.has_value() == (size >= 3));
  if (signature) {
    Check(signature->signature == std::string(input.begin(), input.begin() + 3));
    const bool movie = signature->signature == "FWS" || signature->signature == "CWS";
    Check((signature->status == 0) == movie);
    Check(movie || signature->status == status::kNotFlashMovie);
  }

  const auto header = Header(input);
  // The file readers read no more than this; it must always be enough.
  Check(header.has_value() || size < preview::kMaxInspectedBytes);
  if (header && header->status == status::kOk) {
    Check(signature && signature->signature == "FWS");
    Check(input[3] >= 3 && input[3] <= 6);
    Check(header->colour.has_value());
    const std::size_t tag = 12 + preview::RectangleSize(input[8]);
    Check(size >= tag + 6);
    const unsigned code = (input[tag] | input[tag + 1] << 8) >> 6;
    const preview::StageColour expected =
        code == 9 ? preview::StageColour{input[tag + 2], input[tag + 3], input[tag + 4]}
                  : preview::StageColour{};
    Check(*header->colour == expected);
  } else if (header) {
    Check(!header->colour.has_value());
  }

  // Shorter starts of the same bytes either give the same result or fail to
  // read; once one fails, every shorter one fails too.
  bool failed = !header.has_value();
  const std::size_t shortest =
      size > preview::kMaxInspectedBytes + 1 ? size - preview::kMaxInspectedBytes - 1 : 0;
  for (std::size_t cut = size; cut-- > shortest;) {
    const auto shorter = Header(input.first(cut));
    if (failed) {
      Check(!shorter.has_value());
    } else if (!shorter) {
      failed = true;
    } else {
      Check(Same(*shorter, *header));
    }
  }
  return 0;
}
