#!/bin/sh
# Runs the Windows test host's --unload-during-lookup under wine on a virtual display, with the
# late name lookup preloaded into wine (whose WinINet looks names up through Linux's getaddrinfo)
# and made to answer late for the maker's name, which the plug-in's window asks for.
#   unload_during_lookup_under_wine.sh HOST.exe BUNDLE.vst3 libvendrill_slow_name_lookup.so MAKER_DOMAIN SECONDS
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export VENDRILL_SLOW_LOOKUP_LOG="$work/lookups" VENDRILL_SLOW_LOOKUP_HOST="$4"
export host="$1" bundle="$2" work seconds="$5" LD_PRELOAD="$3"

timeout 300 xvfb-run -a sh -c '
  wineboot --init >/dev/null 2>&1
  status=0
  wine "$host" --unload-during-lookup "$(winepath -w "$bundle")" "$(winepath -w "$work/lookups")" "$seconds" \
      > "$work/host.log" 2>&1 || status=$?
  wineserver --kill
  exit $status
' || { cat "$work/host.log"; echo "the host did not live past the lookup"; exit 1; }
cat "$work/host.log"
grep -q "^the host lived past the lookup" "$work/host.log"
