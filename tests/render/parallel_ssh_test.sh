#!/bin/sh
# The manual's recipe for spreading renders over machines, run for real: GNU parallel sends each
# file over ssh to a second sshd that this test starts on 127.0.0.1 (its own port, host key,
# authorized key and configuration in a scratch folder; the system's ssh setup is not touched),
# with --transferfile/--return as where no folder is shared. Each file's exit status lands in
# the job log, a render that crashes shows there as failed, and the returned outputs equal a
# local render of the same files.
#   parallel_ssh_test.sh VENDRILL_RENDER CRASHING_PLUGIN_BINARY
set -eu
tool=$1
crashing=$2
scratch=$(mktemp -d)
sshd_pid=
cleanup() {
  [ ! -S "$scratch/connection" ] || ssh -F "$scratch/ssh_config" -O exit render-host 2>/dev/null
  [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null && wait "$sshd_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# sshd started by root needs its privilege separation folder, which the system's service
# would make at boot; an empty folder on the run-time file system, nothing configured.
[ "$(id -u)" -ne 0 ] || [ -d /run/sshd ] || mkdir -m 0755 /run/sshd

ssh-keygen -q -t ed25519 -N '' -f "$scratch/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$scratch/client_key"
cp "$scratch/client_key.pub" "$scratch/authorized_keys"
user=$(id -un)

# A free port: tried until sshd binds one.
for attempt in 1 2 3 4 5 6 7 8; do
  port=$((20000 + $(od -An -N2 -tu2 /dev/urandom) % 40000))
  cat > "$scratch/sshd_config" <<CONFIG
Port $port
ListenAddress 127.0.0.1
HostKey $scratch/host_key
AuthorizedKeysFile $scratch/authorized_keys
PidFile $scratch/sshd.pid
StrictModes no
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
AllowUsers $user
LogLevel ERROR
CONFIG
  /usr/sbin/sshd -D -e -f "$scratch/sshd_config" 2>"$scratch/sshd.log" &
  sshd_pid=$!
  for wait in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 "$sshd_pid" 2>/dev/null || break
    if ssh-keyscan -T 1 -p "$port" 127.0.0.1 2>/dev/null | grep -q .; then
      break 2
    fi
    sleep 0.2
  done
  kill "$sshd_pid" 2>/dev/null || true
  wait "$sshd_pid" 2>/dev/null || true
  sshd_pid=
done
[ -n "$sshd_pid" ] || fail "sshd did not start: $(cat "$scratch/sshd.log")"

echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$scratch/host_key.pub")" > "$scratch/known_hosts"
cat > "$scratch/ssh_config" <<CONFIG
Host render-host
  HostName 127.0.0.1
  Port $port
  User $user
  IdentityFile $scratch/client_key
  IdentitiesOnly yes
  UserKnownHostsFile $scratch/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 10
  ControlMaster auto
  ControlPath $scratch/connection
  ControlPersist 60
CONFIG
ssh_command="ssh -F $scratch/ssh_config"
$ssh_command render-host true || fail "cannot log in to the test sshd"

# The files, and a bundle whose binary crashes as it loads.
mkdir -p "$scratch/local/stems" "$scratch/remote" "$scratch/alone"
mkdir -p "$scratch/Crashing.vst3/Contents/$(uname -m)-linux"
cp "$crashing" "$scratch/Crashing.vst3/Contents/$(uname -m)-linux/Crashing.so"
cd "$scratch/local"
"$tool" stems/one.wav >/dev/null # the demo, 32-bit float
"$tool" --dry-wet 30 --bits 16 stems/one.wav stems/two.wav >/dev/null

# Each file rendered on the other host in its own work folder and returned; the job log
# records each exit status. -q keeps an argument with a space whole through the remote shell.
ls stems/one.wav stems/two.wav | timeout 120 parallel -q --will-cite --ssh "$ssh_command" -S 1/render-host \
  --workdir "$scratch/remote" --transferfile {} --return {.}-rendered.wav --cleanup --joblog "$scratch/jobs.log" \
  "$tool" --tail 0.2 --preset "Large Hall" {} {.}-rendered.wav || fail "parallel failed: $(cat "$scratch/jobs.log")"

# The same files rendered here.
for name in one two; do
  "$tool" --tail 0.2 --preset "Large Hall" "stems/$name.wav" "$scratch/alone/$name.wav" >/dev/null
  cmp "stems/$name-rendered.wav" "$scratch/alone/$name.wav" || fail "$name: the remote render differs from the local one"
done
awk 'NR > 1 && $7 != 0 { exit 1 }' "$scratch/jobs.log" || fail "a render failed: $(cat "$scratch/jobs.log")"
[ "$(awk 'NR > 1' "$scratch/jobs.log" | wc -l)" -eq 2 ] || fail "the job log does not hold both files: $(cat "$scratch/jobs.log")"

# A render that crashes on the other host is a failure in the job log, and returns nothing.
status=0
echo stems/one.wav | timeout 120 parallel --will-cite --ssh "$ssh_command" -S 1/render-host \
  --workdir "$scratch/remote" --transferfile {} --return {.}-crashed.wav --cleanup --joblog "$scratch/crash.log" \
  "$tool" --plugin "$scratch/Crashing.vst3" {} {.}-crashed.wav >/dev/null 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "parallel reported the crashed render as a success"
awk 'NR == 2 && ($7 != 0 || $8 != 0) { found = 1 } END { exit !found }' "$scratch/crash.log" ||
  fail "the job log shows the crashed render as a success: $(cat "$scratch/crash.log")"
[ ! -e stems/one-crashed.wav ] || fail "the crashed render returned a file"
echo "parallel over ssh: 2 files rendered remotely equal the local renders; the crash is logged as failed"
