#include "scrpack/commands.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <functional>
#include <memory>
#include <sstream>

#include "format/picture_format.h"
#include "format/validation.h"
#include "scrpack/ansi.h"
#include "scrpack/builder.h"
#include "scrpack/extract.h"
#include "scrpack/files.h"
#include "scrpack/listing.h"
#include "scrpack/output_tree.h"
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

// The preview of a slideshow: the given picture, or the first one.
void AddPreview(Inputs& inputs, const SlideshowOptions& options, const std::string& firstPath,
                RandomInput& firstPicture, PackagePlan& plan) {
  const fs::path previewFile = options.preview.empty() ? fs::path() : fs::path(options.preview);
  const std::string previewName =
      options.preview.empty() ? firstPath : AnsiName(FileNameOf(options.preview), "preview");
  plan.header.InstallerType = PreviewTypeOf(previewName);
  if (plan.header.InstallerType == 0)
    throw UsageError(options.preview + ": a preview is a .bmp, .jpg or .jpeg picture");
  const std::string extension = previewName.substr(previewName.find_last_of('.'));
  plan.slots[format::slot::kPreview] = EntrySource{
      kSlideshowPreviewName + extension,
      previewFile.empty() ? &firstPicture : &inputs.Open(previewFile), Compression{}};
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
  const std::string arch = ArchName(options.arch);

  Inputs inputs;
  std::vector<MediaSource> media;
  const fs::path folder(options.dir);
  AddMediaFolder(inputs, folder, Compression{}, media, [](const fs::path& file) {
    return PictureFormatOf(PathText(file.filename())) != PictureFormat::kUnknown;
  });
  if (const std::string problem = PictureCountProblem(media.size(), PathText(folder)); !problem.empty())
    throw FileError(problem);
  std::vector<std::string> paths;
  for (const MediaSource& source : media) paths.push_back(source.path);

  PackagePlan plan;
  plan.header.Title = *title;
  plan.arch = options.arch;
  if (options.silent) {
    if (!options.preview.empty() || !options.licence.empty())
      throw UsageError("a silent installer shows neither a preview nor a licence");
    plan.header.InstallerType = format::installer_type::kSilent;
  } else {
    AddPreview(inputs, options, paths.front(), *media.front().input, plan);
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

  const format::SaverSettings settings = SlideshowSettingsBlock(options.seconds);
  plan.slots[format::slot::kSaverData] =
      EntrySource{kSlideshowDataName, &BuildDataInput(inputs, settings, media, WorkersOf(options.jobs)),
                  Compression{}};
  const Compression text{Method::kAuto, codec::LiteralMode::Ascii};
  plan.slots[9] = EntrySource{
      kSlideshowReadMeName,
      &inputs.Text(SlideshowReadMe(*title, options.seconds, media.size()), kSlideshowReadMeName), text};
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
