#include "scrpack/manifest.h"

#include <toml++/toml.h>

#include <algorithm>
#include <initializer_list>
#include <set>

#include "format/package.h"
#include "format/saver_data.h"
#include "format/validation.h"
#include "scrpack/ansi.h"
#include "scrpack/errors.h"

namespace scrpack {

namespace {

// Reads one table of the manifest: typed look-ups that fail with the
// position of the value, and a final check that no unknown key is left.
class TableReader {
 public:
  TableReader(const toml::table& table, const std::string& source, std::string where)
      : table_(table), source_(source), where_(std::move(where)) {}

  [[noreturn]] void Fail(const toml::node& node, const std::string& problem) const {
    const auto& begin = node.source().begin;
    throw FileError(source_ + ":" + std::to_string(begin.line) + ":" +
                    std::to_string(begin.column) + ": " + problem);
  }

  [[noreturn]] void FailHere(const std::string& problem) const {
    Fail(table_, where_ + ": " + problem);
  }

  const toml::node* Find(std::string_view key) {
    used_.insert(std::string(key));
    return table_.get(key);
  }

  std::optional<std::string> String(std::string_view key) {
    const toml::node* node = Find(key);
    if (!node) return std::nullopt;
    if (!node->is_string()) Fail(*node, Label(key) + " must be a string");
    return node->value<std::string>();
  }

  std::optional<bool> Bool(std::string_view key) {
    const toml::node* node = Find(key);
    if (!node) return std::nullopt;
    if (!node->is_boolean()) Fail(*node, Label(key) + " must be true or false");
    return node->value<bool>();
  }

  std::optional<std::int64_t> Integer(std::string_view key) {
    const toml::node* node = Find(key);
    if (!node) return std::nullopt;
    if (!node->is_integer()) Fail(*node, Label(key) + " must be a whole number");
    return node->value<std::int64_t>();
  }

  const toml::table* Table(std::string_view key) {
    const toml::node* node = Find(key);
    if (!node) return nullptr;
    if (!node->is_table()) Fail(*node, Label(key) + " must be a table");
    return node->as_table();
  }

  const toml::array* Array(std::string_view key) {
    const toml::node* node = Find(key);
    if (!node) return nullptr;
    if (!node->is_array()) Fail(*node, Label(key) + " must be an array of tables");
    return node->as_array();
  }

  // The value's node, for errors about a value that has the right type.
  const toml::node& Node(std::string_view key) const { return *table_.get(key); }

  std::string Label(std::string_view key) const {
    return where_.empty() ? std::string(key) : where_ + "." + std::string(key);
  }

  void Finish() const {
    for (const auto& [key, node] : table_) {
      if (used_.contains(std::string(key.str()))) continue;
      const auto& begin = key.source().begin;
      throw FileError(source_ + ":" + std::to_string(begin.line) + ":" +
                      std::to_string(begin.column) + ": unknown key " + Label(key.str()));
    }
  }

 private:
  const toml::table& table_;
  const std::string& source_;
  std::string where_;
  std::set<std::string> used_;
};

std::string Ansi(TableReader& reader, std::string_view key, const std::string& value) {
  const auto ansi = Utf8ToAnsi(value);
  if (!ansi)
    reader.Fail(reader.Node(key),
                reader.Label(key) + " has characters that code page 1252 cannot hold");
  return *ansi;
}

Compression ReadCompression(TableReader& reader, Compression compression) {
  if (const auto method = reader.String("method")) {
    const auto parsed = MethodFromText(*method);
    if (!parsed)
      reader.Fail(reader.Node("method"),
                  reader.Label("method") + " must be auto, store or implode");
    compression.method = *parsed;
  }
  if (const auto mode = reader.String("mode")) {
    const auto parsed = ModeFromText(*mode);
    if (!parsed)
      reader.Fail(reader.Node("mode"), reader.Label("mode") + " must be binary or ascii");
    compression.mode = *parsed;
  }
  if (const auto dictionary = reader.Integer("dictionary")) {
    if (!ValidDictionary(*dictionary)) {
      reader.Fail(reader.Node("dictionary"),
                  reader.Label("dictionary") + " must be 1024, 2048 or 4096");
    }
    compression.dictionary = static_cast<unsigned>(*dictionary);
  }
  return compression;
}

std::string RequiredFile(TableReader& reader) {
  const auto file = reader.String("file");
  if (!file || file->empty()) reader.FailHere("needs a file");
  return *file;
}

std::string StoredName(TableReader& reader) {
  const auto name = reader.String("name");
  if (!name) return {};
  const std::string ansi = Ansi(reader, "name", *name);
  if (!format::IsPlainFileName(ansi) || ansi.size() > format::kMaxNameLength) {
    reader.Fail(reader.Node("name"),
                reader.Label("name") + " must be a plain file name of at most 255 bytes");
  }
  return ansi;
}

ManifestEntry ReadEntry(const toml::table& table, const std::string& source,
                        const std::string& where, std::size_t slotNumber,
                        const Compression& defaults) {
  TableReader reader(table, source, where);
  ManifestEntry entry;
  entry.slot = slotNumber;
  entry.file = RequiredFile(reader);
  entry.name = StoredName(reader);
  entry.compression = ReadCompression(reader, defaults);
  reader.Finish();
  return entry;
}

ManifestMedia ReadMedia(const toml::table& table, const std::string& source,
                        const std::string& where, const Compression& defaults) {
  TableReader reader(table, source, where);
  ManifestMedia media;
  media.file = RequiredFile(reader);
  if (const auto path = reader.String("path")) {
    std::string ansi = Ansi(reader, "path", *path);
    std::replace(ansi.begin(), ansi.end(), '/', '\\');
    if (!format::IsSafeMediaPath(ansi) || ansi.size() >= format::kMediaFileNameSize) {
      reader.Fail(
          reader.Node("path"),
          reader.Label("path") + " must be a relative path of plain names, at most 255 bytes");
    }
    media.path = ansi;
  }
  if (const auto type = reader.Integer("type")) {
    if (*type < 0 || *type > 255)
      reader.Fail(reader.Node("type"), reader.Label("type") + " must be 0..255");
    media.type = static_cast<std::uint8_t>(*type);
  }
  media.compression = ReadCompression(reader, defaults);
  reader.Finish();
  return media;
}

ManifestData ReadData(const toml::table& table, const std::string& source,
                      const Compression& defaults) {
  TableReader reader(table, source, "data");
  ManifestData data;
  data.file = reader.String("file").value_or("");
  data.settings = reader.String("settings").value_or("");
  data.mediaDir = reader.String("media_dir").value_or("");
  data.name = StoredName(reader);
  data.compression = ReadCompression(reader, defaults);
  data.mediaCompression = defaults;
  if (const toml::table* media = reader.Table("media_compression")) {
    TableReader inner(*media, source, "data.media_compression");
    data.mediaCompression = ReadCompression(inner, defaults);
    inner.Finish();
  }
  if (const toml::array* media = reader.Array("media")) {
    std::size_t index = 0;
    for (const toml::node& node : *media) {
      ++index;
      if (!node.is_table()) reader.Fail(node, "data.media must be an array of tables");
      data.media.push_back(ReadMedia(*node.as_table(), source,
                                     "data.media[" + std::to_string(index) + "]",
                                     data.mediaCompression));
    }
  }
  if (!data.file.empty() &&
      !(data.mediaDir.empty() && data.media.empty() && data.settings.empty())) {
    reader.FailHere("takes either a ready-made file or settings/media_dir/media, not both");
  }
  if (data.media.size() > static_cast<std::size_t>(format::kMaxMediaCount)) {
    reader.FailHere("has more than 108 media files");
  }
  reader.Finish();
  return data;
}

std::uint8_t ReadInstallerType(TableReader& reader) {
  const toml::node* node = reader.Find("type");
  if (!node) return format::installer_type::kBitmapPreview;
  if (node->is_integer()) {
    const auto value = node->value<std::int64_t>().value_or(-1);
    if (value < 0 || value > 255) reader.Fail(*node, "type must be 0..255");
    return static_cast<std::uint8_t>(value);
  }
  const std::string text = node->value<std::string>().value_or("");
  if (text == "bitmap") return format::installer_type::kBitmapPreview;
  if (text == "flash") return format::installer_type::kFlashPreview;
  if (text == "picture") return format::installer_type::kPicturePreview;
  if (text == "silent") return format::installer_type::kSilent;
  if (text == "jpeg") return format::installer_type::kJpegPreview;
  reader.Fail(*node, "type must be bitmap, flash, picture, silent, jpeg or a number 0..255");
}

// Tables naming one slot each.
constexpr std::pair<std::string_view, std::size_t> kEntryTables[] = {
    {"flash", format::slot::kFlashInstaller}, {"preview", format::slot::kPreview},
    {"license", format::slot::kLicense},      {"companion", format::slot::kCompanion},
    {"saver", format::slot::kSaver},          {"extra", format::slot::kUnused},
};

}  // namespace

std::optional<Method> MethodFromText(std::string_view text) {
  if (text == "auto") return Method::kAuto;
  if (text == "store") return Method::kStore;
  if (text == "implode") return Method::kImplode;
  return std::nullopt;
}

std::optional<codec::LiteralMode> ModeFromText(std::string_view text) {
  if (text == "binary") return codec::LiteralMode::Binary;
  if (text == "ascii") return codec::LiteralMode::Ascii;
  return std::nullopt;
}

bool ValidDictionary(std::int64_t size) { return size == 1024 || size == 2048 || size == 4096; }

const char* ArchName(Arch arch) { return arch == Arch::kWin64 ? "win64" : "win32"; }

Manifest ParseManifest(std::string_view text, const std::string& sourceName) {
  toml::table root;
  try {
    root = toml::parse(text, sourceName);
  } catch (const toml::parse_error& error) {
    const auto& begin = error.source().begin;
    throw FileError(sourceName + ":" + std::to_string(begin.line) + ":" +
                    std::to_string(begin.column) + ": " + std::string(error.description()));
  }

  TableReader reader(root, sourceName, "");
  Manifest manifest;
  const auto title = reader.String("title");
  if (!title) reader.Fail(root, "the manifest needs a title");
  manifest.title = Ansi(reader, "title", *title);
  if (manifest.title.size() > format::kTitleSize) {
    reader.Fail(reader.Node("title"), "title is " + std::to_string(manifest.title.size()) +
                                          " bytes long; the package holds at most 64");
  }
  if (!format::IsSafeTitle(manifest.title)) {
    reader.Fail(reader.Node("title"),
                "title names the install folder and the uninstall entry: it must not be empty "
                "and must be usable in a Windows folder name (see the manual)");
  }
  manifest.installerType = ReadInstallerType(reader);
  if (const auto arch = reader.String("arch")) {
    if (*arch == "win32") {
      manifest.arch = Arch::kWin32;
    } else if (*arch == "win64") {
      manifest.arch = Arch::kWin64;
    } else {
      reader.Fail(reader.Node("arch"), "arch must be win32 or win64");
    }
  }
  manifest.stub = reader.String("stub").value_or("");
  manifest.codec = reader.String("codec").value_or("");

  if (const toml::table* options = reader.Table("options")) {
    TableReader inner(*options, sourceName, "options");
    manifest.showLicense = inner.Bool("show_license").value_or(false);
    manifest.openCompanion = inner.Bool("open_companion").value_or(false);
    manifest.requireFlash = inner.Bool("require_flash").value_or(false);
    manifest.offerDisplayPanel = inner.Bool("offer_display_panel").value_or(false);
    inner.Finish();
  }

  Compression defaults;
  if (const toml::table* compression = reader.Table("compression")) {
    TableReader inner(*compression, sourceName, "compression");
    defaults = ReadCompression(inner, defaults);
    inner.Finish();
  }

  for (const auto& [key, slotNumber] : kEntryTables) {
    if (const toml::table* table = reader.Table(key)) {
      manifest.entries.push_back(
          ReadEntry(*table, sourceName, std::string(key), slotNumber, defaults));
    }
  }
  if (const toml::array* engines = reader.Array("engine")) {
    std::size_t index = 0;
    for (const toml::node& node : *engines) {
      if (!node.is_table()) reader.Fail(node, "engine must be an array of tables ([[engine]])");
      if (index == 3)
        reader.Fail(node, "there are three engine slots (9, 10, 11); this is a fourth engine file");
      manifest.entries.push_back(ReadEntry(*node.as_table(), sourceName,
                                           "engine[" + std::to_string(index + 1) + "]",
                                           format::slot::kFirstEngine + index, defaults));
      ++index;
    }
  }
  if (const toml::table* data = reader.Table("data"))
    manifest.data = ReadData(*data, sourceName, defaults);
  reader.Finish();
  return manifest;
}

}  // namespace scrpack
