#!/usr/bin/env bash
# Installs everything the builds and tests need, with Debian's packages.
# Idempotent: when every package is present it changes nothing.
set -euo pipefail

packages=(
  cmake make g++ clang libclang-rt-14-dev
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  libz-mingw-w64-dev zlib1g-dev
  wine wine64 wine32:i386 xvfb x11-utils
  googletest libgtest-dev libbenchmark-dev
  libstorm-dev libdynamite-dev
  libcli11-dev libtomlplusplus-dev nlohmann-json3-dev
  libstb-dev libtiff-dev
  python3 file
)

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
step() {  # step DESCRIPTION COMMAND...: runs it, or says which step failed
  local what=$1
  shift
  "$@" || { echo "setup: FAILED to $what (command: $*)" >&2; exit 1; }
}

# The 32-bit Windows build runs under 32-bit Wine (wine32), which comes from
# Debian's i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: adding the i386 architecture for 32-bit Wine"
  step "add the i386 architecture" "${sudo[@]}" dpkg --add-architecture i386
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done

if ((${#missing[@]})); then
  # Also reads the lists of a newly added architecture.
  step "update the package lists" "${sudo[@]}" apt-get update -qq
  echo "setup: installing ${missing[*]}"
  step "install ${missing[*]}" "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
echo "setup: all packages present"
