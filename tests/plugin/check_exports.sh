#!/bin/sh
# check_exports.sh LIBRARY SYMBOL...: the library's dynamic symbol table defines exactly these
# symbols, besides the linker's own section markers.
library=$1
shift
expected=$(printf '%s\n' "$@" | sort)
actual=$(nm -D --defined-only "$library" | awk '{ print $3 }' | grep -v -x -e _edata -e _end -e __bss_start | sort)
if [ "$actual" != "$expected" ]; then
  echo "exports of $library differ; expected:"; echo "$expected"; echo "found:"; echo "$actual"
  exit 1
fi
echo "exports of $(basename "$library"): $(echo $actual)"
