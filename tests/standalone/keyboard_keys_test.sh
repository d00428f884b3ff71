#!/bin/sh
# keyboard_keys_test.sh STANDALONE
# Real key presses sent through the X server to the Standalone's window, as a keyboard-only user
# makes them: in a window just opened, Tab twice to the Room Size knob, ten Up presses; then a
# theme chosen from the theme box's list with a click, Down and Return, and Tab again.
# Screenshots of the knob row show the focus outline after the Tabs around Room Size (its area
# changes, its neighbour Damping's does not) and the knob turning after the Ups; a mouse drag on
# another knob is the control that shows the comparison sees changes.
set -eu
standalone=$1
work=$(mktemp -d)
trap 'kill "$app" 2>/dev/null || true; rm -rf "$work"' EXIT

export HOME="$work"
"$standalone" >"$work/app.log" 2>&1 &
app=$!

fail() { echo "$1"; cat "$work/app.log"; exit 1; }

# The editor's top-left corner on the screen: the bounding box of the default theme's colour.
editor=""
for attempt in $(seq 1 60); do
  sleep 0.5
  import -window root "$work/screen.png" 2>/dev/null || continue
  box=$(convert "$work/screen.png" -fill black +opaque '#4682B4' -fill white -opaque '#4682B4' -format '%@' info:)
  case "$box" in 580x520+*) editor=${box#580x520+}; break ;; esac
done
[ -n "$editor" ] || fail "no Vendrill window on the screen (theme colour's box: ${box:-none})"
x=${editor%+*}
y=${editor#*+}

# The knob row: four 120-pixel knobs from (50, 345) of the editor.
shot() {
  sleep 0.5
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "480x120+$((x + 50))+$((y + 345))" +repage "$work/$1.png"
}
# Pixels that differ between two shots of the knob row, or of one knob's area in them
# (0: Room Size, 1: Damping, 2: Dry/Wet, 3: Frequency).
changed() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true; }
changed_in_knob() {
  for shot in "$2" "$3"; do convert "$work/$shot.png" -crop "120x120+$(($1 * 120))+0" +repage "$work/knob-$shot.png"; done
  changed "knob-$2" "knob-$3"
}

# No window manager runs: the X server hands keys to the window under the pointer, as a window
# manager hands them to a window just opened. Nothing in it has been clicked.
xdotool mousemove $((x + 290)) $((y + 20))
shot opened
xdotool key Tab Tab
shot tabbed
xdotool key --delay 30 Up Up Up Up Up Up Up Up Up Up
shot turned
xdotool mousemove $((x + 350)) $((y + 405)) mousedown 1 mousemove_relative -- 0 -40 mouseup 1
shot dragged
# The theme box used with the mouse and the keys (its list opened by a click, the next theme
# chosen with Down and Return), then Tab goes on from it to Room Size.
xdotool mousemove $((x + 140)) $((y + 325)) click 1
sleep 0.5
xdotool key Down Return
shot themed
xdotool key Tab
shot retabbed

outline=$(changed_in_knob 0 opened tabbed)
beside=$(changed_in_knob 1 opened tabbed)
turn=$(changed tabbed turned)
drag=$(changed turned dragged)
retab=$(changed_in_knob 0 themed retabbed)
retab_beside=$(changed_in_knob 1 themed retabbed)
echo "pixels changed: $outline in Room Size's area and $beside in Damping's by Tab Tab, in the knob row $turn by Up x10, $drag by a mouse drag;"
echo "by Tab after a theme chosen from the list: $retab in Room Size's area, $retab_beside in Damping's"

[ "$drag" -gt 100 ] || fail "the mouse drag changed no pixels: the comparison sees nothing"
[ "$outline" -gt 100 ] || fail "Tab Tab showed no focus outline around Room Size"
[ "$beside" -eq 0 ] || fail "Tab Tab changed Damping's area: the outline is not on Room Size alone"
[ "$turn" -gt 100 ] || fail "Up did not turn the focused knob"
[ "$retab" -gt 100 ] || fail "Tab after the theme box's list showed no focus outline around Room Size"
[ "$retab_beside" -eq 0 ] || fail "Tab after the theme box's list changed Damping's area: the outline is not on Room Size alone"
