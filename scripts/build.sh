#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh DIR [TARGET ...]; with no target,
# everything. Re-running it only rebuilds what changed.
set -euo pipefail
build_dir=$1
shift
targets=()
for target in "$@"; do
  targets+=(--target "$target")
done
# VENDRILL_WERROR=ON (the test command's) makes a warning in the project's own code an error.
cmake -S "$(dirname "$0")/.." -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVENDRILL_WERROR="${VENDRILL_WERROR:-OFF}" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" "${targets[@]}"
