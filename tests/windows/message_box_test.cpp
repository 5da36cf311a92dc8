// Real message boxes on the test display: found from a second thread by class
// and caption, read, and answered by pressing a button.
#include <gtest/gtest.h>

#include "app/message_box.h"
#include "common/report.h"
#include "support/box_watcher.h"

namespace {

// The system's shared icon of that kind: the same handle wherever it is loaded
// in this process, so a box showing it shows exactly this handle.
HICON SystemIcon(LPCSTR which) { return LoadIconA(nullptr, which); }

void ExpectLoneAbort(const SeenBox& seen, LPCSTR icon) {
  ASSERT_TRUE(seen.found);
  EXPECT_TRUE(seen.abort);
  EXPECT_EQ(seen.abortText, "Abort");
  EXPECT_FALSE(seen.ok || seen.cancel || seen.retry || seen.ignore || seen.yes || seen.no);
  EXPECT_EQ(seen.icon, SystemIcon(icon));
}

TEST(ErrorBox, ShowsTheReportAndClosesOnAbort) {
  BoxUser user;
  BoxWatcher watcher("Error", IDABORT);
  ReportInstallError(user, -38, "C:\\windows\\x.scr");  // returns once Abort is pressed
  const SeenBox& seen = watcher.Seen();
  ExpectLoneAbort(seen, IDI_HAND);
  EXPECT_EQ(seen.text,
            "Installation Error: Screen saver file is busy.\r\n\r\nPlease close the screen saver "
            "control panel and try again.");
}

TEST(InformationBox, HasItsOwnCaptionAndALoneAbort) {
  BoxUser user;
  BoxWatcher watcher("Information", IDABORT);
  user.ShowInformation("Halcyra Error: Screen saver data file already in use.");
  const SeenBox& seen = watcher.Seen();
  ExpectLoneAbort(seen, IDI_ASTERISK);
  EXPECT_EQ(seen.text, "Halcyra Error: Screen saver data file already in use.");
}

struct Answer {
  const char* name;
  int button;
  bool expected;
};

std::string AnswerName(const testing::TestParamInfo<Answer>& info) { return info.param.name; }

class ConfirmBox : public testing::TestWithParam<Answer> {};

TEST_P(ConfirmBox, OkGoesOnCancelStops) {
  BoxUser user;
  BoxWatcher watcher("Confirm", GetParam().button);
  EXPECT_EQ(user.Confirm("Overwrite existing folder: C:\\x dir\\"), GetParam().expected);
  const SeenBox& seen = watcher.Seen();
  ASSERT_TRUE(seen.found);
  EXPECT_TRUE(seen.ok && seen.cancel);
  EXPECT_EQ(seen.icon, SystemIcon(IDI_QUESTION));
  EXPECT_EQ(seen.text, "Overwrite existing folder: C:\\x dir\\");
}

INSTANTIATE_TEST_SUITE_P(Buttons, ConfirmBox,
                         testing::Values(Answer{"Ok", IDOK, true}, Answer{"Cancel", IDCANCEL, false}),
                         AnswerName);

class QuestionBox : public testing::TestWithParam<Answer> {};

TEST_P(QuestionBox, UsesItsOwnCaption) {
  BoxUser user;
  BoxWatcher watcher("Installation Successful.", GetParam().button);
  EXPECT_EQ(user.Ask("Open the panel?", "Installation Successful."), GetParam().expected);
  const SeenBox& seen = watcher.Seen();
  ASSERT_TRUE(seen.found);
  EXPECT_TRUE(seen.yes && seen.no);
  EXPECT_FALSE(seen.ok || seen.cancel);
  EXPECT_FALSE(seen.hasIcon);  // the plain box
  EXPECT_EQ(seen.text, "Open the panel?");
}

INSTANTIATE_TEST_SUITE_P(Buttons, QuestionBox,
                         testing::Values(Answer{"Yes", IDYES, true}, Answer{"No", IDNO, false}),
                         AnswerName);

}  // namespace
