#!/usr/bin/env bash
# Sets up the machine, builds all three targets (native, win64, win32) and the
# fuzzers, and runs every test: native tests, the Windows tests of both Windows
# builds under Wine on a private X display, a short fuzz run, and the checks of
# the Windows files. Prints a summary; exits non-zero when anything failed or when the
# Windows tests did not run at all.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
FUZZ_SECONDS=${FUZZ_SECONDS:-30}  # per fuzz target
jobs=$(nproc)

scripts/setup.sh || exit 1
. scripts/wine-session.sh

declare -a summary=()
failed=0
note() { summary+=("$(printf '%-34s %s' "$1" "$2")"); }
fail() { note "$1" "FAILED${2:+ ($2)}"; failed=1; }

build() {  # build PRESET [extra cmake args]
  local preset=$1
  shift
  if cmake --preset "$preset" "$@" >"build/$preset.configure.log" 2>&1 &&
    cmake --build "build/$preset" -j"$jobs" >"build/$preset.build.log" 2>&1; then
    note "build $preset" ok
    return 0
  fi
  tail -n 40 "build/$preset.configure.log" "build/$preset.build.log" 2>/dev/null
  fail "build $preset" "see build/$preset.build.log"
  return 1
}

ctest_summary() {  # prints "passed/total" from a ctest log
  local line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
  [ -n "$line" ] || { echo "0/0"; return; }
  local bad total
  bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  echo "$((total - bad))/$total"
}

mkdir -p build
start=$(date +%s)

# --- native: portable core, scrpack, tests under ASan/UBSan ---
if build native; then
  ctest --test-dir build/native -j"$jobs" --output-on-failure --no-tests=error \
    >build/native.test.log 2>&1
  result=$?
  counts=$(ctest_summary build/native.test.log)
  if [ $result -eq 0 ]; then note "native tests" "ok ($counts passed)"; else
    grep -E '^\s*[0-9]+ - |\*\*\*|Failed' build/native.test.log | tail -n 30
    fail "native tests" "$counts passed, see build/native.test.log"
  fi
fi

# --- win64 and win32: the Windows tests, really run under Wine ---
windows_suite() {  # windows_suite BUILD: the whole Windows suite of one build
  local build=$1 result restarts=0 counts again=""
  wine_session_start "$build" || fail "wine server ($build)" "could not start a persistent wineserver"
  # Serially: the message-box tests find their boxes by caption.
  rm -f "build/$build/wine-restarts.log"
  ctest --test-dir "build/$build" --output-on-failure --no-tests=error >"build/$build.test.log" 2>&1
  result=$?
  [ -f "build/$build/wine-restarts.log" ] && restarts=$(wc -l <"build/$build/wine-restarts.log")
  wine_session_stop
  counts=$(ctest_summary "build/$build.test.log")
  if [ "${counts#*/}" = 0 ]; then
    fail "$build tests under Wine" "no Windows test ran"
  elif [ $result -eq 0 ]; then
    [ "$restarts" -gt 0 ] && again="; Wine did not start $restarts at first, see build/$build/wine-restarts.log"
    note "$build tests under Wine" "ok ($counts passed$again)"
  else
    grep -E '\*\*\*|Failed' "build/$build.test.log" | tail -n 30
    fail "$build tests under Wine" "$counts passed, see build/$build.test.log"
  fi
}

if build win64; then
  windows_suite win64
fi

# Under emulation a 32-bit program takes a minute or more to start, so instead
# of one start per test case (the suite has hundreds) each of these programs
# runs once with all its cases. They are the ones that time no other program:
# the codec and its DLL's calling convention, the formats, the picture
# loader, the slideshow's portable parts and the Flash panel. The other
# programs start installers and stand-ins and would run for hours.
win32_emulated_programs=(
  tests/base/base_tests.exe tests/format/format_tests.exe
  tests/codec/codec_test.exe tests/codec/codec_dll_test.exe tests/codec/codec_memory_test.exe
  tests/preview/preview_tests.exe tests/saver/saver_command_tests.exe
  tests/windows/flash_panel_tests.exe
)
win32_emulated_suite() {
  local program passed=0 programs=0 bad=0 log count result
  wine_session_start win32 || { fail "wine server (win32)" "could not start a persistent wineserver"; return; }
  for program in "${win32_emulated_programs[@]}"; do
    log="build/win32/emulated-$(basename "$program" .exe).log"
    (cd "build/win32/$(dirname "$program")" && timeout 1200 ../../wine-run "./$(basename "$program")") \
      >"$log" 2>&1
    result=$?
    # gtest's lines end in CR LF on Windows.
    count=$(tr -d '\r' <"$log" | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\.$/\1/p')
    if [ $result -eq 0 ] && [ -n "$count" ] && ! grep -q '^\[  FAILED  \]' "$log"; then
      passed=$((passed + count))
      programs=$((programs + 1))
    else
      tail -n 30 "$log"
      bad=1
      note "win32 $(basename "$program")" "FAILED under emulation, see $log"
    fi
  done
  wine_session_stop
  if [ $bad -eq 0 ]; then
    note "win32 tests under emulated Wine" "ok ($passed passed in $programs programs; the installer, scrpack and saver programs NOT RUN: too slow to start under emulation)"
  else
    failed=1
  fi
}

# The build users get. Its programs need 32-bit Wine, whose loader is an i386
# Linux program: the whole suite runs where the kernel starts those, part of
# it where they run under emulation (scripts/setup.sh), and elsewhere the
# build is still compiled with its tests, its files are checked, and the
# summary says the run was left out.
if build win32; then
  if ! wine_runs_32bit; then
    note "win32 tests under Wine" "NOT RUN: this machine cannot start 32-bit (i386) programs"
  elif wine_32bit_emulated; then
    win32_emulated_suite
  else
    windows_suite win32
  fi
fi
if scripts/check-pe.sh build/win32 PE32 && scripts/check-pe.sh build/win64 PE32+; then
  note "PE files (win32, win64)" "ok (right machine, system DLLs only, codec exports, installer size, no link time)"
else
  fail "PE files (win32, win64)"
fi

# --- fuzz: a short run of every target from its seed corpus ---
if build fuzz; then
  fuzz_failed=0
  ran=0
  for fuzzer in build/fuzz/fuzz/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    corpus=$(mktemp -d)
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
    if "$fuzzer" -max_total_time="$FUZZ_SECONDS" -print_final_stats=0 -artifact_prefix="build/$name-" "$corpus" \
      >"build/$name.log" 2>&1; then ran=$((ran + 1)); else
      tail -n 30 "build/$name.log"
      fuzz_failed=1
      note "fuzz $name" "FAILED (see build/$name.log)"
    fi
    rm -rf "$corpus"
  done
  if [ $fuzz_failed -ne 0 ]; then failed=1; else note "fuzz" "ok ($ran targets, ${FUZZ_SECONDS}s each)"; fi
fi

echo
echo "=== summary ($(($(date +%s) - start)) s) ==="
printf '%s\n' "${summary[@]}"
if [ $failed -ne 0 ]; then
  echo "RESULT: FAILED"
  exit 1
fi
echo "RESULT: all passed"
