#!/usr/bin/env bash
# Runs a build command, its output passing through as usual, and fails when the command fails
# or when its output holds a compiler warning that names a file of the project's own folders
# (source, tools, tests, bench). Warnings from JUCE or the system's headers do not count.
#   scripts/fail-on-own-warnings.sh COMMAND [ARGUMENT ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
"$@" 2>&1 | tee "$log" || status=$?
[ "$status" -eq 0 ] || exit "$status"

# Coloured diagnostics (CMAKE_COLOR_DIAGNOSTICS, -fdiagnostics-color=always) are read without
# their escape sequences: colours and styles (ESC [ ... letter) and links (ESC ] ... BEL or ESC \).
no_colours='s/\x1b\[[0-9;:?]*[A-Za-z]//g; s/\x1b\][^\x07\x1b]*(\x07|\x1b\\)//g'

# "FILE:LINE[:COLUMN]: warning: ...", as GCC, MinGW's GCC and clang print them. A relative FILE
# (ccache's CCACHE_BASEDIR makes paths relative to each compile's folder, which the output does
# not name) climbs from a build folder to the checkout, or to the root: what follows the climb
# is taken from the checkout's root.
own=()
while IFS= read -r line; do
  file=$(sed -E -e 's/^(.*):[0-9]+(:[0-9]+)?: warning: .*$/\1/' -e 's#^(\.\./)+##' -e "s#^${root#/}/##" <<<"$line")
  case "$(cd "$root" && realpath -m "$file")" in
    "$root"/source/* | "$root"/tools/* | "$root"/tests/* | "$root"/bench/*) own+=("$line") ;;
  esac
done < <(sed -E "$no_colours" "$log" | grep -E '^.+:[0-9]+(:[0-9]+)?: warning: ' || true)

if [ ${#own[@]} -gt 0 ]; then
  echo "the build warned about the project's own code (${#own[@]} warnings):" >&2
  printf '  %s\n' "${own[@]}" >&2
  exit 1
fi
