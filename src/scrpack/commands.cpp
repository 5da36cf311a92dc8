#include "scrpack/commands.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "format/picture_format.h"
#include "format/validation.h"
#include "scrpack/ansi.h"
#include "scrpack/builder.h"
#include "scrpack/extract.h"
#include "scrpack/files.h"
#include "scrpack/listing.h"
#include "scrpack/output_tree.h"
#include "scrpack/pictures.h"
#include "scrpack/progress.h"
#include "scrpack/reader.h"
#include "format/slideshow_settings.h"
#include "scrpack/slideshow.h"
#include "scrpack/verify.h"

namespace scrpack {

namespace fs = std::filesystem;

namespace {

// Inputs stay open, at fixed addresses, for the whole command.
class Inputs {
 public:
  RandomInput& Open(const fs::path& path) {
    inputs_.push_back(std::make_unique<InputFile>(path));
    return *inputs_.back();
  }
  // Bytes made here, read like a file called `name`.
  RandomInput& Text(const std::string& bytes, const std::string& name) {
    auto stream = std::make_unique<std::stringstream>(bytes, std::ios::in | std::ios::out | std::ios::binary);
    scratches_.push_back(std::move(stream));
    return Keep(std::make_unique<StreamInput>(*scratches_.back(), name));
  }
  // Bytes made here, kept in a temporary file: scaled pictures are megabytes each.
  RandomInput& Made(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    std::iostream& scratch = Scratch();
    scratch.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    scratch.flush();
    if (!scratch) throw FileError(name + ": cannot write its temporary file");
    return Keep(std::make_unique<StreamInput>(scratch, name));
  }
  RandomInput& Keep(std::unique_ptr<RandomInput> input) {
    inputs_.push_back(std::move(input));
    return *inputs_.back();
  }
  std::iostream& Scratch() {
    scratches_.push_back(ScratchFile());
    return *scratches_.back();
  }

 private:
  // Declared first, destroyed last: the inputs may read from them.
  std::vector<std::unique_ptr<std::iostream>> scratches_;
  std::vector<std::unique_ptr<RandomInput>> inputs_;
};

std::string AnsiName(const std::string& utf8, const std::string& what) {
  const auto ansi = Utf8ToAnsi(utf8);
  if (!ansi)
    throw PlanError(what + " " + format::Quoted(utf8) +
                    " has characters that code page 1252 cannot hold");
  return *ansi;
}

std::string FileNameOf(const std::string& utf8Path) {
  return PathText(PathFromUtf8(utf8Path).filename());
}

format::SaverSettings ReadSettings(Inputs& inputs, const fs::path& path) {
  format::SaverSettings settings;
  if (path.empty()) return settings;
  RandomInput& input = inputs.Open(path);
  if (input.Size() != format::kSettingsSize) {
    throw PlanError(input.Name() + ": a settings block is " +
                    std::to_string(format::kSettingsSize) + " bytes, this file has " +
                    std::to_string(input.Size()));
  }
  input.ReadAt(0, settings.Bytes);
  return settings;
}

// Every regular file below `root`, with its relative path in "\" form, in a
// stable order.
void AddMediaFolder(Inputs& inputs, const fs::path& root, const Compression& compression,
                    std::vector<MediaSource>& media,
                    const std::function<bool(const fs::path&)>& wanted = {}) {
  std::error_code error;
  if (!fs::is_directory(root, error)) throw FileError(PathText(root) + ": no such folder");
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file() && (!wanted || wanted(it->path()))) files.push_back(it->path());
  }
  if (error) throw FileError(PathText(root) + ": cannot list the folder: " + error.message());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::string path;
    for (const fs::path& part : file.lexically_relative(root)) {
      if (!path.empty()) path += '\\';
      path += PathText(part);
    }
    media.push_back({AnsiName(path, "media path"), &inputs.Open(file), compression, 0});
  }
}

MediaSource MediaFromManifest(Inputs& inputs, const fs::path& base, const ManifestMedia& item) {
  std::string path = item.path;
  if (path.empty()) {
    path = AnsiName(item.file, "media file");
    std::replace(path.begin(), path.end(), '/', '\\');
  }
  return {path, &inputs.Open(base / PathFromUtf8(item.file)), item.compression, item.type};
}

Workers WorkersOf(unsigned jobs) { return {jobs, ScratchFile}; }

// Builds the saver data file into a temporary file and gives it as an input.
RandomInput& BuildDataInput(Inputs& inputs, format::SaverSettings settings,
                            const std::vector<MediaSource>& media, const Workers& workers) {
  std::uint64_t total = 0;
  for (const MediaSource& source : media) total += source.input->Size();
  std::iostream& scratch = inputs.Scratch();
  std::uint64_t size = 0;
  {
    ProgressDisplay progress("saver data", total);
    size = BuildSaverData(std::move(settings), media, scratch, "saver data file (temporary)",
                          progress.Callback(), workers);
  }
  RandomInput& whole =
      inputs.Keep(std::make_unique<StreamInput>(scratch, "saver data file (temporary)"));
  return inputs.Keep(std::make_unique<WindowInput>(whole, 0, size, "saver data file"));
}

fs::path DefaultStub(const std::string& stubsDir, const fs::path& programDir,
                     const std::string& fileName, const char* what) {
  fs::path folder;
  std::string from;
  if (!stubsDir.empty()) {
    folder = fs::path(stubsDir), from = "--stubs";
  } else if (const char* variable = std::getenv(kStubsVariable); variable && *variable) {
    folder = fs::path(variable), from = kStubsVariable;
  } else {
    folder = programDir, from = "the folder of scrpack";
  }
  const fs::path path = folder / fileName;
  std::error_code error;
  if (!fs::is_regular_file(path, error)) {
    throw FileError(
        PathText(path) + ": no default " + what + " here (looked in " + from +
        "); give --stubs DIR or set " + kStubsVariable +
        " to a folder with install-<arch>.exe, impborl-<arch>.dll and slideshow-<arch>.scr, or "
        "name the file in the manifest (stub = ..., codec = ...)");
  }
  return path;
}

void PrintProblems(const std::string& name, const format::Problems& problems) {
  for (const format::Problem& problem : problems)
    std::cout << name << ": " << problem.message << "\n";
}

// The whole of an input, for decoding. Far beyond any picture's size, a
// file is refused rather than read into memory.
std::vector<std::uint8_t> ReadWhole(RandomInput& input) {
  constexpr std::uint64_t kLimit = 1ull << 30;
  if (input.Size() > kLimit)
    throw FileError(input.Name() + ": " + std::to_string(input.Size()) +
                    " bytes; pictures above 1 GiB are refused");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(input.Size()));
  input.ReadAt(0, bytes);
  return bytes;
}

// The picture as it is meant to be seen: a camera JPEG turned upright.
Picture UprightPicture(const std::vector<std::uint8_t>& bytes, PictureFormat format, const std::string& name) {
  Picture picture = DecodePicture(bytes, format, name);
  if (format == PictureFormat::kJpeg) return Oriented(std::move(picture), format::JpegOrientation(bytes));
  return picture;
}

std::string ToLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string BoxText(const MaxSize& box) { return std::to_string(box.width) + "x" + std::to_string(box.height); }

// Scales pictures larger than the box down to fit it (each picture in turn:
// one decoded picture in memory at a time), and makes the preview of the
// first when it is wanted. Notes go to stdout.
std::vector<std::uint8_t> PreparePictures(Inputs& inputs, const SlideshowOptions& options,
                                          std::vector<MediaSource>& media, bool previewFromFirst) {
  std::vector<std::uint8_t> preview;
  std::set<std::string> taken;  // media paths in use, compared as Windows does
  for (const MediaSource& source : media) taken.insert(ToLower(source.path));
  std::size_t scaled = 0;
  std::uint64_t before = 0, after = 0, total = 0;
  std::vector<std::string> notes;  // printed after the progress line is gone
  for (const MediaSource& source : media) total += source.input->Size();
  {
    ProgressDisplay progress("reading pictures", options.maxSize ? total : 0);
    const ProgressFn advance = progress.Callback();
    for (std::size_t i = 0; i < media.size(); ++i) {
      MediaSource& source = media[i];
      const bool makesPreview = i == 0 && previewFromFirst;
      if (!options.maxSize && !makesPreview) continue;
      const PictureFormat format = PictureFormatOf(source.path);
      const std::string& name = source.input->Name();
      const std::vector<std::uint8_t> bytes = ReadWhole(*source.input);
      Picture picture = UprightPicture(bytes, format, name);
      if (advance) advance(bytes.size());
      if (makesPreview) preview = EncodeJpeg(PreviewOf(picture, options.settings.Background), kJpegQuality);
      if (!options.maxSize) continue;
      const MaxSize& box = *options.maxSize;
      if (picture.width <= box.width && picture.height <= box.height) continue;

      std::string path = source.path;
      std::vector<std::uint8_t> smaller;
      const Picture resized = Resized(picture, FitInside({picture.width, picture.height}, {box.width, box.height}));
      picture = Picture();  // the full-size pixels are not needed any more
      switch (format) {
        case PictureFormat::kJpeg:
          smaller = EncodeJpeg(resized, kJpegQuality);
          break;
        case PictureFormat::kBitmap:
          smaller = EncodeBmp(resized);
          break;
        case PictureFormat::kPng:
          smaller = EncodePng(resized);
          break;
        case PictureFormat::kGif:
        case PictureFormat::kTiff:
        case PictureFormat::kUnknown:
          path = PngPathOf(source.path);
          if (taken.count(ToLower(path))) {
            notes.push_back("kept " + name + " as it is: its scaled copy would be " + format::Quoted(path) +
                            ", the name of another picture");
            continue;
          }
          taken.insert(ToLower(path));
          smaller = EncodePng(resized);
          break;
      }
      ++scaled;
      before += source.input->Size();
      after += smaller.size();
      source.input = &inputs.Made(smaller, name + " (scaled)");
      source.path = path;
    }
  }
  for (const std::string& note : notes) std::cout << note << "\n";
  if (options.maxSize) {
    const std::string box = BoxText(*options.maxSize);
    if (scaled == 0) {
      std::cout << "every picture fits " << box << " as it is\n";
    } else {
      std::cout << "scaled " << scaled << " of " << media.size() << " pictures to fit " << box << ": " << before
                << " -> " << after << " bytes ("
                << (after <= before ? std::to_string(before - after) + " saved)\n"
                                    : std::to_string(after - before) + " more)\n");
    }
  }
  return preview;
}

// The preview of a slideshow, from the given picture or the first one: a
// JPEG of the installer's preview size.
void AddPreview(Inputs& inputs, const SlideshowOptions& options, std::vector<std::uint8_t> firstPreview,
                PackagePlan& plan) {
  std::vector<std::uint8_t> preview = std::move(firstPreview);
  if (!options.preview.empty()) {
    RandomInput& input = inputs.Open(fs::path(options.preview));
    const PictureFormat format = PictureFormatOf(input.Name());
    preview = EncodeJpeg(PreviewOf(UprightPicture(ReadWhole(input), format, input.Name()),
                                   options.settings.Background),
                         kJpegQuality);
  }
  plan.header.InstallerType = format::installer_type::kJpegPreview;
  const std::string name = std::string(kSlideshowPreviewName) + ".jpg";
  plan.slots[format::slot::kPreview] = EntrySource{name, &inputs.Made(preview, name), Compression{}};
}

}  // namespace

fs::path ProgramFolder(const char* argv0) {
  std::error_code error;
#ifndef _WIN32
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) return self.parent_path();
#endif
  if (!argv0) return fs::current_path(error);
  return fs::absolute(fs::path(argv0), error).parent_path();
}

void RunBuild(const BuildOptions& options) {
  const fs::path manifestPath(options.manifest);
  const std::string manifestName = PathText(manifestPath);
  const Manifest manifest = ParseManifest(ReadTextFile(manifestPath), manifestName);
  const fs::path base =
      options.inputDir.empty() ? manifestPath.parent_path() : fs::path(options.inputDir);
  const std::string arch = ArchName(manifest.arch);

  Inputs inputs;
  PackagePlan plan;
  try {
    plan.header.Title = manifest.title;
    plan.header.InstallerType = manifest.installerType;
    plan.header.ShowLicense = manifest.showLicense;
    plan.header.OpenCompanion = manifest.openCompanion;
    plan.header.RequireFlash = manifest.requireFlash;
    plan.header.OfferDisplayPanel = manifest.offerDisplayPanel;
    plan.arch = manifest.arch;

    plan.stub = &inputs.Open(manifest.stub.empty()
                                 ? DefaultStub(options.stubsDir, options.programDir, "install-" + arch + ".exe", "installer")
                                 : base / PathFromUtf8(manifest.stub));
    plan.slots[format::slot::kCodec] =
        EntrySource{std::string(format::kCodecEntryName),
                    &inputs.Open(manifest.codec.empty()
                                     ? DefaultStub(options.stubsDir, options.programDir, "impborl-" + arch + ".dll", "codec")
                                     : base / PathFromUtf8(manifest.codec)),
                    Compression{Method::kStore}};

    for (const ManifestEntry& item : manifest.entries) {
      std::string name = item.name;
      if (name.empty()) {
        name = item.slot == format::slot::kFlashInstaller
                   ? std::string(format::kFlashInstallerName)
                   : AnsiName(FileNameOf(item.file), "file name");
      }
      plan.slots[item.slot] =
          EntrySource{name, &inputs.Open(base / PathFromUtf8(item.file)), item.compression};
    }

    if (manifest.data) {
      const ManifestData& data = *manifest.data;
      RandomInput* input = nullptr;
      std::string name = data.name;
      if (!data.file.empty()) {
        input = &inputs.Open(base / PathFromUtf8(data.file));
        if (name.empty()) name = AnsiName(FileNameOf(data.file), "file name");
      } else {
        std::vector<MediaSource> media;
        if (!data.mediaDir.empty()) {
          AddMediaFolder(inputs, base / PathFromUtf8(data.mediaDir), data.mediaCompression, media);
        }
        for (const ManifestMedia& item : data.media)
          media.push_back(MediaFromManifest(inputs, base, item));
        const format::SaverSettings settings = ReadSettings(
            inputs, data.settings.empty() ? fs::path() : base / PathFromUtf8(data.settings));
        input = &BuildDataInput(inputs, settings, media, WorkersOf(options.jobs));
        if (name.empty()) name = "media.dat";
      }
      plan.slots[format::slot::kSaverData] = EntrySource{name, input, data.compression};
    }

    AtomicOutput output{fs::path(options.output)};
    BuiltPackage built;
    {
      ProgressDisplay progress("building " + output.Name(), InputBytes(plan));
      built = BuildPackage(plan, output.Stream(), output.Name(), progress.Callback(),
                           WorkersOf(options.jobs));
    }
    output.Commit(built.size);
    std::size_t present = 0;
    for (const auto& entry : built.header.Entries) present += entry.Present();
    std::cout << output.Name() << ": " << built.size << " bytes, " << present << " entries\n";
  } catch (const PlanError& error) {
    throw FileError(manifestName + ": " + error.what());
  }
}

void RunSlideshow(const SlideshowOptions& options) {
  const auto title = Utf8ToAnsi(options.title);
  if (!title) throw UsageError("the title has characters that code page 1252 cannot hold");
  if (const std::string problem = SlideshowTitleProblem(*title); !problem.empty())
    throw UsageError(problem);
  if (options.silent && (!options.preview.empty() || !options.licence.empty()))
    throw UsageError("a silent installer shows neither a preview nor a licence");
  if (!options.preview.empty()) {
    const PictureFormat format = PictureFormatOf(PathText(fs::path(options.preview).filename()));
    if (format == PictureFormat::kUnknown)
      throw UsageError(options.preview + ": --preview takes a picture (" + kPictureExtensions + ")");
  }
  const std::string arch = ArchName(options.arch);

  Inputs inputs;
  std::vector<MediaSource> media;
  const fs::path folder(options.dir);
  std::vector<std::string> skipped;
  AddMediaFolder(inputs, folder, Compression{}, media, [&](const fs::path& file) {
    if (PictureFormatOf(PathText(file.filename())) != PictureFormat::kUnknown) return true;
    skipped.push_back(PathText(file.lexically_relative(folder)));
    return false;
  });
  std::sort(skipped.begin(), skipped.end());
  for (const std::string& name : skipped)
    std::cout << "skipped " << name << ": not a picture (" << kPictureExtensions << ")\n";
  if (const std::string problem = PictureCountProblem(media.size(), PathText(folder)); !problem.empty())
    throw FileError(problem);
  const bool previewFromFirst = !options.silent && options.preview.empty();
  std::vector<std::uint8_t> firstPreview = PreparePictures(inputs, options, media, previewFromFirst);
  std::vector<std::string> paths;
  for (const MediaSource& source : media) paths.push_back(source.path);

  PackagePlan plan;
  plan.header.Title = *title;
  plan.arch = options.arch;
  if (options.silent) {
    plan.header.InstallerType = format::installer_type::kSilent;
  } else {
    AddPreview(inputs, options, std::move(firstPreview), plan);
  }
  if (!options.licence.empty()) {
    plan.header.ShowLicense = 1;
    plan.slots[format::slot::kLicense] =
        EntrySource{"licence.txt", &inputs.Open(fs::path(options.licence)),
                    Compression{Method::kAuto, codec::LiteralMode::Ascii}};
  }

  plan.stub = &inputs.Open(DefaultStub(options.stubsDir, options.programDir, "install-" + arch + ".exe", "installer"));
  plan.slots[format::slot::kCodec] = EntrySource{
      std::string(format::kCodecEntryName),
      &inputs.Open(DefaultStub(options.stubsDir, options.programDir, "impborl-" + arch + ".dll", "codec")),
      Compression{Method::kStore}};
  // The uninstall entry starts Windows folder + title + ".scr", so that is its name.
  plan.slots[format::slot::kSaver] = EntrySource{
      *title + ".scr",
      &inputs.Open(DefaultStub(options.stubsDir, options.programDir, "slideshow-" + arch + ".scr",
                               "slideshow screen saver")),
      Compression{}};

  const format::SaverSettings settings = SlideshowSettingsBlock(options.settings);
  plan.slots[format::slot::kSaverData] =
      EntrySource{kSlideshowDataName, &BuildDataInput(inputs, settings, media, WorkersOf(options.jobs)),
                  Compression{}};
  const Compression text{Method::kAuto, codec::LiteralMode::Ascii};
  plan.slots[9] = EntrySource{
      kSlideshowReadMeName,
      &inputs.Text(SlideshowReadMe(*title, options.settings, media.size()), kSlideshowReadMeName), text};
  const std::string defaults(settings.Bytes.begin(), settings.Bytes.end());
  plan.slots[10] = EntrySource{format::kDefaultSettingsName,
                               &inputs.Text(defaults, format::kDefaultSettingsName), Compression{}};
  plan.slots[11] = EntrySource{format::kPictureListName,
                               &inputs.Text(PictureListText(paths), format::kPictureListName), text};

  AtomicOutput output{fs::path(options.output)};
  BuiltPackage built;
  {
    ProgressDisplay progress("building " + output.Name(), InputBytes(plan));
    built = BuildPackage(plan, output.Stream(), output.Name(), progress.Callback(),
                         WorkersOf(options.jobs));
  }
  output.Commit(built.size);
  std::cout << output.Name() << ": " << built.size << " bytes, slideshow \"" << options.title
            << "\" with " << media.size() << (media.size() == 1 ? " picture\n" : " pictures\n");
}

void RunDataBuild(const DataBuildOptions& options) {
  Inputs inputs;
  std::vector<MediaSource> media;
  if (!options.dir.empty())
    AddMediaFolder(inputs, fs::path(options.dir), options.compression, media);
  for (const std::string& argument : options.media) {
    const auto equals = argument.find('=');
    ManifestMedia item;
    item.file = argument.substr(0, equals);
    if (equals != std::string::npos) {
      item.path = AnsiName(argument.substr(equals + 1), "media path");
      std::replace(item.path.begin(), item.path.end(), '/', '\\');
    }
    item.compression = options.compression;
    media.push_back(MediaFromManifest(inputs, fs::path(), item));
  }
  const format::SaverSettings settings = ReadSettings(inputs, fs::path(options.settings));

  AtomicOutput output{fs::path(options.output)};
  std::uint64_t total = 0;
  for (const MediaSource& source : media) total += source.input->Size();
  std::uint64_t size = 0;
  {
    ProgressDisplay progress("building " + output.Name(), total);
    size = BuildSaverData(settings, media, output.Stream(), output.Name(), progress.Callback(),
                          WorkersOf(options.jobs));
  }
  output.Commit(size);
  std::cout << output.Name() << ": " << size << " bytes, " << media.size() << " media files\n";
}

void RunList(const std::string& file, bool json) {
  InputFile input{fs::path(file)};
  PackageListing listing;
  listing.fileName = input.Name();
  listing.package = ReadPackage(input);
  const format::PackageEntry& dataEntry = listing.package.header.Entries[format::slot::kSaverData];
  if (listing.package.sound[format::slot::kSaverData]) {
    EntryInput data = OpenEntry(input, format::slot::kSaverData, dataEntry, ScratchFile);
    if (data.fault) {
      listing.dataError = data.fault->text;
    } else {
      listing.data = ReadSaverData(*data.input);
    }
  }
  if (json) {
    std::cout << PackageJson(listing).dump(2) << "\n";
  } else {
    PrintPackage(std::cout, listing);
  }
}

void RunDataList(const std::string& file, bool json) {
  InputFile input{fs::path(file)};
  const SaverDataView view = ReadSaverData(input);
  if (json) {
    std::cout << SaverDataJson(input.Name(), view).dump(2) << "\n";
  } else {
    PrintSaverData(std::cout, input.Name(), view);
  }
}

ExitCode RunVerify(const std::string& file) {
  InputFile input{fs::path(file)};
  format::Problems problems;
  format::Problems warnings;
  {
    ProgressDisplay progress("verifying " + input.Name(), input.Size());
    problems = VerifyPackage(input, ScratchFile, progress.Callback(), &warnings);
  }
  for (const format::Problem& warning : warnings)
    std::cout << input.Name() << ": warning: " << warning.message << "\n";
  if (problems.empty()) {
    std::cout << input.Name() << ": sound\n";
    return ExitCode::kOk;
  }
  PrintProblems(input.Name(), problems);
  return ExitCode::kVerifyFailed;
}

ExitCode RunDataVerify(const std::string& file) {
  InputFile input{fs::path(file)};
  format::Problems problems;
  {
    ProgressDisplay progress("verifying " + input.Name(), input.Size());
    problems = VerifySaverData(input, progress.Callback());
  }
  if (problems.empty()) {
    std::cout << input.Name() << ": sound\n";
    return ExitCode::kOk;
  }
  PrintProblems(input.Name(), problems);
  return ExitCode::kVerifyFailed;
}

namespace {

// The output folder is made only once the package passed validation.
class LazyTree : public OutputTree {
 public:
  explicit LazyTree(fs::path root) : root_(std::move(root)) {}
  std::unique_ptr<OutputFile> Create(const std::vector<std::string>& parts) override {
    return Tree().Create(parts);
  }
  std::unique_ptr<RandomInput> Open(const std::vector<std::string>& parts) override {
    return Tree().Open(parts);
  }

 private:
  OutputTree& Tree() {
    if (!tree_) tree_ = OpenOutputTree(root_);
    return *tree_;
  }
  fs::path root_;
  std::unique_ptr<OutputTree> tree_;
};

}  // namespace

void RunExtract(const std::string& file, const std::string& dir) {
  InputFile input{fs::path(file)};
  LazyTree tree{fs::path(dir)};
  std::vector<std::string> written;
  format::Problems skipped;
  {
    ProgressDisplay progress("extracting " + input.Name(), input.Size());
    written = ExtractPackage(input, tree, ScratchFile, progress.Callback(), &skipped);
  }
  for (const std::string& path : written) std::cout << path << "\n";
  for (const format::Problem& problem : skipped)
    std::cerr << input.Name() << ": skipped " << problem.message << "\n";
}

}  // namespace scrpack
