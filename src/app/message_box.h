// The installer's modal message boxes, owned by (and so on top of) `owner`.
#pragma once

#include <windows.h>

#include <string>

#include "common/user.h"

enum class BoxKind { kError, kInformation };

// The system has no box with a lone Abort button, so error and information boxes
// are a small dialog of our own: icon, text, "Abort". The text control has the
// id MessageBoxA uses for its text (0xFFFF), so both kinds read the same way.
void ShowAbortBox(HWND owner, BoxKind kind, const std::string& text);
// OK / Cancel with the question icon; true for OK.
bool ShowConfirmBox(HWND owner, const std::string& text);
// The system's plain Yes / No box; true for Yes.
bool ShowQuestionBox(HWND owner, const std::string& text, const std::string& caption);

inline constexpr int kBoxTextControlId = 0xFFFF;

// Handles the messages waiting in the thread's queue, then returns; a quit
// request is left for the message loop that owns it.
void ProcessPendingMessages();

// The user of silent mode and the base of the installer window: real message
// boxes, no status line and no progress bar.
class BoxUser : public User {
 public:
  explicit BoxUser(HWND owner = nullptr) : owner_(owner) {}

  void SetOwner(HWND owner) { owner_ = owner; }
  HWND Owner() const { return owner_; }

  void ShowStatus(const std::string&) override {}
  void StepProgress() override {}
  void ProcessMessages() override;
  void ShowError(const std::string& text) override { ShowAbortBox(owner_, BoxKind::kError, text); }
  void ShowInformation(const std::string& text) override {
    ShowAbortBox(owner_, BoxKind::kInformation, text);
  }
  bool Confirm(const std::string& text) override { return ShowConfirmBox(owner_, text); }
  bool Ask(const std::string& text, const std::string& caption) override {
    return ShowQuestionBox(owner_, text, caption);
  }

 private:
  HWND owner_;
};
