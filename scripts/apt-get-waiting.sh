#!/usr/bin/env bash
# apt-get ARGUMENT ..., waiting while another apt or dpkg run (an unattended upgrade, a second
# terminal) holds the package system's locks, for at most VENDRILL_APT_LOCK_TIMEOUT seconds in
# all (300 unless set), then failing with one line that says so. apt's own time-out
# (DPkg::Lock::Timeout, the time left) covers dpkg's locks; apt 2.6 does not wait for the
# package lists' lock ("apt-get update"), so a run that found a lock held by another process is
# tried again until the time is up. A lock apt cannot even open (no permission, a read-only
# file system) is no one's to wait for: that fails at once, with apt's own words.
set -euo pipefail
timeout=${VENDRILL_APT_LOCK_TIMEOUT:-300}
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

deadline=$((SECONDS + timeout))
log=$(mktemp)
trap 'rm -f "$log"' EXIT
while true; do
  left=$((deadline - SECONDS))
  [ "$left" -gt 0 ] || left=0
  status=0
  # apt's messages pass through as they come and are kept to see why it failed.
  { DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout="$left" "$@" 2>&1 1>&3 3>&- |
      tee "$log" >&2; } 3>&1 || status=$?
  [ "$status" -ne 0 ] || exit 0
  if ! grep -q "Could not get lock" "$log" || grep -q "Could not open lock file" "$log"; then
    exit "$status"
  fi
  if [ "$SECONDS" -ge "$deadline" ]; then
    holder=$(sed -n 's/.*It is held by process \([0-9]* ([^)]*)\).*/\1/p' "$log" | head -n 1)
    echo "apt-get: another apt or dpkg run${holder:+ (process $holder)} held the package system's lock for ${timeout} s; run again once it has finished" >&2
    exit 1
  fi
  left=$((deadline - SECONDS))
  sleep "$((left < 2 ? left : 2))"
done
