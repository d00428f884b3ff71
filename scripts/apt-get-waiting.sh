#!/usr/bin/env bash
# apt-get ARGUMENT ..., waiting while another apt or dpkg run (an unattended upgrade, a second
# terminal) holds the package system's locks, for at most VENDRILL_APT_LOCK_TIMEOUT seconds
# (300 unless set), then failing with one line that says so. apt's own time-out
# (DPkg::Lock::Timeout) covers dpkg's locks; apt 2.6 does not wait for the package lists' lock
# ("apt-get update"), so a run that found a lock taken is tried again until the time is up.
set -euo pipefail
timeout=${VENDRILL_APT_LOCK_TIMEOUT:-300}
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

deadline=$((SECONDS + timeout))
log=$(mktemp)
trap 'rm -f "$log"' EXIT
while true; do
  status=0
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout="$timeout" "$@" 2> "$log" || status=$?
  [ "$status" -ne 0 ] || { cat "$log" >&2; exit 0; }
  if ! grep -qE "Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock" "$log"; then
    cat "$log" >&2
    exit "$status"
  fi
  if [ "$SECONDS" -ge "$deadline" ]; then
    holder=$(sed -n 's/.*It is held by process \([0-9]* ([^)]*)\).*/\1/p' "$log" | head -n 1)
    echo "apt-get: another apt or dpkg run${holder:+ (process $holder)} held the package system's lock for ${timeout} s; run again once it has finished" >&2
    exit 1
  fi
  sleep 2
done
