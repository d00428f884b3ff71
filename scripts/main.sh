#!/usr/bin/env bash
# The main job: installs what the build needs, builds the four formats and the renderer (and
# nothing else: the tests and benchmarks are the test command's), installs the VST3 and LV2
# bundles and the CLAP plug-in into ~/.vst3, ~/.lv2 and ~/.clap, then renders the built-in demo through the built VST3 (hosted
# as a DAW hosts it) and writes the audio and a picture of the plug-in's window.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# A user's build never stops at a newer compiler's new warning, whatever the environment says.
VENDRILL_WERROR=OFF bash scripts/build.sh build/release Vendrill_VST3 Vendrill_LV2 Vendrill_CLAP Vendrill_Standalone vendrill-render
cmake --install build/release | sed -n 's/^-- \(Installing\|Up-to-date\): //p' | grep -E '\.(vst3|lv2|clap|vstpreset)$' | sed 's/^/installed: /'

demo_dir="$PWD/out/demo"
mkdir -p "$demo_dir"
build/release/tools/render/vendrill-render --overwrite --tail 3 --snapshot "$demo_dir/vendrill-window.png" "$demo_dir/vendrill-demo.wav"
