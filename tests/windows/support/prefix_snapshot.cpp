#include "support/prefix_snapshot.h"

#include <windows.h>

#include <cstdio>

#include "system/file_utils.h"

namespace {

// Recorded as its lines instead (see RecordSystemIni).
constexpr const char* kSystemIniName = "system.ini";

const char* const kUninstallPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

std::string Hex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

void RecordFolder(const std::string& folder, const std::string& systemIni,
                  std::map<std::string, std::string>& items) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::string path = folder + name + (isFolder ? "\\" : "");
    if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path.c_str(), -1, systemIni.c_str(),
                       -1) == CSTR_EQUAL)
      continue;
    const std::string attributes = "attributes " + Hex(found.dwFileAttributes);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      items[path] = "link, " + attributes;  // never entered: it may lead anywhere
    } else if (isFolder) {
      items[path] = "folder, " + attributes;
      RecordFolder(path, systemIni, items);
    } else {
      const unsigned long long size =
          (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
      items[path] = "file, " + std::to_string(size) + " bytes, " + attributes;
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

// Every line of the file, named by its section and key; a repeated name gets
// " #2", " #3", ... so that no line hides another.
void RecordSystemIni(const std::string& path, std::map<std::string, std::string>& items) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);

  std::string section;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;

    std::string name;
    std::string value;
    if (line.front() == '[') {
      section = line;
      name = "system.ini " + line;
      value = "section";
    } else if (const std::size_t equals = line.find('='); equals != std::string::npos) {
      name = "system.ini " + section + " " + line.substr(0, equals);
      value = line.substr(equals + 1);
    } else {
      name = "system.ini " + section + " " + line;
      value = "line";
    }
    std::string unique = name;
    for (int repeat = 2; items.count(unique) != 0; ++repeat)
      unique = name + " #" + std::to_string(repeat);
    items[unique] = value;
  }
}

std::string ValueText(DWORD type, const BYTE* data, DWORD size) {
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    std::string text(reinterpret_cast<const char*>(data), size);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return (type == REG_SZ ? "REG_SZ " : "REG_EXPAND_SZ ") + text;
  }
  std::string text = "type " + std::to_string(type);
  for (DWORD i = 0; i < size; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, " %02x", data[i]);
    text += byte;
  }
  return text;
}

void RecordKey(HKEY root, const std::string& rootName, const std::string& path,
               std::map<std::string, std::string>& items) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  const std::string name = rootName + "\\" + path + "\\";
  items[name] = "key";

  for (DWORD index = 0;; ++index) {
    char valueName[16384];
    DWORD nameLength = sizeof valueName;
    BYTE data[8192];
    DWORD size = sizeof data;
    DWORD type = 0;
    const LONG result =
        RegEnumValueA(key, index, valueName, &nameLength, nullptr, &type, data, &size);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result == ERROR_MORE_DATA) {
      items[name + " : " + std::string(valueName, nameLength)] = "value too large to record";
      continue;
    }
    if (result != ERROR_SUCCESS) break;
    items[name + " : " + std::string(valueName, nameLength)] = ValueText(type, data, size);
  }

  std::vector<std::string> children;
  for (DWORD index = 0;; ++index) {
    char child[256];
    DWORD length = sizeof child;
    if (RegEnumKeyExA(key, index, child, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    children.emplace_back(child, length);
  }
  RegCloseKey(key);
  for (const std::string& child : children) RecordKey(root, rootName, path + "\\" + child, items);
}

}  // namespace

PrefixSnapshot PrefixSnapshot::Take() {
  PrefixSnapshot snapshot;
  const std::string systemIni = WindowsFolder() + kSystemIniName;
  RecordFolder("C:\\", systemIni, snapshot.items_);
  RecordSystemIni(systemIni, snapshot.items_);
  RecordKey(HKEY_LOCAL_MACHINE, "HKLM", kUninstallPath, snapshot.items_);
  RecordKey(HKEY_CURRENT_USER, "HKCU", kUninstallPath, snapshot.items_);
  return snapshot;
}

std::vector<std::string> PrefixSnapshot::ChangesTo(const PrefixSnapshot& after) const {
  std::vector<std::string> changes;
  auto old = items_.begin();
  auto now = after.items_.begin();
  while (old != items_.end() || now != after.items_.end()) {
    if (now == after.items_.end() || (old != items_.end() && old->first < now->first)) {
      changes.push_back("removed " + old->first + " (" + old->second + ")");
      ++old;
    } else if (old == items_.end() || now->first < old->first) {
      changes.push_back("added " + now->first + " (" + now->second + ")");
      ++now;
    } else {
      if (old->second != now->second)
        changes.push_back("changed " + old->first + ": " + old->second + " -> " + now->second);
      ++old;
      ++now;
    }
  }
  return changes;
}
