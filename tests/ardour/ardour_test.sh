#!/bin/sh
# Runs session_test.lua in Ardour 7's headless session tool for the built LV2 and VST3, in a
# home folder of its own (Ardour's settings, the scripts it loads, the VST3 it scans and its
# presets where a user's are).
#   ardour_test.sh VST3_BUNDLE LV2_FOLDER VST3_PRESET_FOLDER
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export HOME="$work/home" LV2_PATH="$2"
mkdir -p "$HOME/.vst3" "$HOME/.config/ardour7/scripts"
cp -r "$1" "$HOME/.vst3/"
mkdir -p "$HOME/.vst3/presets/Ostrelle Audio/Vendrill"
cp "$3"/*.vstpreset "$HOME/.vst3/presets/Ostrelle Audio/Vendrill/"
cp "$here"/scripts/*.lua "$HOME/.config/ardour7/scripts/"

# Ardour lists a VST3 once it has seen the bundle (a first start notes it as new) and its
# scanner has described it, as when a user scans for new plug-ins.
echo "create_session (\"$work/first\", \"first\", 48000); close_session ()" > "$work/start.lua"
ardour7-lua "$work/start.lua" > "$work/start.log" 2>&1
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$HOME/.vst3/$(basename "$1")"

status=0
for format in LV2 VST3; do
  # The tool reports a failed script on its output but exits 0: the last line decides.
  VENDRILL_FORMAT=$format VENDRILL_SESSION_FOLDER="$work/$format" timeout 240 ardour7-lua "$here/session_test.lua" \
      > "$work/$format.log" 2>&1 || echo "ardour7-lua ended with status $? (a time-out is 124)" >> "$work/$format.log"
  grep -v '^\[WARNING\]' "$work/$format.log"
  grep -q "^done: $format$" "$work/$format.log" || status=1
done
exit $status
