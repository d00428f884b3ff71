#!/bin/sh
# window_screenshot_test.sh STANDALONE OUTPUT.png
# Opens the Standalone build in a virtual X display, takes a screenshot once its window shows,
# and checks the default theme's colour and the keyboard strip's white keys in it.
set -eu
standalone=$1
screenshot=$2
work=$(mktemp -d)
trap 'kill "$app" 2>/dev/null || true; rm -rf "$work"' EXIT

export HOME="$work"
"$standalone" >"$work/app.log" 2>&1 &
app=$!

# Count of the pixels of one exact colour in the screenshot.
count() { convert "$screenshot" -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:int(mean*w*h)]' info:; }

for attempt in $(seq 1 60); do
  sleep 0.5
  import -window root "$screenshot" 2>/dev/null || continue
  theme=$(count '#4682B4')
  keys=$(count '#F5F5F5')
  # The window is 580 x 520 in the default steel blue; the 64 white keys, 7 x 18 each,
  # are partly covered by the black keys.
  if [ "$theme" -gt 100000 ] && [ "$keys" -gt 5000 ]; then
    echo "window shown after $attempt tries: $theme theme pixels, $keys white-key pixels"
    exit 0
  fi
done

echo "no Vendrill window in the screenshot (theme pixels: ${theme:-none}, white-key pixels: ${keys:-none})"
cat "$work/app.log"
exit 1
