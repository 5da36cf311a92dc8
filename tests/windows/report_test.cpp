/*
 * Pins down the installer's error texts in two ways. One parameterized suite compares SystemText,
 * for four Windows error numbers, with what FormatMessageA itself returns, and a plain test shows
 * that negative codes and zero give an empty text. The other suite passes each code and path to
 * ReportInstallError through a RecordingUser and expects exactly one error call holding the whole
 * message, so the wording, spaces and line breaks of every form are fixed.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "common/report.h"
#include "support/recording_user.h"

namespace {

// The path shown by the forms that take one; the screen saver busy form (-38) leaves it out.
const std::string kPath = "C:\\windows\\Saver dir\\data.dat";

// The system's own text for the number, read here without the installer's
// code: the installer's text is all of it but the dots, spaces and line
// breaks at its end. 193 has an insert ("%1 is not a valid ..."), which must
// stay as it is: no arguments are passed.
class SystemTextOf : public testing::TestWithParam<DWORD> {};

TEST_P(SystemTextOf, IsTheSystemsTextWithoutItsEnd) {
  char raw[256] = {};
  // FORMAT_MESSAGE_IGNORE_INSERTS leaves "%1" in the text as written, and the returned length
  // counts the characters without the closing null.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetParam(),
      MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), raw, sizeof raw, nullptr);
  ASSERT_GT(length, 0u);
  const std::string full(raw, length);
  const std::string text = SystemText(static_cast<StatusCode>(GetParam()));
  ASSERT_FALSE(text.empty());
  // rfind from position 0 can only match at the start, so this checks that the installer's text is
  // a prefix of the system's.
  EXPECT_EQ(full.rfind(text, 0), 0u) << "\"" << text << "\" does not begin \"" << full << "\"";
  // std::min keeps substr from throwing when the text is longer than the system's; the prefix
  // check has already failed in that case.
  const std::string end = full.substr(std::min(text.size(), full.size()));
  // The cut end must be present and hold only dots, spaces, CR and LF, and the text may not itself
  // end in one of them; so exactly the whole end is cut, for example a text ending
  // "specified.\r\n" loses ".\r\n".
  EXPECT_FALSE(end.empty()) << full;
  EXPECT_EQ(end.find_first_not_of(". \r\n"), std::string::npos) << "\"" << end << "\"";
  EXPECT_EQ(std::string(". \r\n").find(text.back()), std::string::npos) << text;
  if (GetParam() == ERROR_BAD_EXE_FORMAT) {
    EXPECT_NE(text.find("%1"), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Numbers, SystemTextOf,
                         testing::Values(ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED,
                                         ERROR_SHARING_VIOLATION, ERROR_BAD_EXE_FORMAT),
                         [](const testing::TestParamInfo<DWORD>& info) {
                           // Names the cases Error2, Error5, Error32 and Error193.
                           return "Error" + std::to_string(info.param);
                         });

TEST(SystemText, IsEmptyForInternalCodes) {
  EXPECT_EQ(SystemText(-30), "");
  EXPECT_EQ(SystemText(0), "");
}

// One message case: name becomes the test's name, code and path go to ReportInstallError, and
// expected is the full text.
struct Form {
  const char* name;
  StatusCode code;
  std::string path;
  std::string expected;
};

class ErrorMessage : public testing::TestWithParam<Form> {};

TEST_P(ErrorMessage, ReadsAsTheInstallerWords) {
  RecordingUser user;
  ReportInstallError(user, GetParam().code, GetParam().path);
  // A single error call, and nothing else sent to the user.
  ASSERT_EQ(user.calls.size(), 1u);
  EXPECT_EQ(user.calls[0].kind, UserCall::kError);
  EXPECT_EQ(user.calls[0].text, GetParam().expected);
}

// Each form puts the path in its own place: -523 right after the heading, -32 after "File: " with
// two spaces after the colon, -30 and -13 in "Problem with file", and code 2 puts SystemText(2)
// before that line.
INSTANTIATE_TEST_SUITE_P(
    AllForms, ErrorMessage,
    testing::Values(
        Form{"SelfCopy", -523, kPath,
             "Installation Error: " + kPath +
                 "\r\n\r\nPlease retry installation. If this message appears again, the "
                 "installation cannot be completed because your user account has limited "
                 "installation privileges. To complete this installation, login with "
                 "administrative privileges and rerun this installer."},
        Form{"SaverBusyHasNoPath", -38, kPath,
             "Installation Error: Screen saver file is busy.\r\n\r\nPlease close the screen saver "
             "control panel and try again."},
        Form{"FileBusyHasTwoSpaces", -32, kPath,
             "Installation Error:  File is busy and cannot be replaced. Please close any other "
             "application that may be using this file and try again.\r\n\r\nFile: " +
                 kPath},
        Form{"InternalCodeShowsNoNumber", -30, kPath,
             "Installation Error: \r\n\r\nProblem with file " + kPath + ". "},
        Form{"EmptyPath", -13, "", "Installation Error: \r\n\r\nProblem with file . "},
        Form{"WindowsError", 2, kPath,
             "Installation Error: " + SystemText(2) + "\r\n\r\nProblem with file " + kPath + ". "}),
    [](const testing::TestParamInfo<Form>& info) { return std::string(info.param.name); });

}  // namespace
