// Writing package entries to disk: the only way any entry of the package
// reaches the disk, at startup and in the install run.
#pragma once

#include <cstddef>
#include <string>

#include "base/status_codes.h"

struct InstallerContext;
class FileStream;

// Writes the entry of `slot` (0..11) from the open package file to the
// destination its kind selects, replacing an older copy, and checks what it
// wrote. Reports its own failures; a busy older copy (other than a screen saver)
// is left in place and counts as success. A failure leaves no partial file.
StatusCode ExtractEntry(InstallerContext& context, std::size_t slot, FileStream& package,
                        bool showProgress);

// The install run's entries: the companion file when it is to be opened, the
// screen saver, the saver data file and the engine files (slot 7 is never
// written). Stops at the first failure, or quietly when Cancel was pressed.
StatusCode ExtractInstallEntries(InstallerContext& context, const std::string& packagePath);
