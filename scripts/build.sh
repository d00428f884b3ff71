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
cmake -S "$(dirname "$0")/.." -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" -j"$(nproc)" "${targets[@]}"
