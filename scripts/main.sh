#!/usr/bin/env bash
# The product's main job: sets up the machine, builds the installer program,
# "impborl.dll" and scrpack for Linux (optimised, the release preset), 64-bit
# and 32-bit Windows, builds a
# sample installer from sample files the project makes itself, and lists and
# verifies it.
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
echo "== the sample installer running (64-bit build, under Wine on a private X display)"
# The release sample is 32-bit, which cannot run here: the same inputs are
# built once more with the win64 installer program.
sed 's/^arch = "win32"/arch = "win64"/' build/sample/sample.toml >build/sample/sample-win64.toml
build/release/src/scrpack/scrpack build build/sample/sample-win64.toml --input-dir build/sample \
  -o build/sample/sample-installer-win64.exe >/dev/null
. scripts/wine-session.sh
wine_session_start
windows_path() { echo "Z:$(realpath -m "$1" | tr / '\\')"; }  # how Wine names a Linux file
shot=build/sample/installer-window.png
rm -f "$shot"
build/win64/wine-run build/win64/tests/windows/drive_installer.exe \
  "$(windows_path build/sample/sample-installer-win64.exe)" "$(windows_path "$shot")" || true
wine_session_stop
if [ -f "$shot" ]; then echo "screenshot of the installer's window: $shot"; else echo "no screenshot was saved"; fi
