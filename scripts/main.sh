#!/usr/bin/env bash
# The main job: installs what the build needs, builds every format and installs the VST3 and
# LV2 bundles into ~/.vst3 and ~/.lv2.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh build/release
cmake --install build/release | sed -n 's/^-- Installing: //p' | grep -E '\.(vst3|lv2)$' | sed 's/^/installed: /'
echo "standalone: $PWD/build/release/source/Vendrill_artefacts/Release/Standalone/Vendrill"
