#!/bin/sh
# jalv_scale_test.sh LV2_BUNDLE_DIR
# The LV2 in jalv.gtk3, Debian's GTK 3 LV2 host, which states no scale to the plug-in, under
# GDK_SCALE=2, where GTK doubles the host's window: the plug-in's window fills the host's
# (1160 x 1040), each quarter of it drawn; Ctrl and = then makes both 1450 x 1300. At
# GDK_SCALE=1 both are 580 x 520. With no GDK_SCALE, an XSETTINGS owner that doubles windows
# and their dpi, as GNOME does at 2x, gives 1160 x 1040 too, and so does GDK_SCALE=1.5 under
# it (GTK takes it as 1 and keeps the doubled dpi). Runs on its own X display
# (xvfb-run) with a JACK server and an XSETTINGS owner (xsettingsd) of its own.
set -eu
bundles=$1
work=$(mktemp -d)
server=vendrill-scale-$$
trap 'kill "$host" 2>/dev/null || true; kill "$jack" "$settings" 2>/dev/null || true; rm -rf "$work"' EXIT

export HOME="$work" LV2_PATH="$bundles" JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1
jackd -n "$server" -d dummy -r 48000 -p 512 >"$work/jack.log" 2>&1 &
jack=$!
host=
settings=
timeout 10 jack_wait --wait --timeout 10 >/dev/null 2>&1 || { echo "the JACK server did not start"; cat "$work/jack.log"; exit 1; }

fail() { echo "$1"; cat "$work/host.log" 2>/dev/null || true; exit 1; }

# The host's socket window (the child of jalv's window that holds the plug-in's) and the
# plug-in's window: "SOCKET_ID WxH+X+Y PLUGIN_WxH", from xwininfo's tree.
windows() {
  xwininfo -root -tree | awk '
    /"Vendrill": \("jalv.gtk3"/ { top = 1; next }
    top && /"jalv.gtk3": \("jalv.gtk3"/ { socket = $1; split($(NF - 1), s, "+"); absolute = $NF; next }
    top && socket != "" && /has no name/ { split($(NF - 1), p, "+"); print socket, s[1], absolute, p[1]; exit }'
}

# Count of the pixels of one exact colour in a region of the screen.
count() { convert "$work/screen.png" -crop "$2" +repage -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:int(mean*w*h)]' info:; }

# check WHAT SIZE: the socket and the plug-in's window are SIZE, and each quarter of the
# socket shows the theme's colour over most of its area and none of GTK's own background.
check() {
  found=""
  for attempt in $(seq 1 40); do
    sleep 0.25
    found=$(windows)
    set -- "$1" "$2" $found
    [ "${4:-}" = "$2" ] && [ "${6:-}" = "$2" ] && break
  done
  [ "${4:-}" = "$2" ] || fail "$1: the host's socket is ${4:-missing}, not $2"
  [ "${6:-}" = "$2" ] || fail "$1: the plug-in's window is ${6:-missing} in a $2 socket"
  sleep 0.5
  import -window root "$work/screen.png"
  width=${2%x*}
  height=${2#*x}
  origin=$(echo "$5" | sed 's/^+\([0-9-]*\)+\([0-9-]*\)$/\1 \2/')
  x=${origin% *}
  y=${origin#* }
  for quarter in "0 0" "1 0" "0 1" "1 1"; do
    qx=$((x + ${quarter% *} * width / 2))
    qy=$((y + ${quarter#* } * height / 2))
    region="$((width / 2))x$((height / 2))+$qx+$qy"
    theme=$(count '#4682B4' "$region")
    blank=$(count '#F6F5F4' "$region")
    [ "$blank" -eq 0 ] || fail "$1: $blank pixels of the host's own background in the quarter $region"
    [ "$theme" -gt $((width * height / 40)) ] || fail "$1: only $theme theme pixels in the quarter $region"
  done
  echo "$1: socket and plug-in $2, every quarter drawn"
}

run() {
  if [ "$1" = XSETTINGS ]; then
    jalv.gtk3 https://ostrelle.com/plugins/vendrill >"$work/host.log" 2>&1 &
  else
    GDK_SCALE=$1 jalv.gtk3 https://ostrelle.com/plugins/vendrill >"$work/host.log" 2>&1 &
  fi
  host=$!
}

run 1
check GDK_SCALE=1 580x520
kill "$host"; wait "$host" 2>/dev/null || true

run 2
check GDK_SCALE=2 1160x1040
# Ctrl and =, with the pointer on the window's title, makes the window 125 %.
set -- $(windows)
xdotool mousemove $(( $(echo "$3" | cut -d+ -f2) + 600 )) $(( $(echo "$3" | cut -d+ -f3) + 60 )) click 1
xdotool key ctrl+equal
check "GDK_SCALE=2, Ctrl and =" 1450x1300
kill "$host"; wait "$host" 2>/dev/null || true

printf 'Gdk/WindowScalingFactor 2\nXft/DPI 196608\n' >"$work/xsettingsd.conf"
xsettingsd -c "$work/xsettingsd.conf" >"$work/xsettingsd.log" 2>&1 &
settings=$!
sleep 0.5
run XSETTINGS
check XSETTINGS 1160x1040
kill "$host"; wait "$host" 2>/dev/null || true

# GTK reads GDK_SCALE=1.5 as 1, and any GDK_SCALE makes it ignore the XSETTINGS window scale:
# windows stay 1x, and only the doubled Xft/DPI enlarges the plug-in, socket with it.
run 1.5
check "GDK_SCALE=1.5 under XSETTINGS" 1160x1040
