#!/usr/bin/env bash
# Checks what the Debian package is made of, without the full package build (scripts/package does
# that): the build installed into a temporary root as debian/rules installs it, its files, the
# desktop file and metainfo, the binary run from there (its version, and a receipt that embeds the
# brand's Cookie font from inside the binary), and debian/control's run-time dependencies on the
# font packages the program draws with.
# Usage: check_install.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }
expected=(
  usr/bin/tallovan
  usr/share/applications/tallovan.desktop
  usr/share/icons/hicolor/scalable/apps/tallovan.svg
  usr/share/metainfo/example.tallovan.Tallovan.metainfo.xml
  usr/share/man/man1/tallovan.1
)
for size in 16 22 24 32 48 64 128 256 512; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/tallovan.png")
done
for file in "${expected[@]}"; do
  [ -f "$tmp/root/$file" ] || { echo "the installation lacks /$file"; exit 1; }
done
for size in 16 256 512; do
  png="$tmp/root/usr/share/icons/hicolor/${size}x${size}/apps/tallovan.png"
  # The PNG header's width field.
  width=$(od -An -tu1 -j16 -N4 "$png" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
  [ "$width" = "$size" ] || { echo "the ${size}x${size} icon is $width pixels wide"; exit 1; }
done
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$tmp/root/usr/share/applications/tallovan.desktop"
fi
if command -v appstreamcli >/dev/null 2>&1; then
  appstreamcli validate --no-net "$tmp/root/usr/share/metainfo/example.tallovan.Tallovan.metainfo.xml" >/dev/null
fi
grep -q '<url type="bugtracker">https://' "$tmp/root/usr/share/metainfo/example.tallovan.Tallovan.metainfo.xml" ||
  { echo "the metainfo names no bug tracker"; exit 1; }

# The fonts Debian ships are dependencies, not copies.
depends=$(sed -n '/^Package: tallovan$/,/^Description/p' "$src/debian/control")
for package in fonts-noto-core fonts-play fonts-roboto-unhinted qml6-module-qtquick-controls \
               qml6-module-qtquick-dialogs qml6-module-qtquick-shapes; do
  grep -qw -- "$package" <<<"$depends" || { echo "debian/control does not depend on $package"; exit 1; }
done

binary="$tmp/root/usr/bin/tallovan"
version=$("$binary" --version | head -n1)
[[ $version == "tallovan "* ]] || { echo "--version printed: $version"; exit 1; }

# Cookie is inside the binary: a receipt made by the installed one embeds it, and it is no font
# of the machine.
mkdir -p "$tmp/data/entries" "$tmp/config"
printf '%s' '{"date":"2026-12-15","items":[{"itemName":"Tea","price":40,"time":"09:05 PM"}]}' \
  >"$tmp/data/entries/2026-12-15.json"
QT_QPA_PLATFORM=offscreen "$binary" report daily 2026-12-15 -o "$tmp/day.pdf" \
  --data-dir "$tmp/data" --config-dir "$tmp/config" >/dev/null
if command -v pdffonts >/dev/null 2>&1; then
  fonts=$(pdffonts "$tmp/day.pdf")
  grep -qi cookie <<<"$fonts" || { echo "the receipt lacks the Cookie font:"; echo "$fonts"; exit 1; }
  grep -qi roboto <<<"$fonts" || { echo "the receipt lacks the system's Roboto:"; echo "$fonts"; exit 1; }
fi
echo "checked the installation: ${#expected[@]} files, $version"
