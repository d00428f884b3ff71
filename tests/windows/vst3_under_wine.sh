#!/bin/sh
# vst3_under_wine.sh HOST.exe BUNDLE.vst3 LINUX_RENDER TOLERANCE
# Runs the Windows test host under wine on a virtual display, then sets what the Windows VST3
# made beside what the Linux VST3 makes of the same input with the same settings (through
# vendrill-render): the audio within TOLERANCE, and the window's version line.
set -eu
host=$1
bundle=$2
render=$3
tolerance=$4
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Two seconds of stereo noise at 48 kHz, a whole number of 512-sample blocks.
/usr/bin/python3 - "$work/input.wav" <<'PYTHON'
import struct, sys, numpy
samples = (numpy.random.default_rng(7).uniform(-0.5, 0.5, (375 * 512, 2))).astype("<f4")
data = samples.tobytes()
header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 3, 2, 48000, 48000 * 8, 8, 32, b"data", len(data))
open(sys.argv[1], "wb").write(header + data)
PYTHON

# On one virtual display: the host renders and opens the plug-in's window; once it says so, a
# screenshot is taken and the host is told to go on.
export host bundle work
# wine's own processes start on that display too, or its windows never reach it.
timeout 300 xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
  wineboot --init >/dev/null 2>&1
  wine "$host" "$(winepath -w "$bundle")" "$(winepath -w "$work/input.wav")" "$(winepath -w "$work/windows.wav")" \
      "$(winepath -w "$work/shown")" > "$work/host.log" 2>&1 &
  for attempt in $(seq 1 600); do
    grep -q "window shown" "$work/host.log" 2>/dev/null && break
    sleep 0.1
  done
  sleep 1
  import -window root -crop 580x520+0+0 +repage "PNG24:$work/windows.png"
  touch "$work/shown"
  wait
  wineserver --kill
' || { cat "$work/host.log"; exit 1; }
grep -E "^(ok|FAIL)" "$work/host.log"
grep -q "^0 failed" "$work/host.log" || { echo "the Windows host found failures"; cat "$work/host.log"; exit 1; }

"$render" --room-size 70 --damping 30 --dry-wet 60 --frequency 1000 --block-size 512 --tail 0 \
    --snapshot "$work/linux.png" "$work/input.wav" "$work/linux.wav" >/dev/null

/usr/bin/python3 "$here/compare.py" audio "$work/windows.wav" "$work/linux.wav" "$tolerance"
/usr/bin/python3 "$here/compare.py" window "$work/windows.png" "$work/linux.png"
