#include "scrpack/slideshow.h"

#include <cstdio>
#include <string_view>

#include "format/package.h"
#include "format/picture_format.h"
#include "format/slideshow_settings.h"
#include "format/validation.h"

namespace scrpack {

std::string SlideshowTitleProblem(const std::string& title) {
  if (title.size() > format::kTitleSize)
    return "the title is " + std::to_string(title.size()) + " bytes; at most " +
           std::to_string(format::kTitleSize) + " fit";
  // The title names the screen saver file and its folder: a plain file name,
  // and one that survives as title + ".scr" and title + " dir".
  if (!format::IsSafeTitle(title) || !format::IsPlainFileName(title) ||
      !format::IsPlainFileName(title + ".scr"))
    return "the title " + format::Quoted(title) +
           " names the screen saver file (title + \".scr\"): it must be a plain file name, "
           "without \\ / : < > \" | ? * or control characters, not ending in a dot or space, "
           "and not a device name such as CON or NUL";
  return {};
}

std::string PictureCountProblem(std::size_t count, const std::string& folder) {
  if (count == 0) return folder + ": no pictures (" + kPictureExtensions + " files) in the folder";
  if (count > static_cast<std::size_t>(format::kMaxMediaCount))
    return folder + ": " + std::to_string(count) + " pictures; a package holds at most " +
           std::to_string(format::kMaxMediaCount) + " media files";
  return {};
}

namespace {

// A whole decimal number of 1..65535, digits only.
std::optional<int> Side(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

}  // namespace

std::string ParseMaxSize(const std::string& text, std::optional<MaxSize>& box) {
  if (text == "none") {
    box.reset();
    return {};
  }
  const auto x = text.find_first_of("xX");
  const auto width = x == std::string::npos ? std::nullopt : Side(std::string_view(text).substr(0, x));
  const auto height = x == std::string::npos ? std::nullopt : Side(std::string_view(text).substr(x + 1));
  if (!width || !height)
    return format::Quoted(text) + ": give WIDTHxHEIGHT in pixels (each 1 to 65535), such as 3840x2160, or none";
  box = MaxSize{*width, *height};
  return {};
}

std::string ParseBackground(const std::string& text, std::uint32_t& colour) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  std::uint32_t rgb = 0;
  bool ok = digits.size() == 6;
  for (const char c : digits) {
    const int value = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (value < 0) ok = false;
    rgb = rgb << 4 | static_cast<std::uint32_t>(value & 15);
  }
  if (!ok) return format::Quoted(text) + ": give a colour as RRGGBB in hexadecimal, such as 000000 (black)";
  colour = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
  return {};
}

std::string PngPathOf(const std::string& path) {
  const auto dot = path.find_last_of('.');
  const auto folder = path.find_last_of("\\/");
  const bool hasExtension = dot != std::string::npos && (folder == std::string::npos || dot > folder);
  return (hasExtension ? path.substr(0, dot) : path) + ".png";
}

format::SaverSettings SlideshowSettingsBlock(const format::SlideshowSettings& settings) {
  format::SaverSettings block;
  format::WriteSlideshowSettings(settings, block);
  return block;
}

std::string PictureListText(const std::vector<std::string>& mediaPaths) {
  std::string text;
  for (const std::string& path : mediaPaths) text += path + "\r\n";
  return text;
}

std::string SlideshowReadMe(const std::string& title, const format::SlideshowSettings& settings,
                            std::size_t pictures) {
  char colour[8];
  std::snprintf(colour, sizeof colour, "%02X%02X%02X", settings.Background & 0xFF,
                settings.Background >> 8 & 0xFF, settings.Background >> 16 & 0xFF);
  const bool fill = settings.Scaling == format::PictureScaling::kFill;
  return title + "\r\n\r\n"
         "A slideshow screen saver: it shows its " + std::to_string(pictures) +
         (pictures == 1 ? " picture" : " pictures") + (settings.Shuffle ? " in a shuffled order, " : " in turn, ") +
         std::to_string(settings.SecondsPerPicture) +
         " seconds each, until the mouse moves or a key is pressed. Each picture " +
         (fill ? "fills the screen (its edges may be cut off)" : "is shown whole (bars around it)") +
         "; the background is the colour " + colour + " (red, green, blue).\r\n\r\n"
         "Files in this folder:\r\n"
         "  " + std::string(format::kPictureListName) + "  the pictures in the order they are shown\r\n"
         "  " + std::string(format::kSettingsFileName) + "     the settings (seconds per picture, fit or fill,\r\n"
         "               shuffle, background colour)\r\n"
         "  " + std::string(format::kDefaultSettingsName) + "  the settings as first installed\r\n\r\n"
         "Change the settings in the Display control panel (Settings), or start the\r\n"
         "screen saver with /c. Remove it with Add or Remove Programs, or start it\r\n"
         "with /u.\r\n";
}

}  // namespace scrpack
