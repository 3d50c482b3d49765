#!/usr/bin/env bash
# Builds the Debian package of this build into a temporary directory and inspects it: the files it
# holds, its dependencies, the binary run from an unpacked root (its version, and a receipt drawn
# with the embedded fonts), and lintian's errors when lintian is installed.
# Usage: check_deb.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

(cd "$build" && cpack -G DEB -B "$tmp/out" >"$tmp/cpack.log") || { cat "$tmp/cpack.log"; exit 1; }
deb=$(ls "$tmp"/out/tallovan_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
expected=(
  ./usr/bin/tallovan
  ./usr/share/applications/tallovan.desktop
  ./usr/share/icons/hicolor/scalable/apps/tallovan.svg
  ./usr/share/metainfo/example.tallovan.Tallovan.metainfo.xml
  ./usr/share/doc/tallovan/copyright
  ./usr/share/doc/tallovan/changelog.gz
  ./usr/share/man/man1/tallovan.1.gz
)
for size in 16 22 24 32 48 64 128 256 512; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/tallovan.png")
done
for file in "${expected[@]}"; do
  grep -qxF "$file" <<<"$contents" || { echo "the package lacks $file"; exit 1; }
done

depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6quick6 libqt6svg6 libicu72 qml6-module-qtquick-controls qml6-module-qtquick-layouts \
               qml6-module-qtquick-dialogs qml6-module-qtquick-shapes; do
  grep -qw -- "$package" <<<"$depends" || { echo "the package does not depend on $package: $depends"; exit 1; }
done

dpkg -x "$deb" "$tmp/root"
for size in 16 256 512; do
  png="$tmp/root/usr/share/icons/hicolor/${size}x${size}/apps/tallovan.png"
  # The PNG header's width field.
  width=$(od -An -tu1 -j16 -N4 "$png" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
  [ "$width" = "$size" ] || { echo "the ${size}x${size} icon is $width pixels wide"; exit 1; }
done
binary="$tmp/root/usr/bin/tallovan"
version=$("$binary" --version)
[[ $version == "tallovan "* ]] || { echo "--version printed: $version"; exit 1; }

# The fonts are inside the binary: a receipt made by the unpacked one embeds Cookie, which comes
# from npm and is no font of the machine.
mkdir -p "$tmp/data/entries" "$tmp/config"
printf '%s' '{"date":"2026-12-15","items":[{"itemName":"Tea","price":40,"time":"09:05 PM"}]}' \
  >"$tmp/data/entries/2026-12-15.json"
QT_QPA_PLATFORM=offscreen "$binary" report daily 2026-12-15 -o "$tmp/day.pdf" \
  --data-dir "$tmp/data" --config-dir "$tmp/config" >/dev/null
if command -v pdffonts >/dev/null 2>&1; then
  pdffonts "$tmp/day.pdf" | grep -qi cookie || { echo "the receipt lacks the Cookie font:"; pdffonts "$tmp/day.pdf"; exit 1; }
fi

if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error "$deb"
fi
echo "checked $(basename "$deb"): ${#expected[@]} files, $version"
