#!/bin/sh
# Runs the update tests' Windows build under wine on a virtual display, beside the tests' https
# server and, when its library is given, with the late name lookup preloaded into wine (whose
# WinINet looks names up through Linux's getaddrinfo). Wine starts a Linux program for a test
# but keeps no handle on it, so the server is started and stopped here, and the tests find the
# server and the lookups' log through the environment.
#   update_tests_under_wine.sh TESTS.exe https_test_server.py [libvendrill_slow_name_lookup.so]
set -eu
work=$(mktemp -d)
server=
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

python3 "$2" "$work" > "$work/port" &
server=$!
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
[ -s "$work/port" ] || { echo "the https test server did not start"; exit 1; }

export VENDRILL_HTTPS_TEST_PORT="$(cat "$work/port")" VENDRILL_HTTPS_TEST_FOLDER="$work"
if [ -n "${3:-}" ]; then
  export VENDRILL_SLOW_LOOKUP_LOG="$work/lookups"
  xvfb-run -a env LD_PRELOAD="$3" wine "$1"
else
  echo "update_tests_under_wine.sh: no late name lookup to preload; its test is skipped"
  xvfb-run -a wine "$1"
fi
