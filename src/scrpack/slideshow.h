// What `scrpack slideshow` puts around a folder of pictures: the checks on
// its title and pictures, and the small files that the slideshow screen saver
// reads beside them (its read-me, its default settings, its picture list).
// Portable: text and bytes only; the command layer finds the files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/saver_data.h"
#include "format/slideshow_settings.h"

namespace scrpack {

// Stored names of the saver data file and of the read-me (slots 8 and 9).
inline constexpr const char* kSlideshowDataName = "slides.sdt";
inline constexpr const char* kSlideshowReadMeName = "slideshow.txt";
// The preview's stored name before the installer gives it the extension of
// its type.
inline constexpr const char* kSlideshowPreviewName = "preview";

// Empty when the ANSI title can name the screen saver file (title + ".scr"),
// its install folder and its uninstall entry; else why not.
std::string SlideshowTitleProblem(const std::string& title);

// The extensions of the pictures the slideshow shows, for messages.
inline constexpr const char* kPictureExtensions = ".bmp, .jpg, .jpeg, .png, .gif, .tif, .tiff";

// Empty when `count` pictures fit one package; else why not.
std::string PictureCountProblem(std::size_t count, const std::string& folder);

// The box pictures are scaled down to fit (--max-size).
struct MaxSize {
  int width = 0;
  int height = 0;
};
inline constexpr MaxSize kDefaultMaxSize = {3840, 2160};

// "WxH" (each side 1..65535) or "none" (no box) into `box`; empty, or why
// the text is not one of those (the command line puts the option's name
// in front).
std::string ParseMaxSize(const std::string& text, std::optional<MaxSize>& box);

// "RRGGBB" in hexadecimal (a leading "#" allowed) into a COLORREF
// (0x00BBGGRR); empty, or why not.
std::string ParseBackground(const std::string& text, std::uint32_t& colour);

// `path` with its extension replaced by ".png".
std::string PngPathOf(const std::string& path);

// The settings block of a new slideshow: our layout with these settings.
format::SaverSettings SlideshowSettingsBlock(const format::SlideshowSettings& settings);

// One "\"-separated media path per line, CR LF after each.
std::string PictureListText(const std::vector<std::string>& mediaPaths);

std::string SlideshowReadMe(const std::string& title, const format::SlideshowSettings& settings,
                            std::size_t pictures);

}  // namespace scrpack
