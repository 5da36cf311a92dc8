// Checks that stand between a package and the disk. The installer runs them
// right after reading its header (and the saver data tables) so that a damaged
// or hostile installer is refused before it writes anything; scrpack runs the
// same ones before listing, verifying or extracting.
//
// Every problem carries a status code (-600..-699, see base/status_codes.h) and
// an English message naming the slot or row. Absent slots and rows without a
// file are not looked at beyond their empty name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status_codes.h"
#include "format/package.h"
#include "format/saver_data.h"

namespace format {

struct Problem {
  StatusCode code;
  std::string message;
};
using Problems = std::vector<Problem>;

// A file name that stays in the folder it is written to and names a plain
// file there: not empty; none of \ / : < > " | ? * nor a control character;
// no trailing dot or space (Windows trims them, so ". ." would name the
// folder itself); not a device name (CON, PRN, AUX, NUL, COM0-COM9,
// LPT0-LPT9, in any case, with or without an extension).
bool IsPlainFileName(std::string_view name);

// A media FileName: "\"-separated parts, each a plain file name.
bool IsSafeMediaPath(std::string_view path);
std::vector<std::string> MediaPathParts(std::string_view path);

// A name as it can be shown in a message: quoted, bytes outside printable
// ASCII as \xNN.
std::string Quoted(std::string_view name);

// The title names the install folder (title + " dir") and the uninstall
// entry's registry key, so it must not be able to leave the Windows folder,
// and must not be empty (nor only dots and spaces).
bool IsSafeTitle(std::string_view title);

// One present entry against the installer file's size (absent: nothing).
void ValidateEntry(std::size_t slotNumber, const PackageEntry& entry, std::int64_t fileSize,
                   Problems& problems);
// Where the slots that the installer uses after writing them are written:
// the codec (1) and the Flash installer (2) must go to the Windows folder, the
// preview, licence, companion and saver data (3, 4, 5, 8) to the install
// folder, for that is where the installer takes them from; the screen saver
// (6) must be a ".scr" file in the Windows folder, the file that "system.ini"
// is given and that a failed run deletes there. Present, required slots with a
// Kind in 1..6 only (ValidateEntry refuses the others).
void ValidateSlotDestinations(const PackageHeader& header, Problems& problems);

// The installer's check: the title, every present entry that the installer
// may write with the header's options (SlotRequired), and where those go
// (ValidateSlotDestinations). Fields and slots it never reads are left alone,
// so they cannot refuse a package.
Problems ValidatePackageHeader(const PackageHeader& header, std::int64_t fileSize);
// The same checks over the present slots that the installer never writes
// with these options (slots 0 and 7 always): scrpack reports them as warnings.
Problems ValidateIgnoredEntries(const PackageHeader& header, std::int64_t fileSize);

// The settings block of a data file of `dataFileSize` bytes: MediaCount at
// most 108 and the table inside the file. Run before any row is read.
void ValidateSaverSettings(const SaverSettings& settings, std::int64_t dataFileSize,
                           Problems& problems);
// One table row (1-based): a safe FileName and a DataOffset whose MediaHeader
// lies inside the file.
void ValidateMediaEntry(std::int32_t row, const MediaEntry& entry, std::int64_t dataFileSize,
                        Problems& problems);
// The row's record once its MediaHeader is read: sizes not negative, the
// media bytes inside the file.
void ValidateMediaRecord(std::int32_t row, const MediaEntry& entry, const MediaHeader& header,
                         std::int64_t dataFileSize, Problems& problems);

// All of the above over a whole saver data file held in memory.
Problems ValidateSaverData(std::span<const std::uint8_t> file);

// What a package needs to install right, beyond being safe (scrpack verify
// reports it, scrpack build refuses it): the files that the installer writes
// with the header's options, the media files and "saver.dat" must not land on
// one another (Windows compares names ignoring case), no name may be used as
// a file and as a folder, and a needed Flash installer must be named exactly
// "flashax.exe". `mediaPaths` holds the FileName of each media row in order,
// empty for a row without a file.
Problems CheckInstalledNames(const PackageHeader& header, std::span<const std::string> mediaPaths);

// The uninstall entry starts the Windows folder + title + ".scr"; a screen
// saver (slot 6) stored under another name is installed where that command
// does not find it. Windows compares the names ignoring case. A warning of
// scrpack verify: the installer itself installs such a package.
std::optional<Problem> CheckSaverNamedForTitle(const PackageHeader& header);

}  // namespace format
