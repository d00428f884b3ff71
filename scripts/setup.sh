#!/usr/bin/env bash
# Installs every Debian package that building, testing and the tools need.
# Safe to run again: when everything is already installed it returns at once.
set -euo pipefail

packages=(
  # build
  cmake make g++ pkg-config juce-modules-source
  # CLAP's headers (CLAP 1.1, in DPF's sources), which the CLAP plug-in is built against
  dpf-source
  libcurl4-openssl-dev libflac-dev libvorbis-dev libogg-dev libjack-jackd2-dev
  # tests, benchmarks and their pictures, fuzzing and sanitizers
  libgtest-dev libbenchmark-dev python3-matplotlib clang libclang-rt-14-dev
  # real windows, screenshots and LV2 inspection
  xvfb xauth imagemagick lilv-utils
  # real key presses and mouse drags sent through the X server to the Standalone
  xdotool
  # a JACK server with a dummy back-end for the Standalone's audio test
  jackd2
  # screen scales: jalv's GTK host under GDK_SCALE, and an XSETTINGS owner for the Standalone
  jalv xsettingsd
  # LV2 hosting tests: lilv's library and LV2's own specifications
  liblilv-dev lv2-dev
  # the Debian package: CPack's helpers, Debian's package checker, and the package test's means
  # to put back a vendrill package that was installed before it
  dpkg-dev file lintian dpkg-repack
  # Ardour, whose headless session tool runs the built plug-ins as the DAW does
  ardour
  # Qtractor, a CLAP host: it lists, loads and shows the CLAP plug-in on a virtual display
  qtractor
  # Audacity (with its scripting module) for the LV2 in the audio editor; its test isolates it
  # in namespaces of its own (util-linux's unshare, iproute2's ip)
  audacity util-linux iproute2
  # the renderer's batch spread by GNU parallel over ssh to a test sshd on the loopback address
  parallel openssh-server openssh-client rsync
)

# "setup.sh windows": also what the Windows cross-build and its tests under wine need.
if [ "${1:-}" = "windows" ]; then
  packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

# While another apt run holds the package system's lock, this waits for it a bounded time.
echo "setup: installing ${missing[*]}"
apt_get=(bash "$(dirname "$0")/apt-get-waiting.sh")
"${apt_get[@]}" update -qq
"${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
