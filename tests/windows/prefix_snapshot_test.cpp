// The snapshot that the installation tests compare before and after a run:
// it must name every kind of trace a run can leave, and nothing else.
#include <gtest/gtest.h>

#include <windows.h>

#include "support/prefix_snapshot.h"
#include "support/system_state.h"
#include "support/temp_folder.h"

namespace {

const std::string kTitle = "Snapshot Test Fish";

TEST(PrefixSnapshot, NamesWhatWasAddedRemovedAndChanged) {
  TempFolder temp;
  WriteTestFile(temp / "changes.txt", "12345");
  WriteTestFile(temp / "goes.txt", "gone");
  SetBootValue("snapshot.test", "before");
  // The current user's Uninstall key may be missing on a fresh machine; it is
  // made before the first snapshot and goes again at the end if it was.
  std::string userParent = UninstallKey("");
  userParent.pop_back();
  const bool userParentExisted = KeyExists(HKEY_CURRENT_USER, userParent);
  CreateKey(HKEY_CURRENT_USER, UninstallKey(kTitle));
  const PrefixSnapshot before = PrefixSnapshot::Take();

  WriteTestFile(temp / "changes.txt", "1234567");
  DeleteFileA((temp / "goes.txt").c_str());
  ASSERT_TRUE(CreateDirectoryA((temp / "new dir").c_str(), nullptr));
  WriteTestFile(temp / "new dir\\new.txt", "new");
  SetBootValue("snapshot.test", "after");
  CreateKey(HKEY_LOCAL_MACHINE, UninstallKey(kTitle));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, UninstallKey(kTitle).c_str(), 0, KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  RegSetValueExA(key, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>("Fish"), 5);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, UninstallKey(kTitle).c_str(), 0, KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\x01\x00\x00\x00"), 4);
  RegCloseKey(key);

  const std::vector<std::string> changes = before.ChangesTo(PrefixSnapshot::Take());
  SetBootValue("snapshot.test", std::nullopt);
  DeleteKeyWithSubkeys(HKEY_LOCAL_MACHINE, UninstallKey(kTitle));
  DeleteKeyWithSubkeys(HKEY_CURRENT_USER, UninstallKey(kTitle));
  if (!userParentExisted) RegDeleteKeyA(HKEY_CURRENT_USER, userParent.c_str());

  const std::string hklm = "HKLM\\" + UninstallKey(kTitle) + "\\";
  const std::string hkcu = "HKCU\\" + UninstallKey(kTitle) + "\\";
  EXPECT_EQ(changes, (std::vector<std::string>{
                         "changed " + temp.Path() + "changes.txt: file, 5 bytes, attributes 0x20 -> "
                             "file, 7 bytes, attributes 0x20",
                         "removed " + temp.Path() + "goes.txt (file, 4 bytes, attributes 0x20)",
                         "added " + temp.Path() + "new dir\\ (folder, attributes 0x10)",
                         "added " + temp.Path() + "new dir\\new.txt (file, 3 bytes, attributes 0x20)",
                         "added " + hkcu + " : Count (type 4 01 00 00 00)",
                         "added " + hklm + " (key)",
                         "added " + hklm + " : DisplayName (REG_SZ Fish)",
                         "changed system.ini [boot] snapshot.test: before -> after",
                     }));
}

// Two snapshots with nothing done in between are the same: what Wine changes
// by itself is left out, and nothing is read differently twice.
TEST(PrefixSnapshot, NothingDoneNothingChanged) {
  const PrefixSnapshot first = PrefixSnapshot::Take();
  EXPECT_GT(first.Items().size(), 100u);  // the whole drive, not an empty read
  EXPECT_EQ(first.ChangesTo(PrefixSnapshot::Take()), std::vector<std::string>{});
}

}  // namespace
