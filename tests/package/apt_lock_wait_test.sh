#!/bin/sh
# scripts/apt-get-waiting.sh run against a fake apt-get (and sudo) on PATH that prints each form
# of apt's lock messages: it waits and tries again only while another process holds a lock,
# never longer than its time-out in all, and fails at once, with apt's words, on a lock apt
# cannot open.
#   apt_lock_wait_test.sh SOURCE_FOLDER
set -eu
waiting="$1/scripts/apt-get-waiting.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
printf '#!/bin/sh\nexec "$@"\n' > "$work/bin/sudo"
# The fake apt-get notes the DPkg::Lock::Timeout it was given, fails with the messages in
# $work/messages until $work/failures runs out and, with $work/waits, from its second call on
# first waits that long, as apt waits for dpkg's lock (its first call fails at once, as on the
# package lists' lock, which apt does not wait for).
cat > "$work/bin/apt-get" <<'FAKE'
#!/bin/sh
lock_timeout=$(echo "$2" | sed 's/^DPkg::Lock::Timeout=//')
echo "$lock_timeout" >> "$FAKE_APT/calls"
echo "Reading package lists..."
failures=$(cat "$FAKE_APT/failures")
[ "$failures" -gt 0 ] || exit 0
echo $((failures - 1)) > "$FAKE_APT/failures"
[ ! -e "$FAKE_APT/waits" ] || [ "$(wc -l < "$FAKE_APT/calls")" -eq 1 ] || sleep "$lock_timeout"
cat "$FAKE_APT/messages" >&2
exit 100
FAKE
chmod +x "$work/bin/sudo" "$work/bin/apt-get"

held_dpkg="E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4321 (unattended-upgr)
E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?"
held_lists="E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4321 (apt-get)
E: Unable to lock directory /var/lib/apt/lists/"
held_unknown="E: Could not get lock /var/lib/dpkg/lock - open (11: Resource temporarily unavailable)
E: Unable to lock the administration directory (/var/lib/dpkg/), is another process using it?"
denied="E: Could not open lock file /var/lib/dpkg/lock-frontend - open (13: Permission denied)
E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), are you root?"
read_only="E: Could not open lock file /var/lib/apt/lists/lock - open (30: Read-only file system)
E: Unable to lock directory /var/lib/apt/lists/"

fail() { echo "FAIL: $*"; cat "$work/out" 2>/dev/null; exit 1; }

# run MESSAGES FAILURES WAITS: runs the script with a 4 s time-out; sets status, calls, seconds.
run() {
  rm -f "$work/calls" "$work/waits"
  printf '%s\n' "$1" > "$work/messages"
  echo "$2" > "$work/failures"
  [ "$3" = no ] || touch "$work/waits"
  start=$(date +%s)
  status=0
  FAKE_APT="$work" PATH="$work/bin:$PATH" VENDRILL_APT_LOCK_TIMEOUT=4 bash "$waiting" install -y x > "$work/out" 2>&1 || status=$?
  seconds=$(($(date +%s) - start))
  calls=$(wc -l < "$work/calls")
}

# A lock that another process held for a while: tried again with the time left, then done.
for held in "$held_dpkg" "$held_lists" "$held_unknown"; do
  run "$held" 1 no
  [ "$status" -eq 0 ] && [ "$calls" -eq 2 ] || fail "a lock held once was not waited for ($calls calls, status $status): $held"
  [ "$(tail -n 1 "$work/calls")" -lt 4 ] || fail "the second try was given the whole time-out again"
  grep -q "It is held by process\|Could not get lock" "$work/out" || fail "apt's messages did not pass through"
done

# A lock held for good: the whole wait, apt's own included, stays within the time-out.
run "$held_dpkg" 1000 yes
[ "$status" -eq 1 ] || fail "a lock held for good did not fail (status $status)"
grep -q "process 4321 (unattended-upgr)) held the package system's lock for 4 s" "$work/out" ||
  fail "no line naming the lock's holder"
[ "$seconds" -le 5 ] || fail "waited $seconds s with a 4 s time-out (apt given: $(tr '\n' ' ' < "$work/calls"))"

# A lock apt cannot open is no one's to wait for: one try, apt's status and words.
for unopenable in "$denied" "$read_only"; do
  run "$unopenable" 1000 no
  [ "$status" -eq 100 ] && [ "$calls" -eq 1 ] || fail "a lock apt cannot open was waited for ($calls calls, status $status): $unopenable"
  grep -qF "$(echo "$unopenable" | head -n 1)" "$work/out" || fail "apt's reason did not pass through"
  ! grep -q "held the package system's lock" "$work/out" || fail "a lock apt cannot open was reported as held"
done
echo "apt-get-waiting.sh waits only for a held lock, within its time-out"
