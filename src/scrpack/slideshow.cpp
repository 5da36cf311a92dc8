#include "scrpack/slideshow.h"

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
  if (count == 0) return folder + ": no pictures (.bmp, .jpg or .jpeg files) in the folder";
  if (count > static_cast<std::size_t>(format::kMaxMediaCount))
    return folder + ": " + std::to_string(count) + " pictures; a package holds at most " +
           std::to_string(format::kMaxMediaCount) + " media files";
  return {};
}

std::uint8_t PreviewTypeOf(const std::string& name) {
  switch (PictureFormatOf(name)) {
    case PictureFormat::kBitmap:
      return format::installer_type::kBitmapPreview;
    case PictureFormat::kJpeg:
      return format::installer_type::kJpegPreview;
    case PictureFormat::kUnknown:
      break;
  }
  return 0;
}

format::SaverSettings SlideshowSettingsBlock(std::int32_t secondsPerPicture) {
  format::SaverSettings block;
  format::SlideshowSettings settings;
  settings.SecondsPerPicture = secondsPerPicture;
  format::WriteSlideshowSettings(settings, block);
  return block;
}

std::string PictureListText(const std::vector<std::string>& mediaPaths) {
  std::string text;
  for (const std::string& path : mediaPaths) text += path + "\r\n";
  return text;
}

std::string SlideshowReadMe(const std::string& title, std::int32_t secondsPerPicture,
                            std::size_t pictures) {
  return title + "\r\n\r\n"
         "A slideshow screen saver: it shows its " + std::to_string(pictures) +
         (pictures == 1 ? " picture" : " pictures") + " in turn, " +
         std::to_string(secondsPerPicture) +
         " seconds each, until the mouse moves or a key is pressed.\r\n\r\n"
         "Files in this folder:\r\n"
         "  " + std::string(format::kPictureListName) + "  the pictures in the order they are shown\r\n"
         "  " + std::string(format::kSettingsFileName) + "     the settings (seconds per picture)\r\n"
         "  " + std::string(format::kDefaultSettingsName) + "  the settings as first installed\r\n\r\n"
         "Change the time per picture in the Display control panel (Settings), or start\r\n"
         "the screen saver with /c. Remove it with Add or Remove Programs, or start it\r\n"
         "with /u.\r\n";
}

}  // namespace scrpack
