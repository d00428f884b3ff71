#!/bin/sh
# xsettings_scale_test.sh STANDALONE
# The Standalone on a desktop whose XSETTINGS say windows are drawn at 2x (the test runs its own
# XSETTINGS owner, xsettingsd): the window is drawn 1160 x 1040. Ctrl and = through the X server
# make it 1450 x 1300 and Ctrl and 0 bring it back. The window is found by the bounding box of
# the default theme's colour in screenshots.
set -eu
standalone=$1
work=$(mktemp -d)
trap 'kill "$app" 2>/dev/null || true; kill "$settings" 2>/dev/null || true; rm -rf "$work"' EXIT

export HOME="$work"
printf 'Gdk/WindowScalingFactor 2\n' >"$work/xsettingsd.conf"
xsettingsd -c "$work/xsettingsd.conf" >"$work/xsettingsd.log" 2>&1 &
settings=$!
app=
sleep 0.5

fail() { echo "$1"; cat "$work/app.log" "$work/xsettingsd.log"; exit 1; }

# Waits until the theme colour's bounding box on the screen has the size; prints its offset.
window_of_size() {
  for attempt in $(seq 1 60); do
    sleep 0.25
    import -window root "$work/screen.png" 2>/dev/null || continue
    box=$(convert "$work/screen.png" -fill black +opaque '#4682B4' -fill white -opaque '#4682B4' -format '%@' info:)
    case "$box" in "$1"+*) echo "${box#"$1"}"; return 0 ;; esac
  done
  echo "no $1 Vendrill window on the screen (the theme colour's box: ${box:-none})"
  return 1
}

"$standalone" >"$work/app.log" 2>&1 &
app=$!
offset=$(window_of_size 1160x1040) || fail "$offset"
echo "XSETTINGS scale 2: window 1160x1040"

x=$(echo "$offset" | cut -d+ -f2)
y=$(echo "$offset" | cut -d+ -f3)
xdotool mousemove $((x + 580)) $((y + 40)) click 1
xdotool key ctrl+equal
found=$(window_of_size 1450x1300) || fail "$found"
echo "Ctrl and =: window 1450x1300"
xdotool key ctrl+0
found=$(window_of_size 1160x1040) || fail "$found"
echo "Ctrl and 0: window 1160x1040"
