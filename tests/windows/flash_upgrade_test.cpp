// The Flash check as the startup calls it: which cases upgrade, the prompt
// while the old control file is held (pressed from a second thread while the
// check waits for it), the Flash installer started, and the probe's verdict.
#include "app/flash_upgrade.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/status_codes.h"
#include "common/texts.h"
#include "support/flash_fixtures.h"
#include "support/temp_folder.h"
#include "system/file_utils.h"

namespace {

// What the prompt looked like and how the presses went.
struct SeenPrompt {
  // Set by the presser thread once it finds a visible prompt; when it stays false, every other
  // field keeps its default.
  bool found = false;
  std::string caption, label, continueText, cancelText;
  bool topmost = false;
  // Written only between presses, so it stays false for a single press; with several presses, the
  // look after the last Continue before the final press wins.
  bool visibleAfterContinue = false;  // still on screen after a Continue while held
  bool sameWindowAfterContinue = false;
};

// Presses the prompt's buttons from a second thread: `presses` in order; the
// file lock is let go just before the last one. A prompt that never comes ends
// the wait with a quit request, so a broken check fails instead of hanging.
class PromptPresser {
 public:
  // The thread starts in the body, after every member (seen_ included) is initialised, so Run
  // never reads a half-built object. The caller's lock must outlive the presser, because the
  // thread resets it. testThread_ is the constructing thread, the one that then calls
  // CheckFlashPlayer.
  PromptPresser(std::vector<int> presses, std::unique_ptr<FileLock>& lock)
      : presses_(std::move(presses)), lock_(lock), testThread_(GetCurrentThreadId()) {
    thread_ = CreateThread(nullptr, 0, &Run, this, 0, nullptr);
  }
  // Joins the thread so it never writes into a destroyed object; Seen does nothing more on a
  // second call.
  ~PromptPresser() { Seen(); }
  // Returns only after the thread has finished, so the fields are complete and no longer written
  // concurrently.
  const SeenPrompt& Seen() {
    if (thread_ != nullptr) {
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
      thread_ = nullptr;
    }
    return seen_;
  }

 private:
  // The buffer is zero-initialised, so a null window or a failed call yields an empty string. Text
  // longer than 255 characters is cut.
  static std::string TextOf(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
  }
  // Polls every 20 ms. The do-while looks at least once, so FindPrompt(1) is in effect a single
  // look. The unsigned tick difference stays correct across a GetTickCount wrap.
  static HWND FindPrompt(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    do {
      HWND prompt = FindWindowA("ThcrMessageBox", nullptr);
      if (prompt != nullptr && IsWindowVisible(prompt)) return prompt;
      Sleep(20);
    } while (GetTickCount() - start < milliseconds);
    return nullptr;
  }
  static DWORD WINAPI Run(LPVOID parameter) {
    auto* self = static_cast<PromptPresser*>(parameter);
    // Waits up to 20 s for the check to show its prompt.
    HWND prompt = FindPrompt(20000);
    if (prompt == nullptr) {
      PostThreadMessageA(self->testThread_, WM_QUIT, 0, 0);
      return 0;
    }
    SeenPrompt& seen = self->seen_;
    seen.found = true;
    seen.caption = TextOf(prompt);
    seen.label = TextOf(FindWindowExA(prompt, nullptr, "STATIC", nullptr));
    seen.continueText = TextOf(GetDlgItem(prompt, ThcrMessageBox::kContinueId));
    seen.cancelText = TextOf(GetDlgItem(prompt, ThcrMessageBox::kCancelId));
    seen.topmost = (GetWindowLongA(prompt, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    for (std::size_t i = 0; i < self->presses_.size(); ++i) {
      // Only the last press finds the file free. For {Continue, Continue}: the first Continue is
      // posted while the file is still held; then the lock is dropped and the second Continue
      // follows.
      if (i + 1 == self->presses_.size()) self->lock_.reset();
      // The notification a click on the button sends its window.
      const int id = self->presses_[i];
      // Posted rather than sent, so this thread never blocks inside the prompt's handler. lParam
      // carries the button's handle, as a real click would.
      PostMessageA(prompt, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(prompt, id)));
      if (i + 1 < self->presses_.size()) {
        Sleep(300);  // the check has looked at the file again meanwhile
        // Records whether the check kept the same prompt up after a press made while the file was
        // still held.
        HWND again = FindPrompt(1);
        seen.visibleAfterContinue = again != nullptr;
        seen.sameWindowAfterContinue = again == prompt;
      }
    }
    return 0;
  }

  std::vector<int> presses_;
  std::unique_ptr<FileLock>& lock_;
  DWORD testThread_;
  SeenPrompt seen_;
  HANDLE thread_;
};

class FlashUpgrade : public FlashControlRegistration {
 protected:
  void PlaceInstaller() {
    ASSERT_TRUE(CopyFileA(BuildTreeFile(FLASH_INSTALLER_STANDIN_PATH).c_str(),
                          (windows_ / "flashax.exe").c_str(), FALSE));
  }
  FlashFolders Folders(const FlashSystemFolder& system) const {
    return FlashFolders{system.Path(), windows_.Path()};
  }
  std::string InstallerLog(DWORD milliseconds) const {
    return WaitForInstallerLog(windows_ / "flashax.log", milliseconds);
  }

  TempFolder windows_;
};

// Both versions only get probed: the control is kept, and the log shows one create, version query
// and destroy.
TEST_F(FlashUpgrade, RecentControlIsOnlyProbed) {
  for (const char* version : {"6.0.47.0", "7.0.19.0"}) {
    FlashSystemFolder system(version, "");
    Register();
    PlaceInstaller();
    EXPECT_EQ(CheckFlashPlayer(Folders(system)), status::kOk) << version;
    EXPECT_TRUE(FileExists(system / kFlashOcxName)) << version;
    EXPECT_EQ(ReadTestFile(Log()), "create\nFlashVersion\ndestroyed\n") << version;
    // Cleared each round, so the second version's expectation sees only its own probe.
    DeleteFileA(Log().c_str());
  }
  EXPECT_EQ(InstallerLog(0), "");
}

TEST_F(FlashUpgrade, RecentControlThatDoesNotAnswer) {
  FlashSystemFolder system("7.0.19.0", "");
  Register();
  SetEnvironmentVariableA("FLASH_STANDIN_FAIL_VERSION", "1");
  EXPECT_EQ(CheckFlashPlayer(Folders(system)), status::kFlashNotAnswering);
}

// Older versions with the file free are removed and the installer is run quietly with no prompt;
// the cursor set before the check must be restored.
TEST_F(FlashUpgrade, OldControlIsReplacedWithoutPromptWhenFree) {
  for (const char* version : {"6.0.40.0", "6.1.40.0"}) {
    FlashSystemFolder system(version, "");
    Register();
    PlaceInstaller();
    HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS);
    SetCursor(cross);
    EXPECT_EQ(CheckFlashPlayer(Folders(system)), status::kOk) << version;
    EXPECT_EQ(GetCursor(), cross) << version;
    EXPECT_FALSE(FileExists(system / kFlashOcxName)) << version;
    EXPECT_EQ(InstallerLog(20000), "/Q\n") << version;
    // Cleared so the next round's wait cannot pick up this round's log.
    DeleteFileA((windows_ / "flashax.log").c_str());
  }
}

// With no control and no installer placed, the check ends as not answering.
TEST_F(FlashUpgrade, NothingInstalledAndNothingComesIsNotAnswering) {
  FlashSystemFolder system("", "");
  EXPECT_EQ(CheckFlashPlayer(Folders(system)), status::kFlashNotAnswering);
}

TEST_F(FlashUpgrade, CancelAtThePromptStartsNothing) {
  FlashSystemFolder system("6.0.40.0", "");
  Register();
  PlaceInstaller();
  // Holding the control's file is what makes the check prompt.
  auto lock = std::make_unique<FileLock>(system / kFlashOcxName);
  HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS);
  SetCursor(cross);
  PromptPresser presser({ThcrMessageBox::kCancelId}, lock);
  // Cancel ends the check as declined, before any probe and without starting the installer.
  EXPECT_EQ(CheckFlashPlayer(Folders(system)), status::kFlashUpgradeDeclined);
  const SeenPrompt& seen = presser.Seen();
  EXPECT_TRUE(seen.found);
  EXPECT_EQ(seen.caption, "Preparing Installation...");
  EXPECT_EQ(seen.label,
            "Please exit all applications and press Continue or press Cancel to abort installation.");
  EXPECT_EQ(seen.continueText, "Continue");
  EXPECT_EQ(seen.cancelText, "Cancel");
  EXPECT_TRUE(seen.topmost);
  EXPECT_EQ(GetCursor(), cross);
  lock.reset();
  EXPECT_TRUE(FileExists(system / kFlashOcxName));
  EXPECT_EQ(ReadTestFile(Log()), "");  // no probe
  // Waits 3 s, giving a wrongly started installer time to write its log.
  EXPECT_EQ(InstallerLog(3000), "");
}

TEST_F(FlashUpgrade, ContinueWhileHeldAsksAgainThenUpgrades) {
  FlashSystemFolder system("6.0.40.0", "");
  Register();
  PlaceInstaller();
  auto lock = std::make_unique<FileLock>(system / kFlashOcxName);
  HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS);
  SetCursor(cross);
  // The first Continue comes while the file is held, the second after it is released.
  PromptPresser presser({ThcrMessageBox::kContinueId, ThcrMessageBox::kContinueId}, lock);
  EXPECT_EQ(CheckFlashPlayer(Folders(system)), status::kOk);
  const SeenPrompt& seen = presser.Seen();
  EXPECT_TRUE(seen.found);
  EXPECT_TRUE(seen.visibleAfterContinue);
  EXPECT_TRUE(seen.sameWindowAfterContinue);
  EXPECT_EQ(FindWindowA("ThcrMessageBox", nullptr), nullptr);  // released
  EXPECT_EQ(GetCursor(), cross);
  EXPECT_FALSE(FileExists(system / kFlashOcxName));
  EXPECT_EQ(InstallerLog(20000), "/Q\n");
  // The probe runs after the upgrade, not before it.
  EXPECT_EQ(ReadTestFile(Log()), "create\nFlashVersion\ndestroyed\n");
}

}  // namespace
