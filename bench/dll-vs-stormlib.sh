#!/usr/bin/env bash
# dll-vs-stormlib.sh: the codec as it ships beside StormLib, in one run. For
# each corpus file in turn, the native timing program (our static library and
# StormLib) and the win64 impborl.dll under Wine (the same program, calling the
# DLL's exports) run one after the other, so that both see the same machine
# load; then a table of ratios against StormLib.
# Needs: build/bench (bench preset) and build/win64 (win64 preset) built.
set -euo pipefail
cd "$(dirname "$0")/.."
native=build/bench/bench/bench_dll
windows=build/win64/bench/bench_dll.exe
rounds=${ROUNDS:-1}
out=build/dll-vs-stormlib.raw  # the measurements, one line per file and coder
: >"$out"
. scripts/wine-session.sh
wine_session_start >/dev/null
names=$("$native" --list 2>/dev/null || true)
for round in $(seq "$rounds"); do
  for name in $names; do
    "$native" "$name" >>"$out"
    build/win64/wine-run "$windows" "$name" | tr -d '\r' >>"$out"
  done
done
wine_session_stop >/dev/null
# Best of the rounds per file and coder; then the ratios.
awk '
  { key = $1 " " $2; size[$1] = $3; packed[key] = $4
    if ($5 > im[key]) im[key] = $5
    if ($6 > ex[key]) ex[key] = $6
    if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
  END {
    print "| corpus file | bytes | explode ours/SL | explode DLL/SL | implode ours/SL | implode DLL/SL | size ours/SL | StormLib explode MB/s | StormLib implode MB/s |"
    print "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
    for (i = 1; i <= n; i++) {
      f = order[i]; o = f " ours"; s = f " stormlib"; d = f " dll"
      printf "| %s | %d | %.2f | %.2f | %.2f | %.2f | %.4f | %.1f | %.1f |\n", f, size[f],
        ex[o] / ex[s], ex[d] / ex[s], im[o] / im[s], im[d] / im[s], packed[o] / packed[s], ex[s], im[s]
    }
  }' "$out"
