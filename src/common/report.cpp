/*
 * Builds the texts the installer shows for failures. Each starts with the installation-error text
 * and adds a specific text, plus the system's wording when the code is a Windows error number.
 * ReportInstallError shows its text through User; the other builders return strings for their
 * callers to show.
 */
#include "common/report.h"

#include <windows.h>

#include "common/texts.h"
#include "common/user.h"

std::string SystemText(StatusCode code) {
  // Only Windows error numbers have a text; internal codes are negative.
  if (code <= 0) return {};
  char buffer[256];
  // FORMAT_MESSAGE_IGNORE_INSERTS: no arguments are passed, so a text with
  // inserts must not make the system read any.
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), buffer,
      sizeof buffer, nullptr);
  // FormatMessageA returns 0 when it has no text, so nothing is trimmed and the result is empty.
  // "Access is denied.\r\n" loses its last three characters.
  while (length > 0) {
    const unsigned char last = static_cast<unsigned char>(buffer[length - 1]);
    if (last > ' ' && last != '.') break;
    --length;
  }
  return std::string(buffer, length);
}

std::string InstallErrorMessage(StatusCode code, const std::string& path) {
  std::string message = LoadText(TextId::kInstallationError);
  // Three internal codes have their own wording. Any other code gets the system text, then the
  // general file-problem text and the path.
  switch (code) {
    case status::kSelfCopyFailed:
      return message + path + "\r\n\r\n" + LoadText(TextId::kRetryInstallation);
    case status::kSaverFileBusy:
      return message + LoadText(TextId::kSaverFileBusy);
    case status::kFileBusy:
      return message + LoadText(TextId::kFileBusy) + path;
    default:
      return message + SystemText(code) + "\r\n\r\n" + LoadText(TextId::kProblemWithFile) + path +
             ". ";
  }
}

void ReportInstallError(User& user, StatusCode code, const std::string& path) {
  user.ShowError(InstallErrorMessage(code, path));
}

namespace {
std::string WithSystemText(std::string message, StatusCode error) {
  const std::string detail = SystemText(error);
  // The blank-line separator is added only with a detail, so a code without system text leaves no
  // trailing blank lines.
  if (!detail.empty()) message += "\r\n\r\n" + detail;
  return message;
}
}  // namespace

std::string ProfileNotWrittenMessage(StatusCode error) {
  return WithSystemText(LoadText(TextId::kInstallationError) + LoadText(TextId::kProfileNotWritten),
                        error);
}

std::string UninstallNotWrittenMessage(StatusCode error) {
  return WithSystemText(
      LoadText(TextId::kInstallationError) + LoadText(TextId::kUninstallNotWritten), error);
}

std::string UninstallEntryTakenMessage() {
  return LoadText(TextId::kInstallationError) + LoadText(TextId::kUninstallNotWritten) + "\r\n\r\n" +
         LoadText(TextId::kUninstallEntryTaken);
}
