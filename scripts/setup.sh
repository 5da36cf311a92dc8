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

# 32-bit Wine's loader is an i386 Linux program. Some virtual machines' kernels
# do not start those; there they run under qemu's user-mode emulation, which is
# registered with the kernel here. Emulated, each 32-bit program takes a minute
# or more to start, so scripts/test.sh runs only part of the win32 suite on it
# (wine_32bit_emulated in scripts/wine-session.sh). Without emulation the win32
# tests are left out, and the test summary says so: not a set-up failure.
binfmt=/proc/sys/fs/binfmt_misc
if ! /usr/lib/wine/wine --version >/dev/null 2>&1 && [ ! -e "$binfmt/qemu-i386" ]; then
  echo "setup: this kernel cannot start 32-bit (i386) programs; registering qemu's i386 emulation for them"
  if ! dpkg-query -W -f='${Status}' qemu-user-static 2>/dev/null | grep -q 'install ok installed'; then
    step "install qemu-user-static" "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends qemu-user-static >/dev/null
  fi
  [ -e "$binfmt/register" ] || "${sudo[@]}" mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
  # The i386 ELF header, with the interpreter opened now ("F"), so it is found
  # from any mount namespace.
  i386_elf='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  if [ -e "$binfmt/register" ] &&
    "${sudo[@]}" sh -c "printf '%s\\n' ':qemu-i386:M::$i386_elf:$i386_mask:/usr/bin/qemu-i386-static:F' >$binfmt/register" &&
    /usr/lib/wine/wine --version >/dev/null 2>&1; then
    echo "setup: 32-bit programs now start under emulation"
  else
    echo "setup: 32-bit programs cannot start here; the win32 tests will be left out"
  fi
fi
