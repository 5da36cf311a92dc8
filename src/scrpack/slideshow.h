// What `scrpack slideshow` puts around a folder of pictures: the checks on
// its title and pictures, and the small files that the slideshow screen saver
// reads beside them (its read-me, its default settings, its picture list).
// Portable: text and bytes only; the command layer finds the files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/saver_data.h"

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

// Empty when `count` pictures fit one package; else why not.
std::string PictureCountProblem(std::size_t count, const std::string& folder);

// InstallerType for a preview picture: 1 (bitmap) or 8 (JPEG); 0 when the
// name is neither.
std::uint8_t PreviewTypeOf(const std::string& name);

// The settings block of a new slideshow: our layout with this time per picture.
format::SaverSettings SlideshowSettingsBlock(std::int32_t secondsPerPicture);

// One "\"-separated media path per line, CR LF after each.
std::string PictureListText(const std::vector<std::string>& mediaPaths);

std::string SlideshowReadMe(const std::string& title, std::int32_t secondsPerPicture,
                            std::size_t pictures);

}  // namespace scrpack
