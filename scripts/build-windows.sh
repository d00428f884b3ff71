#!/usr/bin/env bash
# Cross-builds Vendrill's Windows VST3 and Standalone, and the Windows test programs, with
# Debian's MinGW-w64, into build/windows. The image libraries JUCE needs there (libpng and
# libjpeg-turbo; zlib is Debian's own MinGW package) are cross-built once from Debian's source
# packages into build/windows-deps/prefix and kept for later runs. With VENDRILL_LINUX_RENDER
# naming a Linux build's vendrill-render, the tests compare the Windows VST3's output with it;
# with VENDRILL_SLOW_LOOKUP_LIBRARY naming a Linux build's libvendrill_slow_name_lookup.so, the
# update tests also run during a late name lookup.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh windows

toolchain="$PWD/cmake/toolchains/mingw-w64-x86_64.cmake"
deps="$PWD/build/windows-deps"
prefix="$deps/prefix"

build_dependency() {
  local name=$1
  shift
  local source
  source=$(find "$deps/sources" -maxdepth 1 -mindepth 1 -type d -name "$name-*" | head -n 1)
  cmake -S "$source" -B "$deps/build/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DVENDRILL_WINDOWS_PREFIX="$prefix" "$@" >/dev/null
  cmake --build "$deps/build/$name" -j"$(nproc)" >/dev/null
  cmake --install "$deps/build/$name" >/dev/null
}

if [ ! -f "$prefix/.complete" ]; then
  echo "build-windows: cross-building libpng and libjpeg-turbo from Debian's sources"
  rm -rf "$deps"
  mkdir -p "$deps/apt/lists/partial" "$deps/sources"
  # A private apt configuration that knows Debian's source packages; the system's is untouched.
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
      > "$deps/apt/sources.list"
  apt_private=(-o Dir::Etc::SourceList="$deps/apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
               -o Dir::State::Lists="$deps/apt/lists" -o Debug::NoLocking=1)
  apt-get "${apt_private[@]}" update -qq
  (cd "$deps/sources" && apt-get "${apt_private[@]}" source -qq libjpeg-turbo libpng1.6 >/dev/null 2>&1)

  build_dependency libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
  # JUCE's JPEG loader includes libjpeg's internal header, which Debian's -dev package ships too,
  # and includes jpeglib.h inside a namespace of its own: there the "boolean" type must be
  # declared even when Windows' rpcndr.h, which declares it globally, was read first.
  cp "$(find "$deps/sources" -maxdepth 2 -name jpegint.h | head -n 1)" "$prefix/include/"
  sed -i 's|^#ifndef __RPCNDR_H__ .*$|#if 1 /* declared in the includer'"'"'s namespace too */|' "$prefix/include/jconfig.h"
  build_dependency libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
  touch "$prefix/.complete"
fi

cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVENDRILL_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
    -DVENDRILL_BUILD_TESTS=OFF -DVENDRILL_BUILD_BENCHMARKS=OFF -DVENDRILL_BUILD_TOOLS=OFF -DVENDRILL_WERROR="${VENDRILL_WERROR:-OFF}" \
    -DVENDRILL_LINUX_RENDER="${VENDRILL_LINUX_RENDER:-}" -DVENDRILL_SLOW_LOOKUP_LIBRARY="${VENDRILL_SLOW_LOOKUP_LIBRARY:-}" >/dev/null
cmake --build build/windows -j"$(nproc)" "$@"
echo "build-windows: $(find build/windows -name 'Vendrill.vst3' -type d | head -n 1)"
