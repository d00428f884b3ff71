#!/bin/sh
# Installs the Debian package on this machine, checks that hosts find and run what it put in
# the system's folders and that a user can run its programs as users do, with the build and
# source trees out of reach, then purges it and checks that nothing it installed is left.
#   install_test.sh PACKAGE_FOLDER PLUGIN_URI BUILD_FOLDER SOURCE_FOLDER
set -eu

deb=$(ls "$1"/vendrill_*.deb 2>/dev/null | head -n 1)
uri=$2
build_tree=$(cd "$3" && pwd -P)
source_tree=$(cd "$4" && pwd -P)
[ -n "$deb" ] || { echo "no vendrill_*.deb in $1: run 'cpack -G DEB' in the build folder first"; exit 1; }

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

# apt waits a bounded time while another apt run (an unattended upgrade) holds its lock: at most
# five apt runs (the purge of a package installed before, install, purge, and in the clean-up a
# purge and the reinstall), 60 s each, fit within the test's ctest TIMEOUT (600 s) with the
# test's own work, so ctest never kills the test (with SIGKILL) before its clean-up has run.
apt_get() { VENDRILL_APT_LOCK_TIMEOUT=60 bash "$source_tree/scripts/apt-get-waiting.sh" "$@"; }

# dpkg's "WANT FLAG STATUS" for vendrill; empty when dpkg never knew it.
package_status() { dpkg-query -W -f='${Status}' vendrill 2>/dev/null || true; }

# Version, and each file's checksum or link target, of the installed vendrill package.
installed_state() {
  dpkg-query -W -f='${Version}\n' vendrill
  dpkg-query -L vendrill | while IFS= read -r path; do
    if [ -L "$path" ]; then
      echo "link $path -> $(readlink "$path")"
    elif [ -f "$path" ]; then
      echo "file $path $(md5sum < "$path" | cut -d ' ' -f 1)"
    fi
  done | sort
}

work=$(mktemp -d)
# apt reads the packages it installs as its own unprivileged user.
chmod 755 "$work"

# A vendrill package that was installed here before (a user's, of any version) is repacked from
# its installed files into the build's package folder, removed for the test, and put back at the
# end: then its version and files must be exactly what they were. Its package stays where it
# was repacked until it is back.
kept=""
kept_deb=""
changing=""
cleanup() {
  status=$?
  # A second Ctrl-C (or a TERM) does not abandon putting the user's package back.
  trap '' INT TERM
  if [ -n "$changing" ]; then
    case "$(package_status)" in
      "" | *" not-installed") ;;
      *) apt_get purge -y -qq vendrill > /dev/null || status=1 ;;
    esac
  fi
  if [ -n "$changing" ] && [ -n "$kept" ]; then
    if apt_get install -y -qq --no-install-recommends "$kept_deb" > /dev/null &&
        installed_state | cmp -s - "$work/kept-state"; then
      echo "put back the vendrill $kept that was installed before"
      rm -f "$kept_deb"
      rmdir "$(dirname "$kept_deb")" 2> /dev/null || true
    else
      echo "FAIL: the vendrill $kept that was installed before is not back as it was; its package is kept in $kept_deb (apt-get install $kept_deb)"
      status=1
    fi
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Only a package dpkg has fully installed can be repacked and put back as it was; one in any
# other state (removed with its configuration kept, half-configured, unpacked, ...) is refused,
# and nothing is changed.
case "$(package_status)" in
  "" | *" not-installed") ;;
  "install ok installed")
    kept=$(dpkg-query -W -f='${Version}' vendrill)
    installed_state > "$work/kept-state"
    mkdir "$work/repack"
    (cd "$work/repack" && $sudo dpkg-repack vendrill > repack.log 2>&1) ||
      { echo "FAIL: could not repack the installed vendrill $kept: $(cat "$work/repack/repack.log")"; exit 1; }
    keep_folder="$(cd "$1" && pwd -P)/installed-before"
    mkdir -p "$keep_folder"
    kept_deb="$keep_folder/$(basename "$(ls "$work"/repack/vendrill_*.deb)")"
    mv "$work"/repack/vendrill_*.deb "$kept_deb"
    echo "the installed vendrill $kept is kept in $kept_deb and put back after the test"
    ;;
  *)
    echo "FAIL: vendrill is in dpkg state '$(package_status)' here, not simply installed, which the test could not put back as it is: finish, unhold or purge it and run again; nothing was changed"
    exit 1
    ;;
esac

changing=yes
[ -z "$kept" ] || apt_get purge -y -qq vendrill > /dev/null

fail() { echo "FAIL: $*"; exit 1; }

dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e '/\/$/d' > "$work/files"
apt_get install -y -qq --no-install-recommends "$(realpath "$deb")" > /dev/null

# No installed file names a folder of the machine that built it.
while IFS= read -r file; do
  for tree in "$build_tree" "$source_tree"; do
    ! grep -qF "$tree" "$file" || fail "$file holds the build machine's path $tree"
  done
done < "$work/files"

# A user's session: the programs by name through PATH, by a relative path, through a symbolic
# link, from the user's own folder, in a mount namespace where the build and source trees are
# empty folders (so nothing can fall back on them). The Standalone starts as its desktop entry
# starts it.
mkdir -p "$work/user/links"
ln -s /usr/bin/vendrill-render "$work/user/links/render-link"
desktop_command=$(sed -n 's/^Exec=//p' /usr/share/applications/vendrill.desktop)
cat > "$work/user/session.sh" <<'SESSION'
set -eu
for tree in "$1" "$2"; do mount -t tmpfs none "$tree"; done
cd "$3"
export HOME="$3" PATH=/usr/bin:/bin
renders=0
for start in vendrill-render "$(realpath --relative-to=. /usr/bin/vendrill-render)" links/render-link; do
  renders=$((renders + 1))
  $start --tail 0 "render-$renders.wav" > run.log 2>&1 || { echo "FAIL: $start: $(cat run.log)"; exit 1; }
  grep -q "^plug-in: /usr/lib/vst3/Vendrill.vst3$" run.log || { echo "FAIL: $start used another plug-in: $(cat run.log)"; exit 1; }
done
PATH="$3/links:$PATH" render-link --tail 0 on-path-link.wav > run.log 2>&1 || { echo "FAIL: a link on PATH: $(cat run.log)"; exit 1; }
grep -q "^plug-in: /usr/lib/vst3/Vendrill.vst3$" run.log || { echo "FAIL: a link on PATH used another plug-in"; exit 1; }
xvfb-run -a sh -c "$4 & pid=\$!; sleep 3; kill -0 \$pid && kill \$pid" > standalone.log 2>&1 ||
  { echo "FAIL: the Standalone did not start as its desktop entry starts it: $(cat standalone.log)"; exit 1; }
SESSION
unshare --mount --propagation private sh "$work/user/session.sh" "$build_tree" "$source_tree" "$work/user" "$desktop_command" ||
  fail "a user's session with the build out of reach"

# lilv finds the LV2 in /usr/lib/lv2, with its presets.
LV2_PATH=/usr/lib/lv2 lv2info "$uri" > "$work/lv2info" || fail "lv2info does not find $uri in /usr/lib/lv2"
grep -q "Telephone Reverb" "$work/lv2info" || fail "lv2info lists no factory presets"

# The installed renderer loads the VST3 from /usr/lib/vst3 through JUCE's hosting.
export HOME="$work"
/usr/bin/vendrill-render --preset "Large Hall" "$work/preset.wav" > "$work/render.log" || fail "vendrill-render failed: $(cat "$work/render.log")"
grep -q "plug-in: /usr/lib/vst3/Vendrill.vst3" "$work/render.log" || fail "rendered through another plug-in: $(cat "$work/render.log")"
[ -s "$work/preset.wav" ] || fail "no audio rendered"

# The VST3 presets are where hosts look for a maker's presets system-wide, and load.
presets="/usr/share/vst3/presets/Ostrelle Audio/Vendrill"
[ "$(ls "$presets"/*.vstpreset | wc -l)" -ge 10 ] || fail "no VST3 presets in $presets"
/usr/bin/vendrill-render --state "$presets/Large Hall.vstpreset" "$work/state.wav" >/dev/null || fail "the installed .vstpreset does not load"
cmp -s "$work/preset.wav" "$work/state.wav" || fail "the installed .vstpreset renders unlike the preset"

# The LV2 from /usr/lib/lv2 renders too.
/usr/bin/vendrill-render --plugin /usr/lib/lv2/Vendrill.lv2 "$work/lv2.wav" >/dev/null || fail "the installed LV2 does not render"

# The CLAP plug-in is where CLAP hosts look for it system-wide, exporting its entry point.
nm -D --defined-only /usr/lib/clap/Vendrill.clap | grep -q " clap_entry$" || fail "no CLAP plug-in with its entry point in /usr/lib/clap"

[ -x /usr/bin/vendrill ] || fail "no Standalone in /usr/bin"

apt_get purge -y -qq vendrill > /dev/null
while IFS= read -r file; do
  [ ! -e "$file" ] || fail "$file is left after purging the package"
done < "$work/files"
for folder in /usr/lib/vst3/Vendrill.vst3 /usr/lib/lv2/Vendrill.lv2 /usr/lib/clap/Vendrill.clap "$presets" /usr/share/doc/vendrill; do
  [ ! -e "$folder" ] || fail "$folder is left after purging the package"
done
echo "installed, ran from the system's folders and removed cleanly: $(wc -l < "$work/files") files"
