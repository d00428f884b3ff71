#!/usr/bin/env bash
# Grows the fuzz corpus kept in the repository: runs a fuzz target (built by the test command
# in build/sanitize) for a while from the kept corpus and the seeds, then merges what it found
# back into tests/fuzz/corpus/NAME, keeping only inputs that add coverage.
#   bash tests/fuzz/grow_corpus.sh statefuzzer|updatereplyfuzzer|audiofilefuzzer [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
name=$1
seconds=${2:-600}
fuzzer=build/sanitize/tests/fuzz/vendrill_$name
[ -x "$fuzzer" ] || { echo "grow_corpus.sh: no $fuzzer; run scripts/test.sh first" >&2; exit 1; }

dictionary=(); [ -f tests/fuzz/"${name%fuzzer}".dict ] && dictionary=(-dict=tests/fuzz/"${name%fuzzer}".dict)
per_input=10; [ "$name" = audiofilefuzzer ] && per_input=3 # as the test command runs it
found=$(mktemp -d)
trap 'rm -rf "$found"' EXIT
mkdir -p tests/fuzz/corpus/"$name"
"$fuzzer" "${dictionary[@]}" -max_total_time="$seconds" -timeout="$per_input" "$found" tests/fuzz/corpus/"$name" tests/fuzz/seeds/"$name"
merged=$(mktemp -d)
"$fuzzer" -merge=1 "$merged" tests/fuzz/corpus/"$name" "$found" tests/fuzz/seeds/"$name"
rm -rf tests/fuzz/corpus/"$name"
mv "$merged" tests/fuzz/corpus/"$name"
echo "corpus: $(ls tests/fuzz/corpus/"$name" | wc -l) inputs in tests/fuzz/corpus/$name"
