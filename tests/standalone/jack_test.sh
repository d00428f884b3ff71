#!/bin/sh
# jack_test.sh STANDALONE LOOPBACK
# Runs a JACK server with its dummy back-end, starts the Standalone on a virtual display with
# JACK chosen in its saved audio settings, and plays a signal through it with the loopback
# client. Then the server goes away under the running Standalone, which must keep running,
# and the Standalone is closed as Ctrl+C closes it, which must end it with status 0.
set -eu
standalone=$1
loopback=$2
work=$(mktemp -d)
jack=""
app=""
cleanup() {
  [ -z "$app" ] || kill -9 "$app" 2>/dev/null || true
  [ -z "$jack" ] || kill -9 "$jack" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- Standalone:"; cat "$work/app.log" 2>/dev/null || true
  echo "--- jackd:"; cat "$work/jackd.log" 2>/dev/null || true
  exit 1
}

export HOME="$work"
export JACK_DEFAULT_SERVER="vendrill-test-$$"
jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
jack=$!
timeout 10 jack_wait --wait --timeout 10 >/dev/null 2>&1 || fail "the JACK server did not start"

# The Standalone's saved settings: JACK, its system ports, and the input not muted.
mkdir -p "$HOME/.config"
cat >"$HOME/.config/Vendrill.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
SETTINGS

"$standalone" >"$work/app.log" 2>&1 &
app=$!

timeout 60 "$loopback" Vendrill || fail "no reverb came back from the Standalone through JACK"

kill -TERM "$jack"
timeout 10 sh -c "while kill -0 $jack 2>/dev/null; do sleep 0.1; done" || fail "the JACK server did not stop"
jack=""
sleep 2
kill -0 "$app" 2>/dev/null || fail "the Standalone ended when the server went away"

kill -INT "$app"
status=0
timeout 20 sh -c "while kill -0 $app 2>/dev/null; do sleep 0.1; done" || fail "the Standalone did not close within 20 s"
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "the Standalone ended with status $status when closed"
echo "the Standalone played through JACK, outlived the server and closed cleanly"
