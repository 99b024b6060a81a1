#!/usr/bin/env bash
# staged_install_test.sh BUILD STAGE EXPECTED: installs BUILD into STAGE (DESTDIR, prefix /usr),
# compares the files with the list EXPECTED and validates the menu entry and the metainfo.
set -euo pipefail
build=$1 stage=$2 expected=$3
rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
diff -u <(sort "$expected") <(cd "$stage" && find . -type f -o -type l | sed 's|^\./||' | sort)
echo "installed: the $(grep -c '' "$expected") expected files"

for size in 16 22 24 32 48 64 128 256; do
  icon=$stage/usr/share/icons/hicolor/${size}x${size}/apps/$(basename "$stage"/usr/share/metainfo/*.metainfo.xml .metainfo.xml).png
  file "$icon" | grep -q "PNG image data, $size x $size," || { echo "not a $size x $size picture: $icon"; exit 1; }
done
desktop-file-validate "$stage"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$stage"/usr/share/metainfo/*.metainfo.xml
for page in "$stage"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' man --warnings -l "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
done
