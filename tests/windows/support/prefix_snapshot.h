// What an installation can leave on the machine, read the way a program sees
// it: every file and folder on drive C (path, size, attributes), every line of
// "system.ini", and the uninstall keys under the machine and the current user
// with their values. Two snapshots compare to a list of named differences, so
// a test can say exactly what a run added, removed or changed.
//
// Not recorded:
// - "C:\windows\system.ini" as a file: it is recorded line by line instead.
// - What links point to: a link (Wine shows its links into the Linux home
//   as folders with FILE_ATTRIBUTE_REPARSE_POINT) is recorded, never entered.
// Nothing else is left out: measured here, Wine itself changed nothing on
// drive C while the Windows tests ran (the run of every installer program
// test and of the install run tests left exactly what the tests wrote), so a
// difference is always something a test or the installer did.
#pragma once

#include <map>
#include <string>
#include <vector>

class PrefixSnapshot {
 public:
  static PrefixSnapshot Take();

  // One line per difference, ordered by what it names:
  //   "added C:\windows\My.scr (file, 12 bytes, attributes 0x20)"
  //   "removed C:\windows\My dir\ (folder, attributes 0x10)"
  //   "changed system.ini [boot] SCRNSAVE.EXE: C:\OLD.SCR -> C:\NEW.SCR"
  // Registry keys are named "HKLM\path\" and "HKCU\path\", values
  // "HKLM\path\ : name"; "system.ini [section] key" stands for a line of the
  // file (a line without "=" is named by its whole text).
  std::vector<std::string> ChangesTo(const PrefixSnapshot& after) const;

  // Every recorded item with its description, by name.
  const std::map<std::string, std::string>& Items() const { return items_; }

 private:
  std::map<std::string, std::string> items_;
};
