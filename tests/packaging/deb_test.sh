#!/usr/bin/env bash
# deb_test.sh BUILD OUT EXPECTED: makes the .deb of the built tree BUILD into OUT, compares its
# files with the list EXPECTED (the simulator is no part of it) and has lintian check it: an
# error fails, warnings are shown.
set -euo pipefail
build=$1 out=$2 expected=$3
rm -rf "$out"
(cd "$build" && cpack -G DEB -B "$out" >"$out.log" 2>&1) || { cat "$out.log"; exit 1; }
deb=$(ls "$out"/*.deb)
diff -u <(grep -v -x 'usr/bin/quillet-sim' "$expected" | sort) \
  <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort)
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || { echo "no library dependencies found"; exit 1; }
report=$(lintian --fail-on error "$deb" 2>&1) || { echo "$report"; exit 1; }
grep -v 'root privileges' <<<"$report" || true
echo "lintian: no errors in $(basename "$deb")"
