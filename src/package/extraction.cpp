#include "package/extraction.h"

#include <windows.h>

#include <new>
#include <optional>
#include <vector>

#include "common/file_stream.h"
#include "common/installer_context.h"
#include "common/report.h"
#include "common/texts.h"
#include "common/user.h"
#include "format/validation.h"
#include "package/pk_stuff.h"
#include "system/file_utils.h"

namespace {

// What one call has done so far; it decides the report and the clean-up.
struct Extraction {
  std::string destination;
  bool removalReported = false;  // the older copy went through the retrying delete
  bool created = false;          // the destination file exists because of this call
  bool ioError = false;          // a file operation failed: always reported
};

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Exactly ".dll", case included: library files in use are left alone quietly,
// everything else goes through the retrying delete that tells the user.
bool HasExactDllExtension(const std::string& path) {
  const std::string name = FileNameOf(path);
  const std::size_t dot = name.find_last_of('.');
  return dot != std::string::npos && name.compare(dot, std::string::npos, ".dll") == 0;
}

StatusCode IoError(Extraction& state, StatusCode code) {
  state.ioError = true;
  return code;
}

StatusCode WriteEntry(InstallerContext& context, std::size_t slot,
                      const format::PackageEntry& entry, FileStream& package, bool showProgress,
                      Extraction& state) {
  if (!entry.Present()) return status::kEntryAbsent;

  // The header was checked at startup; the entry is checked again here because
  // this is the one door to the disk.
  std::int64_t packageSize = 0;
  if (const StatusCode code = package.Size(packageSize)) return IoError(state, code);
  format::Problems problems;
  format::ValidateEntry(slot, entry, packageSize, problems);
  if (!problems.empty()) return problems.front().code;

  if (const StatusCode code = package.Seek(entry.StartOffset)) return IoError(state, code);

  const format::Destination destination = *format::DestinationOf(entry);
  state.destination = (destination.folder == format::DestinationFolder::Windows
                           ? context.windowsFolder
                           : context.installFolder) +
                      destination.fileName;

  if (showProgress) context.user.StepProgress();

  if (HasExactDllExtension(state.destination)) {
    if (const StatusCode code = ForceDeleteFile(state.destination)) return code;
  } else {
    state.removalReported = true;
    if (const StatusCode code = DeleteFileWithRetries(context.user, state.destination, true))
      return code;
  }

  const auto length = static_cast<std::size_t>(entry.StoredLength());
  std::vector<std::uint8_t> buffer;
  try {
    buffer.resize(length);
  } catch (const std::bad_alloc&) {
    return status::kNoMemory;
  }

  if (entry.Imploded()) {
    {
      TCompressor compressor(context.user);
      if (!compressor.FAvailable()) return status::kCompressorUnavailable;
      std::size_t got = 0;
      if (const StatusCode code = package.Read(buffer.data(), length, got))
        return IoError(state, code);
      if (got < length) return status::kShortTransfer;
      // The adapter reports its own failures; the size check below decides.
      compressor.ExplodeToFile(state.destination, buffer.data(), length,
                               static_cast<std::uint64_t>(entry.UnpackedSize));
    }  // the library is unloaded here, before the check
    std::int64_t size = 0;
    if (!FileSizeOf(state.destination, size)) return status::kFileNotFound;
    state.created = true;
    return size == entry.UnpackedSize ? status::kOk : status::kSizeMismatch;
  }

  std::size_t got = 0;
  if (const StatusCode code = package.Read(buffer.data(), length, got)) return IoError(state, code);
  if (got < length) return status::kShortTransfer;  // nothing created yet

  FileStream file;
  if (const StatusCode code = file.Create(state.destination)) return IoError(state, code);
  state.created = true;
  std::size_t written = 0;
  if (const StatusCode code = file.Write(buffer.data(), length, written))
    return IoError(state, code);
  if (const StatusCode code = file.Close()) return IoError(state, code);
  return written < length ? status::kShortTransfer : status::kOk;
}

}  // namespace

StatusCode ExtractEntry(InstallerContext& context, std::size_t slot, FileStream& package,
                        bool showProgress) {
  if (showProgress) context.user.ShowStatus(LoadText(TextId::kWritingFiles));

  const format::PackageEntry entry = context.packageHeader.Entries.at(slot);
  Extraction state;
  StatusCode code = WriteEntry(context, slot, entry, package, showProgress, state);

  if (code == status::kFileBusy) {
    // The older copy is in use and stays; the run goes on without this entry.
    return status::kOk;
  }
  if (code == status::kOk) return code;

  // The retrying delete has told the user about this entry already (when it
  // failed), so only file errors are reported after it.
  if (state.ioError || !state.removalReported) {
    ReportInstallError(context.user, code,
                       state.destination.empty() && entry.Present() ? entry.Name
                                                                    : state.destination);
  }
  if (state.created) ForceDeleteFile(state.destination);
  return code;
}

StatusCode ExtractInstallEntries(InstallerContext& context, const std::string& packagePath) {
  FileStream package;
  if (const StatusCode code = package.OpenRead(packagePath)) {
    ReportInstallError(context.user, code, packagePath);
    return code;
  }
  const std::size_t first =
      context.packageHeader.OpenCompanion != 0 ? format::slot::kCompanion : format::slot::kSaver;
  StatusCode code = status::kOk;
  for (std::size_t slot = first; slot <= format::slot::kLastEngine; ++slot) {
    if (code != status::kOk || context.abortRequested) break;
    if (slot == format::slot::kUnused) continue;
    code = ExtractEntry(context, slot, package, true);
  }
  return code;
}
