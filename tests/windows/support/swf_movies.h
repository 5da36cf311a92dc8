// Flash movie files made by the tests: a header, a one-byte frame rectangle,
// frame rate and count, and a first tag, then a frame and the end tag.
// Compressed movies carry everything after their first 8 bytes as a zlib
// stream, as the format has it.
#pragma once

#include <cstdint>
#include <string>

struct SwfMovie {
  std::uint8_t version = 6;
  bool compressed = false;
  // The first tag: SetBackgroundColor in this colour (0xBBGGRR), or, when
  // unset, a ShowFrame tag and a white stage.
  bool hasBackground = true;
  std::uint32_t colour = 0x996633;
  // Bytes after the first tag, to make the body longer than one block.
  std::size_t padding = 0;

  // The uncompressed file, whatever `compressed` says.
  std::string Uncompressed() const;
  // The file as written: "CWS" and the deflated body when compressed.
  std::string Bytes() const;
};
