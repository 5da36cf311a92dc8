// Status codes: the result of every installer operation.
//   0         success
//   positive  a Windows error number (last-error query or a failed file operation);
//             409 is the one positive code of our own
//   negative  an internal code from the list below
// Portable on purpose: the package format code shares these codes with the installer.
#pragma once

#include <cstdint>

using StatusCode = std::int32_t;

namespace status {

inline constexpr StatusCode kOk = 0;

inline constexpr StatusCode kFolderNotRemoved = -1;        // folder cannot be removed / empty path
inline constexpr StatusCode kNoMemory = -7;                // entry or media bytes; Flash installer
inline constexpr StatusCode kMediaNumberTooLarge = -12;    // row number beyond MediaCount
inline constexpr StatusCode kSizeMismatch = -13;           // expanded size differs from the recorded one
inline constexpr StatusCode kDataFileNotOpen = -15;        // saver data file not open
inline constexpr StatusCode kFileNotFound = -16;           // file just written not found / no short path
inline constexpr StatusCode kSaverNotActivated = -25;      // screen saver cannot be switched on
inline constexpr StatusCode kProfileNotWritten = -26;      // "system.ini" refuses the screen saver entry
inline constexpr StatusCode kUninstallNotWritten = -27;    // the uninstall entry cannot be written
inline constexpr StatusCode kShortTransfer = -30;          // fewer bytes read or written than the entry holds
inline constexpr StatusCode kHeaderTooShort = -31;         // package header shorter than 3432 bytes
inline constexpr StatusCode kFileBusy = -32;               // file cannot be deleted or replaced
inline constexpr StatusCode kCompressorUnavailable = -35;  // "impborl.dll" not loaded
inline constexpr StatusCode kSaverFileBusy = -38;          // a ".scr" file cannot be deleted or replaced
inline constexpr StatusCode kFlashInstallerMissing = -401;
inline constexpr StatusCode kFlashNotAnswering = -402;
inline constexpr StatusCode kFlashControlNotCreated = -403;
inline constexpr StatusCode kNotFlashMovie = -404;
inline constexpr StatusCode kFlashVersionTooHigh = -405;
inline constexpr StatusCode kFlashVersionTooLow = -406;
inline constexpr StatusCode kMovieTooLarge = -407;         // a compressed movie's FileLength above the bound
inline constexpr StatusCode kSelfCopyFailed = -523;        // message selector only, never a result
inline constexpr StatusCode kEntryAbsent = -531;           // requested package entry has an empty name
inline constexpr StatusCode kFlashUpgradeDeclined = 409;   // ends the startup without a message

// Package and saver data checks (format library; the installer and scrpack).
inline constexpr StatusCode kEntryOutsideFile = -600;        // an entry's stored bytes lie outside the installer file
inline constexpr StatusCode kEntryEndBeforeStart = -601;     // an entry's EndOffset is below StartOffset - 1
inline constexpr StatusCode kEntryNegativeSize = -602;       // an entry's PackedSize or UnpackedSize is negative
inline constexpr StatusCode kEntryBadKind = -603;            // an entry's Kind is outside 1..6
inline constexpr StatusCode kEntryUnsafeName = -604;         // an entry's Name is not a plain file name
inline constexpr StatusCode kUnsafeTitle = -605;             // the Title cannot name the install folder
inline constexpr StatusCode kEntryWrongFolder = -606;        // an entry's Kind writes it where the installer never takes it from
inline constexpr StatusCode kSaverNotScreenSaver = -607;     // slot 6 is not written as a ".scr" file
inline constexpr StatusCode kDataFileTooShort = -610;        // saver data file shorter than its 1240-byte settings
inline constexpr StatusCode kMediaCountTooLarge = -611;      // MediaCount above 108
inline constexpr StatusCode kMediaTableOutsideFile = -612;   // the media table runs past the end of the data file
inline constexpr StatusCode kMediaUnsafeName = -613;         // a media FileName is not a relative path of plain names
inline constexpr StatusCode kMediaHeaderOutsideFile = -614;  // a DataOffset or its MediaHeader lies outside the data file
inline constexpr StatusCode kMediaNegativeSize = -615;       // a media UnpackedSize or StoredSize is negative
inline constexpr StatusCode kMediaDataOutsideFile = -616;    // a media file's bytes run past the end of the data file
inline constexpr StatusCode kSizesDisagree = -620;           // recorded sizes contradict each other (full check only)
inline constexpr StatusCode kCodecEntryImploded = -621;      // the codec entry (slot 1) is imploded (full check only)
inline constexpr StatusCode kBadImplodedData = -622;         // imploded data do not explode (full check only)
inline constexpr StatusCode kNamesCollide = -623;            // two files the install writes land on one name (full check only)
inline constexpr StatusCode kFlashInstallerMisnamed = -624;  // slot 2 is not named "flashax.exe" (full check only)
inline constexpr StatusCode kSaverNotNamedForTitle = -625;   // slot 6 is not title + ".scr" (full check, a warning)
inline constexpr StatusCode kMachineMismatch = -626;         // the codec or screen saver is built for another processor than the installer program (full check only)

}  // namespace status
