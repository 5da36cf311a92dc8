// scrpack: builds, lists, verifies and extracts screen saver installer files.
// The one place where errors become messages and exit codes.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

#include "scrpack/commands.h"
#include "scrpack/implode_ahead.h"

namespace {

using scrpack::ExitCode;

const std::map<std::string, scrpack::Method> kMethods = {{"auto", scrpack::Method::kAuto},
                                                         {"store", scrpack::Method::kStore},
                                                         {"implode", scrpack::Method::kImplode}};
const std::map<std::string, codec::LiteralMode> kModes = {{"binary", codec::LiteralMode::Binary},
                                                          {"ascii", codec::LiteralMode::Ascii}};

int Code(ExitCode code) { return static_cast<int>(code); }

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"scrpack: builds, lists, verifies and extracts screen saver installer files"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "scrpack 0.1.0");
  app.footer(
      "Exit codes: 0 success, 1 usage error, 2 bad file or I/O error, 3 verification found "
      "problems.");

  // Every file of a build is imploded on its own, so as many at once as
  // there are processors; the output is the same for any number.
  const unsigned processors = scrpack::ProcessorCount();
  const std::string jobsHelp =
      "Files imploded at once (default: the number of processors, here " + std::to_string(processors) +
      "); the output is the same for any number";

  scrpack::BuildOptions build;
  build.jobs = processors;
  CLI::App* buildCommand = app.add_subcommand("build", "Make an installer file from a manifest");
  buildCommand->add_option("manifest", build.manifest, "TOML manifest (see docs/scrpack.md)")
      ->required();
  buildCommand->add_option("-o,--output", build.output, "Installer file to write")->required();
  buildCommand->add_option(
      "--stubs", build.stubsDir,
      "Folder with install-<arch>.exe and impborl-<arch>.dll (default: $SCRPACK_STUBS, "
      "then the folder of scrpack)");
  buildCommand->add_option(
      "--input-dir", build.inputDir,
      "Folder the manifest's file names are relative to (default: the manifest's folder)");
  buildCommand->add_option("-j,--jobs", build.jobs, jobsHelp)->check(CLI::PositiveNumber);

  scrpack::SlideshowOptions slideshow;
  slideshow.jobs = processors;
  CLI::App* slideshowCommand = app.add_subcommand(
      "slideshow", "Make an installer of the slideshow screen saver from a folder of pictures");
  slideshowCommand
      ->add_option("dir", slideshow.dir,
                   std::string("Folder of pictures: ") + scrpack::kPictureExtensions + " (sub-folders kept)")
      ->required();
  slideshowCommand->add_option("--title", slideshow.title, "Title: names the screen saver file and its folder")
      ->required();
  slideshowCommand->add_option("-o,--output", slideshow.output, "Installer file to write")->required();
  slideshowCommand->add_option("--licence,--license", slideshow.licence,
                               "Licence text the user accepts before installing");
  slideshowCommand->add_option("--preview", slideshow.preview,
                               "Preview picture (any of the formats above; default: the first picture), "
                               "fitted into the installer's 350x150 preview as a JPEG");
  slideshowCommand->add_flag("--silent", slideshow.silent,
                             "Install at once without a window (no preview, no licence)");
  slideshowCommand
      ->add_option("--seconds", slideshow.settings.SecondsPerPicture, "Seconds per picture (default 10)")
      ->check(CLI::Range(1, 3600));
  bool fill = false;
  slideshowCommand->add_flag("--fill", fill,
                             "Pictures fill the screen, their edges cut off (default: whole, with bars)");
  slideshowCommand->add_flag("--shuffle", slideshow.settings.Shuffle, "Show the pictures in a shuffled order");
  slideshowCommand
      ->add_option("--background", "Colour of the bars and the preview's bars, RRGGBB in hex (default 000000)")
      ->type_name("RRGGBB")
      ->check([&slideshow](const std::string& text) {
        return scrpack::ParseBackground(text, slideshow.settings.Background);
      });
  slideshowCommand
      ->add_option("--max-size", "Pictures larger than WIDTHxHEIGHT are scaled down to fit (default 3840x2160); "
                                 "none keeps every picture as it is")
      ->type_name("WxH|none")
      ->check([&slideshow](const std::string& text) { return scrpack::ParseMaxSize(text, slideshow.maxSize); });
  slideshowCommand->add_option("--arch", slideshow.arch, "win32 (default) or win64")
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, scrpack::Arch>{{"win32", scrpack::Arch::kWin32}, {"win64", scrpack::Arch::kWin64}}));
  slideshowCommand->add_option("--stubs", slideshow.stubsDir,
                               "Folder with install-<arch>.exe, impborl-<arch>.dll and "
                               "slideshow-<arch>.scr (default: $SCRPACK_STUBS, then the folder of scrpack)");
  slideshowCommand->add_option("-j,--jobs", slideshow.jobs, jobsHelp)->check(CLI::PositiveNumber);

  std::string file;
  bool json = false;
  CLI::App* listCommand =
      app.add_subcommand("list", "Show the header, the slots and the media table");
  listCommand->add_option("file", file, "Installer file")->required();
  listCommand->add_flag("--json", json, "Print JSON for scripts");

  CLI::App* verifyCommand = app.add_subcommand(
      "verify", "Check an installer completely; one line per problem, exit 3 when any");
  verifyCommand->add_option("file", file, "Installer file")->required();

  std::string outputDir;
  CLI::App* extractCommand = app.add_subcommand(
      "extract", "Write every entry and media file where the installer would put them, below DIR");
  extractCommand->add_option("file", file, "Installer file")->required();
  extractCommand
      ->add_option("-d,--dir", outputDir, "Output folder (windows/ and install/ below it)")
      ->required();

  CLI::App* dataCommand =
      app.add_subcommand("data", "Saver data files (the media container of slot 8)");
  dataCommand->require_subcommand(1);

  scrpack::DataBuildOptions dataBuild;
  dataBuild.jobs = processors;
  CLI::App* dataBuildCommand = dataCommand->add_subcommand("build", "Make a saver data file");
  dataBuildCommand->add_option("-o,--output", dataBuild.output, "Saver data file to write")
      ->required();
  dataBuildCommand->add_option("--settings", dataBuild.settings,
                               "1240-byte settings block (default: zeros)");
  dataBuildCommand->add_option("--dir", dataBuild.dir,
                               "Add every file below this folder, with its relative path");
  dataBuildCommand->add_option(
      "media", dataBuild.media,
      "Media file as FILE or FILE=PATH (PATH: where it goes below the install folder, "
      "\"\\\" or \"/\" separated; default: FILE as given)");
  dataBuildCommand
      ->add_option("--method", dataBuild.compression.method, "auto (default), store or implode")
      ->transform(CLI::CheckedTransformer(kMethods));
  dataBuildCommand->add_option("--mode", dataBuild.compression.mode, "binary (default) or ascii")
      ->transform(CLI::CheckedTransformer(kModes));
  dataBuildCommand
      ->add_option("--dictionary", dataBuild.compression.dictionary, "1024, 2048 or 4096 (default)")
      ->check(CLI::IsMember({1024u, 2048u, 4096u}));
  dataBuildCommand->add_option("-j,--jobs", dataBuild.jobs, jobsHelp)->check(CLI::PositiveNumber);

  CLI::App* dataListCommand =
      dataCommand->add_subcommand("list", "Show a saver data file's media table");
  dataListCommand->add_option("file", file, "Saver data file")->required();
  dataListCommand->add_flag("--json", json, "Print JSON for scripts");

  CLI::App* dataVerifyCommand = dataCommand->add_subcommand(
      "verify", "Check a saver data file; one line per problem, exit 3 when any");
  dataVerifyCommand->add_option("file", file, "Saver data file")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and version print and succeed; anything else is a usage error.
    const int shown = app.exit(error);
    return shown == 0 ? Code(ExitCode::kOk) : Code(ExitCode::kUsage);
  }

  try {
    if (*buildCommand) {
      build.programDir = scrpack::ProgramFolder(argc > 0 ? argv[0] : nullptr);
      scrpack::RunBuild(build);
    } else if (*slideshowCommand) {
      slideshow.programDir = scrpack::ProgramFolder(argc > 0 ? argv[0] : nullptr);
      if (fill) slideshow.settings.Scaling = format::PictureScaling::kFill;
      scrpack::RunSlideshow(slideshow);
    } else if (*listCommand) {
      scrpack::RunList(file, json);
    } else if (*verifyCommand) {
      return Code(scrpack::RunVerify(file));
    } else if (*extractCommand) {
      scrpack::RunExtract(file, outputDir);
    } else if (*dataBuildCommand) {
      if (dataBuild.media.empty() && dataBuild.dir.empty() && dataBuild.settings.empty()) {
        std::cerr
            << "scrpack data build: nothing to put in: give media files, --dir or --settings\n";
        return Code(ExitCode::kUsage);
      }
      scrpack::RunDataBuild(dataBuild);
    } else if (*dataListCommand) {
      scrpack::RunDataList(file, json);
    } else if (*dataVerifyCommand) {
      return Code(scrpack::RunDataVerify(file));
    }
  } catch (const scrpack::Error& error) {
    std::cout.flush();
    std::cerr << "scrpack: " << error.what() << "\n";
    return Code(error.code());
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "scrpack: " << error.what() << "\n";
    return Code(ExitCode::kBadInput);
  }
  return Code(ExitCode::kOk);
}
