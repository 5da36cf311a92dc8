#!/usr/bin/env bash
# check-layers.sh [SOURCE_DIR]: every folder of src/ includes only from itself
# and the layers below it, and the portable layers include no Windows header.
# The layers, from the bottom up, are listed in src/CMakeLists.txt.
set -uo pipefail
src=${1:-$(dirname "$0")/../src}

# What each folder may include from (besides the system and library headers).
declare -A allowed=(
  [base]="base"
  [codec]="codec"
  [format]="base format"
  [common]="base format common"
  [system]="base format common system"
  [package]="base format common system package"
  [preview]="base format common system preview"
  [app]="base format common system package preview app"
  [scrpack]="base codec format scrpack"
  [saver]="base format common system preview saver"
)
# Built and tested on every platform: no Windows header, however guarded.
portable="base codec format"
windows_headers='(windows|winbase|windef|winnt|winuser|winreg|winerror|shellapi|shlobj|commctrl|ole2|olectl|objbase|oleauto|ocidl|unknwn)\.h'

status=0
for dir in "$src"/*/; do
  layer=$(basename "$dir")
  if [ -z "${allowed[$layer]+set}" ]; then
    echo "check-layers: src/$layer/ is not a known layer; add it to scripts/check-layers.sh"
    status=1
    continue
  fi
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"${rest#*:}")
    if [[ " ${allowed[$layer]} " != *" $target "* ]]; then
      echo "check-layers: ${file#"$src"/}:$line: $layer/ includes from $target/, which is not below it"
      status=1
    fi
  done < <(grep -rnE '^\s*#\s*include "[^/"]+/' "$dir" --include='*.h' --include='*.cpp' --include='*.c' --include='*.rc')
  if [[ " $portable " == *" $layer "* ]]; then
    while IFS= read -r hit; do
      echo "check-layers: ${hit#"$src"/}: a portable layer includes a Windows header"
      status=1
    done < <(grep -rniE "^\s*#\s*include\s*<$windows_headers>" "$dir")
  fi
done
[ $status -eq 0 ] && echo "check-layers: every include stays in its layer or below"
exit $status
