#!/bin/sh
# Debian's package checker on the package: any error fails; warnings are printed.
#   lintian_test.sh PACKAGE_FOLDER
set -eu
deb=$(ls "$1"/vendrill_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "no vendrill_*.deb in $1: run 'cpack -G DEB' in the build folder first"; exit 1; }
lintian --fail-on error --display-info "$deb"
echo "lintian: no error in $(basename "$deb")"
