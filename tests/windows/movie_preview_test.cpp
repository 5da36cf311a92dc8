// The movie preview in the installer window: a movie that cannot be shown
// leaves an empty panel and nothing behind, and closing the window stops the
// movie and removes the panel's folder. The stand-in control is registered
// under the Flash player's class; its log tells what it received.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/installer_form.h"
#include "support/flash_fixtures.h"
#include "support/swf_movies.h"
#include "support/temp_folder.h"

namespace {

std::size_t Count(const std::string& log, const std::string& line) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = log.find(line + "\n", at)) != std::string::npos; at += line.size())
    if (at == 0 || log[at - 1] == '\n') ++count;
  return count;
}

class MoviePreview : public FlashControlRegistration {
 protected:
  void SetUp() override {
    FlashControlRegistration::SetUp();
    MSG quit;
    while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    char value[MAX_PATH + 1] = {};
    const DWORD length = GetEnvironmentVariableA("TEMP", value, sizeof value);
    savedTemp_.assign(value, length < sizeof value ? length : 0);
    SetEnvironmentVariableA("TEMP", temp_.Path().c_str());
    Register();
    form_.CreateWindowOnly();
    ASSERT_TRUE(form_.Exists());
  }
  void TearDown() override {
    SetEnvironmentVariableA("TEMP", savedTemp_.c_str());
    SetEnvironmentVariableA("FLASH_STANDIN_FAIL", nullptr);
    FlashControlRegistration::TearDown();
  }
  TempFolder temp_;
  TempFolder movies_;
  std::string savedTemp_;
  TInstallerForm form_;
};

// A compressed movie has made the panel's folder before each failure.
TEST_F(MoviePreview, MovieThatCannotBeShownLeavesAnEmptyPanelAndNothingBehind) {
  SwfMovie movie;
  movie.compressed = true;
  movie.padding = 3000;
  std::string damaged = movie.Bytes();
  damaged.resize(damaged.size() - 1000);
  damaged[9] = static_cast<char>(0xFF);  // the zlib header's check fails
  struct Case {
    const char* name;
    std::string bytes;
    const char* failingCall;
  };
  const Case cases[] = {{"damaged.swf", damaged, ""}, {"play.swf", movie.Bytes(), "Play"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TInstallerForm form;
    form.CreateWindowOnly();
    DeleteFileA(Log().c_str());
    SetEnvironmentVariableA("FLASH_STANDIN_FAIL", c.failingCall);
    const std::string path = movies_ / c.name;
    WriteTestFile(path, c.bytes);
    EXPECT_NO_THROW(form.LoadMovie(path));
    EXPECT_EQ(FolderNames(temp_.Path()), std::vector<std::string>{});
    const std::string log = ReadTestFile(Log());
    EXPECT_EQ(Count(log, "create"), Count(log, "destroyed")) << log;
    HWND panel =
        GetDlgItem(GetDlgItem(form.Handle(), control_id::kContentPanel), control_id::kMoviePanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(GetWindowLongA(panel, GWL_STYLE) & WS_VISIBLE);  // the form itself is hidden
    // A fresh panel: the same path loads again.
    SetEnvironmentVariableA("FLASH_STANDIN_FAIL", nullptr);
    WriteTestFile(path, movie.Bytes());
    form.LoadMovie(path);
    EXPECT_EQ(Count(ReadTestFile(Log()), "Play"), c.failingCall[0] != '\0' ? 2u : 1u);
  }
}

TEST_F(MoviePreview, ClosingStopsTheMovieAndRemovesTheFolder) {
  SwfMovie movie;
  movie.compressed = true;
  const std::string path = movies_ / "fish.swf";
  WriteTestFile(path, movie.Bytes());
  form_.LoadMovie(path);
  ASSERT_EQ(FolderNames(temp_.Path()), std::vector<std::string>{"FlashPanel"});
  DeleteFileA(Log().c_str());
  SendMessageA(form_.Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(form_.Exists());
  EXPECT_EQ(ReadTestFile(Log()), "StopPlay\nClose\nSetClientSite null\ndestroyed\n");
  EXPECT_EQ(FolderNames(temp_.Path()), std::vector<std::string>{});
}

}  // namespace
