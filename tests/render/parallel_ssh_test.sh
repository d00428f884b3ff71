#!/bin/sh
# The manual's recipes for many files, run for real as the manual writes them (each code block
# after its "<!-- recipe: NAME -->" marker, in README.md or docs/renderer.md): GNU parallel over
# ssh to a second sshd that this test starts on 127.0.0.1 (its own port, host key, authorized
# key and configuration in a scratch folder; the system's ssh setup is not touched), where the
# recipe's host1 and host2 are both that sshd and vendrill-render is this build's tool. The
# folders hold inputs that share a name in two folders and names with a space and a newline:
# every recipe leaves one output per input, each equal to a local render of it; the ssh
# recipe's check names an input whose render failed. Each file's exit status lands in the job
# log, and a render that crashes shows there as failed.
#   parallel_ssh_test.sh VENDRILL_RENDER CRASHING_PLUGIN_BINARY
set -eu
tool=$(realpath "$1")
crashing=$(realpath "$2")
sources=$(cd "$(dirname "$0")/../.." && pwd)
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
SetEnv PATH=$scratch/bin:/usr/bin:/bin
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
Host render-host host1 host2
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

# The tool by the name the recipes use, here and on the other host; parallel's ssh is the test's.
mkdir -p "$scratch/bin"
ln -s "$tool" "$scratch/bin/vendrill-render"
PATH=$scratch/bin:$PATH
PARALLEL_SSH=$ssh_command
export PATH PARALLEL_SSH

# The code block after a recipe's marker, as the manual gives it.
recipe() {
  for page in "$sources/README.md" "$sources/docs/renderer.md"; do
    [ -f "$page" ] && awk -v marker="<!-- recipe: $1 -->" '
      $0 == marker { inside = 1; next }
      inside && /^    / { print substr($0, 5); found = 1; next }
      inside { exit }
      END { exit !found }' "$page" && return 0
  done
  fail "no recipe $1 in README.md or docs/renderer.md"
}

# Inputs: two takes named alike in two folders, names with a space and a newline; each input
# differs, so a render written over another is seen.
newline='
'
mkdir -p "$scratch/originals/day1" "$scratch/originals/day2" "$scratch/expected" "$scratch/Crashing.vst3/Contents/$(uname -m)-linux"
cp "$crashing" "$scratch/Crashing.vst3/Contents/$(uname -m)-linux/Crashing.so"
dry_wet=10
for input in "day1/x.wav" "day2/x.wav" "day1/with space.wav" "day2/new${newline}line.wav"; do
  "$tool" --dry-wet "$dry_wet" --bits 16 "$scratch/originals/$input" >/dev/null
  dry_wet=$((dry_wet + 20))
done

# Runs a recipe in a fresh copy of the inputs (as stems/) and checks that each input has its
# output (mirrored under rendered/, or beside it with -rendered) equal to a local render.
run_recipe() {
  name=$1 layout=$2
  work="$scratch/run-$name"
  rm -rf "$work"
  mkdir -p "$work"
  cp -R "$scratch/originals" "$work/stems"
  (cd "$work" && timeout 180 sh -c "$(recipe "$name")") > "$scratch/$name.out" 2>&1 ||
    fail "the $name recipe failed: $(cat "$scratch/$name.out")"
  for input in "day1/x.wav" "day2/x.wav" "day1/with space.wav" "day2/new${newline}line.wav"; do
    case $layout in
      mirrored) output="$work/rendered/./$input" ;;
      beside) output="$work/stems/${input%.wav}-rendered.wav" ;;
    esac
    [ -f "$output" ] || fail "the $name recipe lost the render of $input: $(cd "$work" && find . | sort)"
    "$tool" --preset "Large Hall" "$scratch/originals/$input" "$scratch/expected/local.wav" >/dev/null
    cmp "$output" "$scratch/expected/local.wav" || fail "the $name recipe's render of $input differs from a local one"
  done
}

run_recipe shared-folders mirrored
run_recipe xargs mirrored
run_recipe ssh-return beside
awk 'NR > 1 && $7 != 0 { exit 1 }' "$scratch/run-ssh-return/renders.log" || fail "a render failed: $(cat "$scratch/run-ssh-return/renders.log")"
[ "$(awk 'NR > 1' "$scratch/run-ssh-return/renders.log" | wc -l)" -eq 4 ] ||
  fail "the job log does not hold every file: $(cat "$scratch/run-ssh-return/renders.log")"

# The ssh recipe's check names an input that has no output and fails.
work="$scratch/run-check"
mkdir -p "$work/stems"
echo "not audio" > "$work/stems/broken.wav"
status=0
(cd "$work" && timeout 180 sh -c "$(recipe ssh-return)") > "$scratch/check.out" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the ssh recipe passed with a render missing: $(cat "$scratch/check.out")"
grep -q "not rendered: stems/broken.wav" "$scratch/check.out" || fail "the check did not name the missing render: $(cat "$scratch/check.out")"

mkdir -p "$scratch/local/stems" "$scratch/remote"
cp "$scratch/originals/day1/x.wav" "$scratch/local/stems/one.wav"
cd "$scratch/local"

# A render that crashes on the other host is a failure in the job log, and returns nothing.
status=0
echo stems/one.wav | timeout 120 parallel --will-cite --ssh "$ssh_command" -S 1/render-host \
  --workdir "$scratch/remote" --transferfile {} --return {.}-crashed.wav --cleanup --joblog "$scratch/crash.log" \
  "$tool" --plugin "$scratch/Crashing.vst3" {} {.}-crashed.wav >/dev/null 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "parallel reported the crashed render as a success"
awk 'NR == 2 && ($7 != 0 || $8 != 0) { found = 1 } END { exit !found }' "$scratch/crash.log" ||
  fail "the job log shows the crashed render as a success: $(cat "$scratch/crash.log")"
[ ! -e stems/one-crashed.wav ] || fail "the crashed render returned a file"
echo "the manual's recipes: every render kept and equal to a local one, names alike, with a space and a newline; a missing render named; the crash logged as failed"
