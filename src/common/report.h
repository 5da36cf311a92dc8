// Turning a status code into what the user reads.
#pragma once

#include <string>

#include "base/status_codes.h"

class User;

// The system's message text for an error number, without trailing control
// characters, spaces and dots; empty when the system has none (every internal
// code).
std::string SystemText(StatusCode code);

// The standard installation error message for `code` and the file concerned.
std::string InstallErrorMessage(StatusCode code, const std::string& path);

// Shows InstallErrorMessage in an error box. The caller keeps its code.
void ReportInstallError(User& user, StatusCode code, const std::string& path);

// The messages of a refused "system.ini" entry and a refused uninstall entry,
// with the system's text of the error number when it has one.
std::string ProfileNotWrittenMessage(StatusCode error);
std::string UninstallNotWrittenMessage(StatusCode error);
// The message of an uninstall entry that is not written because another
// program's entry has its name.
std::string UninstallEntryTakenMessage();
