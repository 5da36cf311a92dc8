#!/usr/bin/env bash
# check-pe.sh BUILD_DIR PE32|PE32+: every program, screen saver and DLL of the build is a
# Windows file of that kind and imports nothing but Windows' own DLLs; the
# codec library exports exactly its three names; the installer program stays
# well inside the slot in front of its package and carries no test seam; no
# file carries a link time.
set -uo pipefail
dir=$1
kind=$2
# DLLs that every Windows since XP carries.
# The package header sits at 667136 bytes; the program must end before it, with
# room kept for what is still to come.
max_installer_size=600000
# The installer is started from download folders: it imports only DLLs that
# Windows always takes from its system folder (known DLLs) and loads every
# other one at run time from there (src/system/system_library.h).
installer_allowed='^(kernel32|user32|gdi32|advapi32|shell32|msvcrt)\.dll$'
allowed='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comctl32|comdlg32|version|msvcrt|shlwapi|ws2_32|uuid)\.dll$'
status=0
count=0
while IFS= read -r -d '' file; do
  count=$((count + 1))
  description=$(file -b "$file")
  case "$description" in
    "$kind "*) ;;
    *) echo "$file: expected $kind, got: $description"; status=1 ;;
  esac
  # A link time (in the file header, and in a DLL's export table) would make
  # two builds of the same sources differ.
  header_time=$(x86_64-w64-mingw32-objdump -p "$file" | grep -m1 -P '^Time/Date\t' | cut -f3-)
  export_time=$(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^Time\/Date stamp\s*//p')
  stamped=0
  [[ "$header_time" == *" 1970" ]] || stamped=1
  case "${export_time:-0}" in 0 | 00000000) ;; *) stamped=1 ;; esac
  if [ $stamped -ne 0 ]; then
    echo "$file: carries a link time (${header_time}${export_time:+, exports $export_time})"
    status=1
  fi
  pattern=$allowed
  [ "$(basename "$file")" = install.exe ] && pattern=$installer_allowed
  while read -r dll; do
    if ! grep -qiE "$pattern" <<<"$dll"; then
      echo "$file: imports $dll"
      status=1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
  if [ "$(basename "$file")" = install.exe ]; then
    # The tests' seam that makes file operations fail (src/common/file_faults.h)
    # is built into their copy of the installer library only: the names it
    # counts operations by must not be in the program.
    if grep -qaE 'remove folder|create folder' "$file"; then
      echo "$file: carries the tests' file fault seam"
      status=1
    fi
    size=$(stat -c %s "$file")
    if [ "$size" -gt "$max_installer_size" ]; then
      echo "$file: $size bytes, more than $max_installer_size"
      status=1
    fi
  fi
  if [ "$(basename "$file")" = impborl.dll ]; then
    exports=$(x86_64-w64-mingw32-objdump -p "$file" |
      sed -n '/Ordinal\/Name Pointer/,/^$/s/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
    if [ "$exports" != "_crc32 _explode _implode " ]; then
      echo "$file: exports ${exports:-nothing}, not exactly _crc32 _explode _implode"
      status=1
    fi
  fi
done < <(find "$dir" \( -name '*.exe' -o -name '*.dll' -o -name '*.scr' \) -not -path '*/CMakeFiles/*' \
  -not -path '*/wineprefix/*' -print0)
if [ $count -eq 0 ]; then
  echo "$dir: no programs found"
  status=1
fi
# What users get, where scrpack and the scripts look for it.
for shipped in src/install.exe src/codec/impborl.dll src/saver/slideshow.scr; do
  [ -f "$dir/$shipped" ] || { echo "$dir/$shipped: missing"; status=1; }
done
exit $status
