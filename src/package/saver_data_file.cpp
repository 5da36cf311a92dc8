/*
 * Reads and checks the saver data file, then writes its media files and its settings block into
 * the install folder. OpenSaverDataFile keeps the open file, its size, its parsed settings and a
 * 1-based media table in the installer context. ExpandMediaFile needs that open file: it seeks to
 * a row's data, checks the record header, then copies the bytes or explodes them through
 * TCompressor. CloseSaverDataFile ends the run, and ExpandAllMedia runs the three in that order
 * for the rows that have a file. Failures are shown here and returned as status codes.
 */
#include "package/saver_data_file.h"

#include <windows.h>

#include <array>
#include <new>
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

// A write that stops short without an error from the system.
constexpr StatusCode kShortWriteError = ERROR_WRITE_FAULT;

// A short write with no error from the system becomes kShortWriteError, so callers see one failing
// code either way.
StatusCode WriteAll(FileStream& file, const void* data, std::size_t size) {
  std::size_t done = 0;
  if (const StatusCode code = file.Write(data, size, done)) return code;
  return done == size ? status::kOk : kShortWriteError;
}

// The code is shown as a number, not as system text, because it may come from the format checks.
void ShowOpenProblem(InstallerContext& context, const std::string& path, StatusCode code) {
  context.user.ShowError(LoadText(TextId::kProblemOpeningData) + path + "\r\n\r\n" +
                         std::to_string(code));
}

void ShowReadProblem(InstallerContext& context, StatusCode code) {
  // Our own checks have no system text; their code tells what was wrong.
  const std::string detail = code > 0 ? SystemText(code) : std::to_string(code);
  context.user.ShowError(LoadText(TextId::kHalcyraError) + LoadText(TextId::kProblemReadingData) +
                         detail);
}

// Refuses a table the file cannot hold, or a row that could write elsewhere:
// the file is closed again, nothing has been written.
StatusCode RefuseDataFile(InstallerContext& context, const std::string& path,
                          const format::Problems& problems) {
  // Only the first problem found is shown and returned; the settings already parsed stay in the
  // context.
  const StatusCode code = problems.front().code;
  context.dataFile.Close();
  context.dataFileOpen = false;
  ShowOpenProblem(context, path, code);
  return code;
}

// Records how far a failed write got: created asks ExpandMediaFile to delete the destination, and
// ioError asks it to show a read problem. No memory, no library, a destination the adapter could
// not create and a size mismatch set no ioError.
struct MediaWrite {
  bool created = false;
  bool ioError = false;
};

StatusCode WriteMedia(InstallerContext& context, const std::string& destination,
                      const format::MediaEntry& row, std::int32_t n, MediaWrite& state) {
  auto ioError = [&state](StatusCode code) {
    state.ioError = true;
    return code;
  };
  FileStream& data = context.dataFile;

  // Each row is found by its own offset. The header is checked against the row and the data file
  // size before any buffer is sized from it.
  if (const StatusCode code = data.Seek(row.DataOffset)) return ioError(code);
  std::array<std::uint8_t, format::kMediaHeaderSize> headerBytes;
  if (const StatusCode code = data.ReadExactly(headerBytes.data(), headerBytes.size()))
    return ioError(code);
  const format::MediaHeader header = format::ParseMediaHeader(headerBytes);
  format::Problems problems;
  format::ValidateMediaRecord(n, row, header, context.dataFileSize, problems);
  if (!problems.empty()) return ioError(problems.front().code);

  if (header.UnpackedSize == 0) return status::kOk;  // nothing written, not even an empty file

  // The folder keeps its trailing backslash. With no backslash at all, npos + 1 wraps to 0 and the
  // folder is empty.
  const std::size_t slash = destination.find_last_of('\\');
  const std::string folder = destination.substr(0, slash + 1);
  if (!DirectoryExists(folder)) CreateFolderPath(folder);

  std::vector<std::uint8_t> buffer;
  if (header.Imploded()) {
    const auto stored = static_cast<std::size_t>(header.StoredSize);
    try {
      buffer.resize(stored);
    } catch (const std::bad_alloc&) {
      return status::kNoMemory;
    }
    if (const StatusCode code = data.ReadExactly(buffer.data(), stored)) return ioError(code);
    {
      // The inner block frees the library as soon as the explode has ended, before the size check.
      TCompressor compressor(context.user);
      if (!compressor.FAvailable()) return status::kCompressorUnavailable;
      // A destination that cannot be created ends it here (the adapter has
      // shown why): media files are written over older copies, and the size
      // check below would take an older copy of the same size for this one.
      if (const StatusCode code =
              compressor.ExplodeToFile(destination, buffer.data(), stored,
                                       static_cast<std::uint64_t>(header.UnpackedSize)))
        return code;
    }
    // Example: with UnpackedSize 4096, a stream that runs long gives a 4097-byte file and one that
    // ends early gives fewer bytes. Both return kSizeMismatch, and with created set the caller
    // deletes the file.
    std::int64_t size = 0;
    if (!FileSizeOf(destination, size)) return status::kFileNotFound;
    state.created = true;
    return size == header.UnpackedSize ? status::kOk : status::kSizeMismatch;
  }

  // The file is created first, so any later failure, no memory included, marks it for deletion.
  // The whole UnpackedSize is read into one buffer and written in one call.
  FileStream file;
  if (const StatusCode code = file.Create(destination)) return ioError(code);
  state.created = true;
  const auto size = static_cast<std::size_t>(header.UnpackedSize);
  try {
    buffer.resize(size);
  } catch (const std::bad_alloc&) {
    return status::kNoMemory;
  }
  if (const StatusCode code = data.ReadExactly(buffer.data(), size)) return ioError(code);
  if (const StatusCode code = WriteAll(file, buffer.data(), size)) return ioError(code);
  if (const StatusCode code = file.Close()) return ioError(code);
  return status::kOk;
}

}  // namespace

StatusCode ReadSaverSettings(InstallerContext& context) {
  FileStream file;
  std::array<std::uint8_t, format::kSettingsSize> bytes;
  // Open and read failures share one report naming the path; the bytes are parsed only after a
  // full read.
  StatusCode code = file.OpenRead(context.saverDataPath);
  if (code == status::kOk) code = file.ReadExactly(bytes.data(), bytes.size());
  if (code != status::kOk) {
    ReportInstallError(context.user, code, context.saverDataPath);
    return code;
  }
  context.saverSettings = format::ParseSaverSettings(bytes);
  return status::kOk;
}

StatusCode OpenSaverDataFile(InstallerContext& context, const std::string& path) {
  if (context.dataFileOpen) {
    context.user.ShowInformation(LoadText(TextId::kHalcyraError) +
                                 LoadText(TextId::kDataFileInUse));
    return status::kOk;
  }

  FileStream file;
  std::int64_t size = 0;
  std::array<std::uint8_t, format::kSettingsSize> settings;
  StatusCode code = file.OpenRead(path);
  if (code == status::kOk) code = file.Size(size);
  if (code == status::kOk) code = file.ReadExactly(settings.data(), settings.size());
  if (code != status::kOk) {
    ShowOpenProblem(context, path, code);
    return code;
  }
  // The file, its size and its settings enter the context before they are checked, so
  // RefuseDataFile closes the context's copy, and a refused file leaves its settings behind.
  context.saverSettings = format::ParseSaverSettings(settings);
  context.dataFile = std::move(file);
  context.dataFileOpen = true;
  context.dataFilePath = path;
  context.dataFileSize = size;

  format::Problems problems;
  format::ValidateSaverSettings(context.saverSettings, size, problems);
  if (!problems.empty()) return RefuseDataFile(context, path, problems);

  // The table is cleared, then filled from the entries read in sequence from where the settings
  // read stopped. Row i goes to Rows[i], and Rows[0] is never filled here.
  context.mediaTable = format::MediaTable{};
  const std::int32_t rows = context.saverSettings.RowCount();
  for (std::int32_t row = 1; row <= rows; ++row) {
    std::array<std::uint8_t, format::kMediaEntrySize> bytes;
    if (const StatusCode error = context.dataFile.ReadExactly(bytes.data(), bytes.size())) {
      ShowOpenProblem(context, path, error);  // the file stays open, as after any row error
      return error;
    }
    format::MediaEntry entry = format::ParseMediaEntry(bytes);
    // A bad entry refuses the whole file; rows read before it stay in the table.
    format::ValidateMediaEntry(row, entry, size, problems);
    if (!problems.empty()) return RefuseDataFile(context, path, problems);
    context.mediaTable.Rows[static_cast<std::size_t>(row)] = std::move(entry);
  }
  return status::kOk;
}

StatusCode ExpandMediaFile(InstallerContext& context, const std::string& folder, std::int32_t n) {
  // Row 0 is never a media file; treat it like a number past the end. The
  // settings may have been read again since the table was filled, so the
  // table's own size bounds the row as well.
  if (n > context.saverSettings.MediaCount() || n < 1 ||
      static_cast<std::size_t>(n) >= context.mediaTable.Rows.size())
    return status::kMediaNumberTooLarge;
  if (!context.dataFileOpen) return status::kDataFileNotOpen;

  const format::MediaEntry& row = context.mediaTable.Rows[static_cast<std::size_t>(n)];
  const std::string destination = folder + row.FileName;
  MediaWrite state;
  const StatusCode code = WriteMedia(context, destination, row, n, state);
  // Cleanup happens only on failure: a read problem is shown for read and format errors, and a
  // destination this call created is deleted.
  if (code != status::kOk) {
    if (state.ioError) ShowReadProblem(context, code);
    if (state.created) ForceDeleteFile(destination);
  }
  return code;
}

StatusCode CloseSaverDataFile(InstallerContext& context) {
  if (!context.dataFileOpen) return status::kOk;
  // When closing fails the open flag stays set, so the file still counts as open.
  if (const StatusCode code = context.dataFile.Close()) {
    context.user.ShowError(LoadText(TextId::kProblemClosing) + context.dataFilePath + "\r\n" +
                           SystemText(code));
    return code;
  }
  context.dataFileOpen = false;
  return status::kOk;
}

StatusCode ExpandAllMedia(InstallerContext& context) {
  context.user.ShowStatus(LoadText(TextId::kExpandingFiles));
  StatusCode code = OpenSaverDataFile(context, context.saverDataPath);
  if (code == status::kOk) {
    const std::int32_t rows = context.saverSettings.RowCount();
    // The loop stops at the first failure; rows without a file are skipped.
    for (std::int32_t n = 1; n <= rows && code == status::kOk; ++n) {
      if (!context.mediaTable.Rows[static_cast<std::size_t>(n)].HasFile()) continue;
      code = ExpandMediaFile(context, context.installFolder, n);
    }
  }
  // Closing and the progress step follow only a run without failure.
  if (code == status::kOk) {
    code = CloseSaverDataFile(context);
    context.user.StepProgress();
  }
  // The first media file carries the archive attribute, whatever happened.
  const std::string& first = context.mediaTable.Rows[1].FileName;
  // Skipped when the first row has no name; the attribute is set only on an existing file, not on
  // a folder.
  if (!first.empty()) {
    const std::string path = context.installFolder + first;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      SetFileAttributesA(path.c_str(), attributes | FILE_ATTRIBUTE_ARCHIVE);
  }
  return code;
}

StatusCode WriteSaverDat(InstallerContext& context) {
  context.user.ShowStatus(LoadText(TextId::kWritingSaverData));
  // Any existing saver.dat is replaced. A failure in create, write or close is reported together
  // with the path.
  const std::string path = context.installFolder + "saver.dat";
  FileStream file;
  StatusCode code = file.Create(path);
  if (code == status::kOk)
    code = WriteAll(file, context.saverSettings.Bytes.data(), context.saverSettings.Bytes.size());
  if (code == status::kOk) code = file.Close();
  if (code != status::kOk) {
    ReportInstallError(context.user, code, path);
    return code;
  }
  return status::kOk;
}
