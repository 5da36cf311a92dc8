// The string table must hold every text exactly, spaces and line breaks included:
// the resource compiler is where a trailing space or an escape would get lost.
#include <gtest/gtest.h>

#include "common/texts.h"

namespace {

// Pairs a text's id with the exact characters that loading it must give.
struct Text {
  TextId id;
  const char* expected;
};

// Each entry becomes its own test case. Adjacent literals join into one text at compile time, and
// every "\r\n" is a carriage return and line feed pair. Leading and trailing spaces are part of
// the expected text, because the texts are joined with others into messages; for instance,
// kDirSuffix must load as a space, "dir" and a single backslash. Adding a text id without an entry
// here leaves it untested.
const Text kTexts[] = {
    {TextId::kInstallationError, "Installation Error: "},
    {TextId::kFileBusy,
     " File is busy and cannot be replaced. Please close any other application that may be using "
     "this file and try again.\r\n\r\nFile: "},
    {TextId::kSaverFileBusy,
     "Screen saver file is busy.\r\n\r\nPlease close the screen saver control panel and try again."},
    {TextId::kRetryInstallation,
     "Please retry installation. If this message appears again, the installation cannot be "
     "completed because your user account has limited installation privileges. To complete this "
     "installation, login with administrative privileges and rerun this installer."},
    {TextId::kProblemWithFile, "Problem with file "},
    {TextId::kHalcyraError, "Halcyra Error: "},
    {TextId::kInstallerCorrupted, "Installer file is corrupted. "},
    {TextId::kDirSuffix, " dir\\"},
    {TextId::kInstall, "Install"},
    {TextId::kScreenSaver, " Screen Saver"},
    {TextId::kAcceptAndInstall, "Accept and &Install"},
    {TextId::kInstallButton, "&Install"},
    {TextId::kCancel, "Cancel"},
    {TextId::kClose, "Close"},
    {TextId::kContinue, "Continue"},
    {TextId::kFlashUpgradePrompt,
     "Please exit all applications and press Continue or press Cancel to abort installation."},
    {TextId::kPreparingInstallation, "Preparing Installation..."},
    {TextId::kInstallationAborted, "Installation Aborted. Cleaning up files..."},
    {TextId::kInstallationComplete, "Screen Saver Installation and Setup Complete."},
    {TextId::kOpenDisplayPanel,
     "Open the Display Control Panel and select saver to complete installation."},
    {TextId::kInstallFailed, "Install failed. Error: "},
    {TextId::kInstallationSuccessful, "Installation Successful."},
    {TextId::kSuccessQuestion,
     "The installation of the screen saver was successful.\r\n\r\nWould you like to open the "
     "screen saver control panel?"},
    {TextId::kOverwriteFolder, "Overwrite existing folder: "},
    {TextId::kSaverExists, " screen saver already exists.  Overwrite?"},
    {TextId::kDisplayProperties, "Display Properties"},
    {TextId::kWritingFiles, "Writing screen saver files..."},
    {TextId::kExpandingFiles, "Expanding files..."},
    {TextId::kWritingSaverData, "Writing saver data file"},
    {TextId::kProblemOpeningData, "Problem opening screen saver data file.\r\n\r\nFile: "},
    {TextId::kProblemReadingData, "Problem reading screen saver data file. "},
    {TextId::kDataFileInUse, "Screen saver data file already in use."},
    {TextId::kProblemClosing, "Problem closing file.\r\n\r\nFile: "},
    {TextId::kCompressionProblem,
     "System experiencing problem using compression. Program will attempt to continue with "
     "compression disabled."},
    {TextId::kZipError, "Zip Error: Problem expanding data in memory. "},
    {TextId::kProfileNotWritten,
     "The screen saver could not be entered in system.ini. Open the Display Control Panel and "
     "select saver to complete installation."},
    {TextId::kUninstallNotWritten,
     "The uninstall entry could not be written to the registry. The screen saver is installed but "
     "cannot be removed through the Control Panel."},
    {TextId::kUninstallEntryTaken,
     "An entry of the same name in the list of installed programs belongs to another program and "
     "was left as it is."},
};

// The body is empty because the whole check is in the single parameterized test; each instance
// gets one table entry through GetParam.
class TextTable : public testing::TestWithParam<Text> {};

TEST_P(TextTable, LoadsExactly) {
  // The entry's id and its text come from the same table row, so a failure points straight at the
  // text that changed.
  EXPECT_EQ(LoadText(GetParam().id), GetParam().expected);
}

// ValuesIn takes the whole array, so its size decides the number of cases and no count needs to be
// kept in step.
INSTANTIATE_TEST_SUITE_P(AllTexts, TextTable, testing::ValuesIn(kTexts),
                         [](const testing::TestParamInfo<Text>& info) {
                           // Names come from the id's numeric value; for example, an id of 3 gives
                           // "Text3". gtest rejects two cases with the same name, so each id may
                           // appear only once in the table.
                           return "Text" + std::to_string(static_cast<unsigned>(info.param.id));
                         });

}  // namespace
