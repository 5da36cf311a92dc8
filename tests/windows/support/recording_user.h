// A User that keeps every call, for testing logic without a window.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/user.h"

struct UserCall {
  enum Kind { kStatus, kStep, kPump, kError, kInformation, kConfirm, kAsk };
  Kind kind;
  std::string text;
  std::string caption;

  bool operator==(const UserCall&) const = default;
};

class RecordingUser : public User {
 public:
  std::vector<UserCall> calls;
  // Answers for Confirm and Ask, taken in order; true (OK / Yes) when empty.
  std::deque<bool> answers;
  // Runs inside every progress step, as a click during the window's pause would.
  std::function<void()> onStep;

  void ShowStatus(const std::string& text) override { calls.push_back({UserCall::kStatus, text, {}}); }
  void StepProgress() override {
    calls.push_back({UserCall::kStep, {}, {}});
    if (onStep) onStep();
  }
  void ProcessMessages() override { calls.push_back({UserCall::kPump, {}, {}}); }
  void ShowError(const std::string& text) override { calls.push_back({UserCall::kError, text, {}}); }
  void ShowInformation(const std::string& text) override {
    calls.push_back({UserCall::kInformation, text, {}});
  }
  bool Confirm(const std::string& text) override {
    calls.push_back({UserCall::kConfirm, text, {}});
    return NextAnswer();
  }
  bool Ask(const std::string& text, const std::string& caption) override {
    calls.push_back({UserCall::kAsk, text, caption});
    return NextAnswer();
  }

  // The texts of the calls of one kind, in order.
  std::vector<std::string> Texts(UserCall::Kind kind) const {
    std::vector<std::string> texts;
    for (const auto& call : calls)
      if (call.kind == kind) texts.push_back(call.text);
    return texts;
  }
  std::size_t Count(UserCall::Kind kind) const { return Texts(kind).size(); }

 private:
  bool NextAnswer() {
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
};
