# Sourced by scripts/test.sh and scripts/main.sh: a private X display and a
# persistent wineserver for one Windows build's prefix.
#   wine_session_start [win64|win32]   sets DISPLAY, WINEPREFIX, WINEDEBUG,
#                                      WINEDLLOVERRIDES, wine (default win64)
#   wine_session_stop
#   wine_runs_32bit                    true when 32-bit programs can run here
#   wine_32bit_emulated                true when they run under emulation (slowly)
# Expects to run from the top of the tree.

# 32-bit Windows programs need wine32, whose loader is an i386 Linux program:
# the kernel must run those too (some virtual machines' kernels do not).
wine_runs_32bit() {
  /usr/lib/wine/wine --version >/dev/null 2>&1
}

# scripts/setup.sh registers qemu's i386 emulation where the kernel lacks i386.
wine_32bit_emulated() {
  [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ] && grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-i386
}

wine_session_start() {
  local build=${1:-win64}
  export WINEPREFIX=$PWD/build/$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # 64-bit programs start with wine64; 32-bit ones with the plain loader,
  # which spares wine64's extra process at every start.
  if [ "$build" = win32 ]; then wine=/usr/lib/wine/wine; else wine=/usr/lib/wine/wine64; fi
  # One X display for the session, on a free number.
  local display=90
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  wine_session_xvfb=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  export DISPLAY=":$display"
  # The prefix is made with the display present, so its first window does not
  # pay for Wine's one-time display set-up inside a test.
  # A prefix for 32-bit programs is made by the plain loader and finished
  # before anything else runs in it: one made by wine64 alone, or used while
  # its set-up still ran, hangs the first 32-bit program at its first OLE call.
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot --init </dev/null >/dev/null 2>&1
    wineserver -w
  else
    wineserver -k 2>/dev/null || true  # left over from an interrupted run
    wineserver -w
  fi
  # Settings read when the desktop is made, so they go in before any process of
  # the session opens it. No sound device: with one, every message box waits two
  # seconds for its beep. One virtual desktop: with bare X and no window
  # manager, Wine waits two seconds for every top-level window it hides.
  # A program that crashes prints its backtrace and ends: Wine's crash dialog
  # would wait, unseen, until the test's time runs out.
  # The user's keys are the same in both registry views, so the 64-bit
  # regedit sets them for either build (and spares an emulated 32-bit start).
  local settings
  settings=$(mktemp --suffix=.reg)
  printf '%s\r\n' 'REGEDIT4' '' \
    '[HKEY_CURRENT_USER\Software\Wine\Drivers]' '"Audio"=""' '' \
    '[HKEY_CURRENT_USER\Software\Wine\Explorer]' '"Desktop"="Default"' '' \
    '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]' '"Default"="1024x768"' '' \
    '[HKEY_CURRENT_USER\Software\Wine\WineDbg]' '"ShowCrashDialog"=dword:00000000' >"$settings"
  /usr/lib/wine/wine64 regedit /s "Z:$(tr / '\\' <<<"$settings")" </dev/null >/dev/null 2>&1
  rm -f "$settings"
  # The server of the boot and the settings quits when its last process does;
  # it must be gone before ours starts, or ours is refused and every program
  # boots Wine anew.
  wineserver -w
  # A persistent wineserver, warmed with every stream closed: Wine's helper
  # processes must not inherit the caller's pipes, or a test runner waits for
  # them forever.
  wineserver -p || return 1
  /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1
  # Keeps the desktop in use for the session (see the program's own comment).
  "$wine" "build/$build/tests/windows/desktop_keeper.exe" </dev/null >/dev/null 2>&1 &
  return 0
}

wine_session_stop() {
  wineserver -k || true
  kill "$wine_session_xvfb" 2>/dev/null || true
  wait "$wine_session_xvfb" 2>/dev/null || true
}
