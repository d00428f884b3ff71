#!/bin/sh
# check_exports.sh OBJDUMP LIBRARY NAME...
# Passes when the DLL's export table names exactly the given entry points.
set -eu
objdump=$1
library=$2
shift 2
# The export table's names follow its "[Ordinal/Name Pointer] Table" heading, up to a blank line.
exported=$("$objdump" -p "$library" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/{/Table/d;s/^.*\] //p;}' | sort)
expected=$(printf '%s\n' "$@" | sort)
echo "exported: $(echo $exported)"
[ "$exported" = "$expected" ] || { echo "expected only: $(echo $expected)"; exit 1; }
