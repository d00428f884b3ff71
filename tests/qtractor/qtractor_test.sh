#!/bin/sh
# qtractor_test.sh PLUGIN.clap SEQUENCER_STAND_IN.so SCREENSHOT.png
# Debian's Qtractor, a CLAP host, on a virtual display with a JACK server on its dummy back-end:
# its plug-in scan lists Vendrill from CLAP_PATH (two audio channels in and out, five parameters,
# an editor), then, through its own menus and dialogs clicked as a user clicks them, an audio
# track gets the plug-in, whose editor Qtractor opens in its window: the screenshot must show
# the default theme's colour and the keyboard strip's white keys.
# Qtractor's engine needs the ALSA sequencer, which a machine without sound devices lacks: the
# stand-in library, preloaded, plays a sequencer with no clients and no events.
set -eu
plugin=$1
standin=$2
screenshot=$3
work=$(mktemp -d)
jack=""
qtractor=""
cleanup() {
  [ -z "$qtractor" ] || kill -9 "$qtractor" 2>/dev/null || true
  # A JACK server killed outright keeps its place in JACK's registry of servers in /dev/shm,
  # which holds only a few: after a handful of runs no server could start on the machine. It is
  # asked to stop, and killed only when it does not.
  if [ -n "$jack" ]; then
    kill -TERM "$jack" 2>/dev/null || true
    timeout 10 sh -c "while kill -0 $jack 2>/dev/null; do sleep 0.1; done" || kill -9 "$jack" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- Qtractor:"; tail -20 "$work/qtractor.log" 2>/dev/null || true
  exit 1
}

# Qtractor keeps its settings, scan cache and unsaved sessions under HOME and the folder it
# starts in: both are the test's own.
chmod 700 "$work"
export HOME="$work" XDG_RUNTIME_DIR="$work"
cd "$work"
mkdir clap
cp "$plugin" clap/
export CLAP_PATH="$work/clap"

export JACK_DEFAULT_SERVER="vendrill-qtractor-$$"
jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
jack=$!
timeout 10 jack_wait --wait --timeout 10 >/dev/null 2>&1 || fail "the JACK server did not start"

LD_PRELOAD="$standin" qtractor >"$work/qtractor.log" 2>&1 &
qtractor=$!

# Waits for a visible window whose title matches, at most 20 s.
wait_for() {
  for attempt in $(seq 1 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && return 0
    kill -0 "$qtractor" 2>/dev/null || fail "Qtractor ended while waiting for \"$1\""
    sleep 0.2
  done
  fail "no window \"$1\""
}

# Clicks at a point of the screen (no window manager: Qtractor's window is at the corner).
click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.5}"; }

wait_for "^Untitled"     # the main window, with its new session
sleep 2
click 98 8 1                   # the Track menu
click 140 29                   # Add Track...
wait_for "^Track"
click 318 358                  # Audio
click 379 228                  # the Plugins tab
click 673 262                  # Add...
wait_for "^Plugins"
click 748 238 1                # the plug-in type
click 733 305 3                # CLAP: the scan runs
grep -q "^CLAP|Vendrill|2:2|0:0|5:0|GUI" "$work/.cache/Qtractor/qtractor_clap_scan.cache" ||
  fail "Qtractor's scan does not list Vendrill: $(cat "$work/.cache/Qtractor/qtractor_clap_scan.cache" 2>/dev/null)"
click 322 280                  # Vendrill
click 663 461 2                # OK: the plug-in is inserted and its editor opens

# Count of the pixels of one exact colour in the screenshot.
count() { convert "$screenshot" -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:int(mean*w*h)]' info:; }

for attempt in $(seq 1 40); do
  import -window root "$screenshot" 2>/dev/null || { sleep 0.5; continue; }
  theme=$(count '#4682B4')
  keys=$(count '#F5F5F5')
  # The editor is 580 x 520 in the default steel blue, with 64 white keys of 7 x 18.
  if [ "$theme" -gt 100000 ] && [ "$keys" -gt 5000 ]; then
    grep -q "could not" "$work/qtractor.log" && fail "Qtractor reports a failure: $(grep "could not" "$work/qtractor.log")"
    echo "Qtractor lists Vendrill and shows its editor: $theme theme pixels, $keys white-key pixels"
    exit 0
  fi
  sleep 0.5
done
fail "no Vendrill editor in Qtractor's window (theme pixels: ${theme:-none}, white-key pixels: ${keys:-none})"
