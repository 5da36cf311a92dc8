// The one seam between the installer's logic and the person in front of it.
// Extraction, media expansion and the install run speak to the user only through
// this interface: the installer window implements it with its status line,
// progress bar and message boxes, silent mode with message boxes alone, and the
// tests with a recorder that keeps every call.
#pragma once

#include <string>

class User {
 public:
  virtual ~User() = default;

  // Status line text; nothing in silent mode.
  virtual void ShowStatus(const std::string& text) = 0;
  // One progress step; in the window it waits one timer tick while messages are
  // dispatched (so Cancel can run), nothing in silent mode.
  virtual void StepProgress() = 0;
  // Lets the window handle the messages that are pending now.
  virtual void ProcessMessages() = 0;

  // Error box: error icon, a single Abort button.
  virtual void ShowError(const std::string& text) = 0;
  // Information box: information icon, a single Abort button.
  virtual void ShowInformation(const std::string& text) = 0;
  // Confirmation: question icon, OK and Cancel; true when the user chose OK.
  virtual bool Confirm(const std::string& text) = 0;
  // Question: the system's Yes/No box with its own caption; true for Yes.
  virtual bool Ask(const std::string& text, const std::string& caption) = 0;
};
