// Identifiers of the user-visible texts. The texts themselves live in the string
// table of texts.rc so that they can be translated; every use loads its text.
#pragma once

#include <string>

enum class TextId : unsigned {
  kInstallationError = 100,  // start of every installation error message
  kFileBusy,                 // busy file message
  kSaverFileBusy,            // busy screen saver message
  kRetryInstallation,        // failed self-copy advice
  kProblemWithFile,          // general error message
  kHalcyraError,             // startup failure and saver data file messages
  kInstallerCorrupted,       // startup failure message
  kDirSuffix,                // end of the install folder name
  kInstall,                  // window caption, install button without licence
  kScreenSaver,              // window caption, uninstall display name
  kAcceptAndInstall,         // install button in licence mode
  kCancel,
  kClose,
  kContinue,                 // Flash upgrade prompt
  kFlashUpgradePrompt,
  kPreparingInstallation,    // status at the start of a run; Flash prompt caption
  kInstallationAborted,      // status after Cancel
  kInstallationComplete,     // status after success
  kOpenDisplayPanel,         // status when the saver could not be switched on
  kInstallFailed,            // status for other failures
  kInstallationSuccessful,   // caption of the success question
  kSuccessQuestion,
  kOverwriteFolder,
  kSaverExists,
  kDisplayProperties,        // caption of the Display control panel window
  kWritingFiles,             // status while entries are written
  kExpandingFiles,           // status while media files are expanded
  kWritingSaverData,         // status while "saver.dat" is written
  kProblemOpeningData,
  kProblemReadingData,
  kDataFileInUse,
  kProblemClosing,
  kCompressionProblem,
  kZipError,
  kProfileNotWritten,        // "system.ini" refused the screen saver entry
  kUninstallNotWritten,      // the uninstall entry could not be written
  kInstallButton,            // install button without licence, with its accelerator
  kUninstallEntryTaken,      // another program's entry has the title's name

  // Texts of the message boxes themselves (captions and the Abort button).
  kErrorCaption = 200,
  kInformationCaption,
  kConfirmCaption,
  kAbortButton,
};

// The text as the string table holds it, leading and trailing spaces included.
std::string LoadText(TextId id);
