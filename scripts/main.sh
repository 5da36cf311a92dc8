#!/usr/bin/env bash
# The product's main job: sets up the machine, builds the installer program,
# "impborl.dll" and scrpack for Linux (optimised, the release preset), 64-bit
# and 32-bit Windows, builds a sample installer from sample files the project
# makes itself, lists and verifies it, then installs it under Wine as a user
# would and shows what the installation left.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/setup.sh
mkdir -p build
for preset in release win64 win32; do
  echo "== build $preset"
  cmake --preset "$preset" >"build/$preset.configure.log"
  cmake --build "build/$preset" -j"$jobs" >"build/$preset.build.log"
done

echo
echo "== what was built"
for file in build/release/src/scrpack/scrpack \
  build/win64/src/install.exe build/win64/src/codec/impborl.dll build/win64/src/scrpack/scrpack.exe \
  build/win32/src/install.exe build/win32/src/codec/impborl.dll build/win32/src/scrpack/scrpack.exe; do
  [ -e "$file" ] && printf '%-42s %9d bytes  %s\n' "$file" "$(stat -c %s "$file")" "$(file -b "$file" | cut -d, -f1)"
done

echo
echo "== sample installer: build, list and verify"
SCRPACK=$PWD/build/release/src/scrpack/scrpack samples/make-sample.sh build/sample

echo
. scripts/wine-session.sh
# The release sample is 32-bit, the build users get. Where this machine's
# kernel cannot start 32-bit programs (and so 32-bit Wine cannot run, or runs
# only under emulation, a minute or more for every program it starts), the same
# inputs are built once more with the win64 installer program and run instead.
if wine_runs_32bit && ! wine_32bit_emulated; then
  arch=win32 bits=32
  sample=build/sample/sample-installer.exe
  manifest=build/sample/sample.toml
else
  arch=win64 bits=64
  echo
  echo "== this machine's kernel cannot start 32-bit programs: the 64-bit build of the sample runs instead"
  sed -e 's/^arch = "win32"/arch = "win64"/' -e 's|^file = "Sample Aquarium.scr"|file = "win64/Sample Aquarium.scr"|' \
    build/sample/sample.toml >build/sample/sample-win64.toml
  build/release/src/scrpack/scrpack build build/sample/sample-win64.toml --input-dir build/sample \
    -o build/sample/sample-installer-win64.exe >/dev/null
  sample=build/sample/sample-installer-win64.exe
  manifest=build/sample/sample-win64.toml
fi
echo
echo "== the sample installer running ($arch build, under Wine on a private X display)"
wine_session_start "$arch"
windows_path() { echo "Z:$(realpath -m "$1" | tr / '\\')"; }  # how Wine names a Linux file
shot=build/sample/installer-window.png
rm -f "$shot"
"build/$arch/wine-run" "build/$arch/tests/windows/drive_installer.exe" \
  "$(windows_path "$sample")" "$(windows_path "$shot")" || true
if [ -f "$shot" ]; then echo "screenshot of the installer's window: $shot"; else echo "no screenshot was saved"; fi

echo
echo "== a whole installation of the sample, as a user makes it"
# Started, Install pressed, the success question answered; then what the
# installation left in the Wine prefix, read as Windows sees it. The window
# above was cancelled after the startup had made the install folder (with the
# preview and the licence in it), so the installer asks before overwriting it.
title=$(sed -n 's/^title = "\(.*\)"$/\1/p' "$manifest")
drive_c=$WINEPREFIX/drive_c
marker=build/sample/install-started
touch "$marker"
sleep 1  # file times have whole seconds here: everything written later is newer
shot=build/sample/installer-install.png
installed=0
"build/$arch/wine-run" "build/$arch/tests/windows/drive_installer.exe" --install \
  "$(windows_path "$sample")" "$(windows_path "$shot")" && installed=1
echo
echo "-- written into the Windows folder (C:\\windows):"
find "$drive_c/windows" -maxdepth 1 -type f -newer "$marker" -printf '   %f  (%s bytes)\n' | sort
echo "-- the install folder C:\\windows\\$title dir:"
if [ -d "$drive_c/windows/$title dir" ]; then
  (cd "$drive_c/windows/$title dir" && find . -mindepth 1 -printf '%P\t%y\t%s\n' | sort) |
    while IFS=$'\t' read -r name kind size; do
      name=${name//\//\\}  # as Windows writes paths
      if [ "$kind" = d ]; then echo "   $name\\"; else echo "   $name  ($size bytes)"; fi
    done
else
  echo "   (none)"
fi
echo "-- system.ini, section [boot]:"
grep -i '^SCRNSAVE\.EXE=' "$drive_c/windows/system.ini" | sed 's/^/   /' || echo "   (no SCRNSAVE.EXE line)"
echo "-- the uninstall entry (reg query, in the $bits-bit registry view the installer writes):"
"$wine" reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$title" "/reg:$bits" \
  </dev/null 2>/dev/null | tr -d '\r' | sed -e '/^$/d' -e 's/^/   /' || echo "   (none)"
echo "-- the work folder (HCFD under TEMP):"
work=$(find "$drive_c/users" -maxdepth 3 -iname 'HCFD*' -newer "$marker" 2>/dev/null || true)
if [ -z "$work" ]; then echo "   gone"; else echo "   still there: $work"; installed=0; fi

echo
echo "== the installed screen saver shown, then removed through its uninstall entry"
# Started as Windows starts it (the program "system.ini" names, with /s), ended
# by a key press; then the uninstall entry's command run and its question
# answered with Yes.
saver_shot=build/sample/screen-saver.png
removed=0
if [ $installed -eq 1 ]; then
  "build/$arch/wine-run" "build/$arch/tests/windows/drive_saver.exe" "$title" "$(windows_path "$saver_shot")" &&
    removed=1
  echo "-- after the removal:"
  if [ -d "$drive_c/windows/$title dir" ]; then echo "   the install folder is still there"; removed=0
  else echo "   the install folder is gone"; fi
  grep -i '^SCRNSAVE\.EXE=' "$drive_c/windows/system.ini" | sed 's/^/   system.ini still has: /' ||
    echo "   system.ini names no screen saver"
  if "$wine" reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$title" "/reg:$bits" \
    </dev/null >/dev/null 2>&1; then echo "   the uninstall entry is still there"; removed=0
  else echo "   the uninstall entry is gone"; fi
  # A running program cannot delete its own file: it is marked to go at the next restart.
  if [ -f "$drive_c/windows/$title.scr" ]; then echo "   $title.scr goes when Windows restarts"; fi
fi
wine_session_stop
if [ $installed -eq 1 ] && [ $removed -ne 1 ]; then
  echo "the screen saver did not show or was not removed" >&2
  exit 1
fi
if [ $installed -ne 1 ]; then
  echo "the installation did not complete" >&2
  exit 1
fi
