#!/usr/bin/env bash
# The test command: installs what the tests need, builds, and runs
#   1. every test on the release build (plug-in formats, hosting, tools, a real window);
#   2. the unit and reliability tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
#      then the three fuzz targets (saved states, version replies, the renderer's audio files)
#      for a bounded time;
#   3. the concurrency stress test under ThreadSanitizer.
# Steps 2 and 3 need clang, which the setup script installs. Each build has its own folder, so
# re-running rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# Every build here treats a warning in the project's own code as an error (VENDRILL_WERROR), and
# its output is checked for such warnings too (a target the option misses still fails).
export VENDRILL_WERROR=ON
checked() { bash scripts/fail-on-own-warnings.sh "$@"; }

# Runs ctest in a build folder and adds its counts to the totals printed at the end. A filter
# that matches no test, a test that runs past its time-out, or a count that cannot be read
# fails the whole command.
passed=0
total=0
run_ctest() {
  local folder=$1
  shift
  local log status=0
  log=$(mktemp)
  (cd "$folder" && ctest --output-on-failure --no-tests=error --timeout 900 "$@") | tee "$log" || status=$?
  local counts
  counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests failed out of \([0-9]*\)$/\1 \2/p' "$log")
  rm -f "$log"
  if [ -z "$counts" ]; then
    echo "test.sh: no test count from ctest in $folder (exit status $status)" >&2
    exit 1
  fi
  total=$((total + ${counts#* }))
  passed=$((passed + ${counts#* } - ${counts% *}))
}

# Each stage's heading says how long the command has run, so a slow stage shows in CI's log.
stage() { echo "== $1 (at $((SECONDS / 60)) min $((SECONDS % 60)) s)"; }

stage "release build and tests"
checked bash scripts/build.sh build/release
(cd build/release && cpack -G DEB | tail -n 1)
run_ctest build/release -j"$(nproc)"

# Sanitized builds compile at -O1 without debug information: quick to build, still precise.
stage "Windows cross-build, tested under wine"
VENDRILL_LINUX_RENDER="$PWD/build/release/tools/render/vendrill-render" \
  VENDRILL_SLOW_LOOKUP_LIBRARY="$PWD/build/release/tests/libvendrill_slow_name_lookup.so" checked bash scripts/build-windows.sh
run_ctest build/windows

sanitized_flags=(-DVENDRILL_WERROR=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG"
                 -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" -DVENDRILL_BUILD_TOOLS=OFF -DVENDRILL_BUILD_BENCHMARKS=OFF)
unit_tests=(vendrill_processor_tests vendrill_preset_tests vendrill_reliability_tests vendrill_stress_tests
            vendrill_look_and_feel_tests vendrill_editor_tests vendrill_accessibility_tests vendrill_update_tests vendrill_plugin_tests
            vendrill_file_name_tests)

stage "AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize "${sanitized_flags[@]}" -DVENDRILL_SANITIZERS=address,undefined -DVENDRILL_FUZZ=ON >/dev/null
checked cmake --build build/sanitize -j"$(nproc)" --target "${unit_tests[@]}" vendrill_statefuzzer vendrill_updatereplyfuzzer vendrill_audiofilefuzzer
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build/sanitize -j"$(nproc)" -LE "needs-plugin-binaries|build-independent"

stage "fuzzing"
# Each run starts from the corpus kept in the repository (tests/fuzz/corpus, grown and minimised
# by tests/fuzz/grow_corpus.sh) and the hand-made seeds, with a new seed that it prints, so runs
# explore differently and a failure can be replayed. Inputs may grow past every size limit of
# the code under test (64 KiB states, 32 KiB replies). The run count and time limit keep it
# bounded; -timeout turns a hang into a failure instead of a stalled run: 10 s an input, 3 s for
# the audio files (its slowest kept input takes about 0.1 s here; a WAV whose LIST chunk ran past
# the file's end kept JUCE's reader looping for ever).
fuzz_seed=${VENDRILL_FUZZ_SEED:-$(( $(date +%s) % 1000000007 ))}
echo "fuzz seed: $fuzz_seed (replay with VENDRILL_FUZZ_SEED=$fuzz_seed bash scripts/test.sh)"
for fuzzer in statefuzzer:20000:90:70000:10 updatereplyfuzzer:300000:45:40000:10 audiofilefuzzer:200000:60:70000:3; do
  IFS=: read -r name runs seconds max_len per_input <<<"$fuzzer"
  found=$(mktemp -d)
  dictionary=(); [ -f tests/fuzz/"${name%fuzzer}".dict ] && dictionary=(-dict=tests/fuzz/"${name%fuzzer}".dict)
  log=$(mktemp)
  fuzz_status=0
  build/sanitize/tests/fuzz/vendrill_"$name" "${dictionary[@]}" -seed="$fuzz_seed" -runs="$runs" -max_total_time="$seconds" \
      -max_len="$max_len" -timeout="$per_input" -print_final_stats=1 "$found" tests/fuzz/corpus/"$name" tests/fuzz/seeds/"$name" > "$log" 2>&1 ||
      fuzz_status=$?
  # The final statistics, or, when the fuzzer found something, what it said about it.
  if [ "$fuzz_status" -eq 0 ]; then tail -n 4 "$log"; else echo "$name failed (status $fuzz_status):"; tail -n 40 "$log"; fi
  rm -rf "$found" "$log"
  [ "$fuzz_status" -eq 0 ]
done

stage "JUCE assertions"
# The unit tests once more, in release code with JUCE's own assertions compiled in and logged:
# a failed assertion fails the test that triggered it.
cmake -S . -B build/assertions -DCMAKE_CXX_FLAGS="-DJUCE_FORCE_DEBUG=1 -DJUCE_LOG_ASSERTIONS=1" \
    -DVENDRILL_BUILD_TOOLS=OFF -DVENDRILL_BUILD_BENCHMARKS=OFF -DVENDRILL_WERROR=ON >/dev/null
checked cmake --build build/assertions -j"$(nproc)" --target "${unit_tests[@]}" vendrill_realtime_tests
run_ctest build/assertions -j"$(nproc)" -LE "needs-plugin-binaries|build-independent"

stage "ThreadSanitizer"
cmake -S . -B build/tsan "${sanitized_flags[@]}" -DVENDRILL_SANITIZERS=thread >/dev/null
checked cmake --build build/tsan -j"$(nproc)" --target vendrill_stress_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_ctest build/tsan -R ConcurrentUse

echo "total: $passed passed, $((total - passed)) failed, in $((SECONDS / 60)) min $((SECONDS % 60)) s"
[ "$passed" -eq "$total" ]
