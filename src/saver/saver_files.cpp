#include "saver/saver_files.h"

#include <windows.h>

#include <algorithm>

#include "common/file_stream.h"
#include "format/picture_format.h"
#include "format/validation.h"
#include "system/file_utils.h"

namespace {

constexpr std::int64_t kMaxListBytes = 1024 * 1024;

bool ReadBlock(const std::string& path, format::SaverSettings& block) {
  std::string bytes;
  if (!ReadSmallFile(path, format::kSettingsSize, bytes) || bytes.size() != format::kSettingsSize)
    return false;
  std::copy(bytes.begin(), bytes.end(), block.Bytes.begin());
  return true;
}

bool IsPicture(const std::string& path) { return PictureFormatOf(path) != PictureFormat::kUnknown; }

bool NameBefore(const std::string& a, const std::string& b) {
  return lstrcmpiA(a.c_str(), b.c_str()) < 0;
}

void ScanFolder(const std::string& folder, std::vector<std::string>& pictures) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> files, folders;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == ".." || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      continue;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      folders.push_back(name);
    else if (IsPicture(name))
      files.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(files.begin(), files.end(), NameBefore);
  std::sort(folders.begin(), folders.end(), NameBefore);
  for (const std::string& name : files) pictures.push_back(folder + name);
  for (const std::string& name : folders) ScanFolder(folder + name + "\\", pictures);
}

}  // namespace

SaverPlace FindSaverPlace() {
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  SaverPlace place;
  place.program = LongPathOf(std::string(buffer, length < sizeof buffer ? length : 0));
  std::string name = place.program.substr(place.program.find_last_of("\\/:") + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && lstrcmpiA(name.substr(dot).c_str(), ".scr") == 0) name.erase(dot);
  place.title = name;
  place.installFolder = WindowsFolder() + place.title + " dir\\";
  return place;
}

format::SlideshowSettings LoadSettings(const std::string& installFolder) {
  for (const char* name : {format::kSettingsFileName.data(), format::kDefaultSettingsName}) {
    format::SaverSettings block;
    if (ReadBlock(installFolder + name, block) && format::IsSlideshowBlock(block))
      return format::ReadSlideshowSettings(block);
  }
  return {};
}

unsigned long SaveSettings(const std::string& installFolder, const format::SlideshowSettings& settings) {
  const std::string path = installFolder + std::string(format::kSettingsFileName);
  format::SaverSettings block;
  if (!ReadBlock(path, block)) block = {};
  format::WriteSlideshowSettings(settings, block);
  FileStream file;
  StatusCode code = file.Create(path);
  std::size_t done = 0;
  if (code == 0) code = file.Write(block.Bytes.data(), block.Bytes.size(), done);
  const StatusCode closed = file.Close();
  if (code == 0 && done != block.Bytes.size()) code = ERROR_WRITE_FAULT;
  if (code == 0) code = closed;
  return static_cast<unsigned long>(code);
}

std::vector<std::string> FindPictures(const std::string& installFolder) {
  std::vector<std::string> pictures;
  std::string list;
  if (!ReadSmallFile(installFolder + format::kPictureListName, kMaxListBytes, list)) {
    ScanFolder(installFolder, pictures);
    return pictures;
  }
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A list that a user edited must not lead the saver out of its folder.
    if (format::IsSafeMediaPath(line) && IsPicture(line)) pictures.push_back(installFolder + line);
  }
  return pictures;
}
