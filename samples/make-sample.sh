#!/usr/bin/env bash
# make-sample.sh OUTDIR [--inputs-only]
# Makes the input files of samples/sample.toml in OUTDIR (a preview bitmap, a
# licence text, our slideshow screen saver with its read-me, default settings
# and picture list, its settings block and media files in sub-folders: three
# pictures drawn by samples/draw_scenes.cpp, a sound, a text), then builds
# OUTDIR/sample-installer.exe from them with scrpack and lists and verifies it.
# scrpack is $SCRPACK, or build/native/src/scrpack/scrpack of this tree; it
# takes its default installer program and codec as docs/scrpack.md says
# (--stubs, $SCRPACK_STUBS, or the win32 build next to the native one). The
# drawing program is $DRAW_SCENES, or samples/draw_scenes of scrpack's build
# tree.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 OUTDIR [--inputs-only]" >&2
  exit 1
fi
out=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
mkdir -p "$out"
scrpack=${SCRPACK:-$root/build/native/src/scrpack/scrpack}
draw=${DRAW_SCENES:-$(dirname "$scrpack")/../../samples/draw_scenes}
if [ ! -x "$draw" ]; then
  echo "make-sample.sh: no drawing program at $draw (build the native or release preset, or set DRAW_SCENES)" >&2
  exit 1
fi
# The preview and the pictures: hills (JPEG), fish (PNG), a night sky (BMP).
"$draw" "$out"

python3 - "$out" <<'PY'
import math, os, struct, sys

out = sys.argv[1]

def write(name, data):
    path = os.path.join(out, *name.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)

def wave(seconds, frequency):
    rate = 8000
    samples = bytes(int(128 + 100 * math.sin(2 * math.pi * frequency * i / rate)) for i in range(int(rate * seconds)))
    return (struct.pack("<4sI4s", b"RIFF", 36 + len(samples), b"WAVE") +
            struct.pack("<4sIHHIIHH", b"fmt ", 16, 1, 1, rate, rate, 1, 8) +
            struct.pack("<4sI", b"data", len(samples)) + samples)

write("licence.txt", b"".join(
    ("%d. This sample screen saver may be copied freely. It comes without any warranty.\r\n" % n).encode()
    for n in range(1, 41)))
# The slideshow screen saver's own files beside its pictures (docs/formats.md,
# "Slideshow settings"): its settings block, the same as its defaults, the
# order of the pictures and a read-me.
settings = bytearray(1240)
settings[0:4] = b"SLSH"
struct.pack_into("<Ii", settings, 4, 2, 5)  # version 2, five seconds per picture (fit, in order, black)
write("settings.bin", bytes(settings))
write("engine/defaults.dat", bytes(settings))
write("engine/pictures.lst", b"images\\hills.jpg\r\nimages\\night.bmp\r\nimages\\sea\\fish.png\r\n")
write("engine/slideshow.txt", b"Sample Aquarium\r\n\r\nA slideshow screen saver: three pictures in turn, "
      b"five seconds each.\r\nChange the time with /c; remove it with /u.\r\n")

write("media/sounds/bubble.wav", wave(0.25, 440))
write("media/readme.txt", b"Media files of the sample screen saver.\r\n" * 8)
PY
cp "$here/sample.toml" "$out/sample.toml"

# The screen saver is our slideshow program, for each architecture (the
# 64-bit one for the sample that runs under Wine).
savers=${SCRPACK_STUBS:-$(dirname "$scrpack")}
for arch in win32 win64; do
  if [ ! -f "$savers/slideshow-$arch.scr" ]; then
    echo "make-sample.sh: no slideshow-$arch.scr in $savers (build the $arch preset, or set SCRPACK_STUBS)" >&2
    exit 1
  fi
done
cp "$savers/slideshow-win32.scr" "$out/Sample Aquarium.scr"
mkdir -p "$out/win64"
cp "$savers/slideshow-win64.scr" "$out/win64/Sample Aquarium.scr"
echo "sample inputs in $out"

[ "${2:-}" = "--inputs-only" ] && exit 0

if [ ! -x "$scrpack" ]; then
  echo "make-sample.sh: no scrpack at $scrpack (build the native preset, or set SCRPACK)" >&2
  exit 1
fi
installer=$out/sample-installer.exe
"$scrpack" build "$out/sample.toml" -o "$installer"
"$scrpack" list "$installer"
"$scrpack" verify "$installer"
