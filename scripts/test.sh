#!/usr/bin/env bash
# The test command: installs what the tests need, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh build/release
(cd build/release && ctest --output-on-failure -j"$(nproc)")
