#!/usr/bin/env bash
# Regenerates every raster form of the product icon from icons/icon.svg:
#   icons/32x32.png, icons/128x128.png, icons/128x128@2x.png (256 x 256)
#                       the PNGs the package formats install
#   icons/icon.icns     32, 128 and 256 pixels, for the macOS-style bundle
#   icons/icon.ico      16, 32, 48, 64, 128 and 256 pixels
#   icons/32x32.rgba    the default window icon compiled into the program:
#                       32 x 32 pixels, rows top to bottom, bytes R G B A,
#                       alpha not premultiplied, exactly 4096 bytes
# The generated files are committed, so the build and packaging never need
# these tools; run this again only after changing the SVG.
# Tools (Debian packages): rsvg-convert (librsvg2-bin), convert and identify
# (imagemagick), png2icns and icns2png (icnsutils); `scripts/install-deps.sh
# icons` installs them.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

src=icons/icon.svg
out=icons

fail() {
  echo "make-icons: $*" >&2
  exit 1
}

for tool in rsvg-convert convert identify png2icns icns2png; do
  command -v "$tool" >/dev/null 2>&1 || fail "missing tool '$tool' (run scripts/install-deps.sh icons)"
done
[ -f "$src" ] || fail "missing source $src"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every size is rendered from the vector source rather than scaled down from
# a large bitmap, so each keeps its own anti-aliased edges.
for size in 16 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --format png \
    --output "$work/$size.png" "$src"
done

cp "$work/32.png" "$out/32x32.png"
cp "$work/128.png" "$out/128x128.png"
cp "$work/256.png" "$out/128x128@2x.png"

# png2icns picks the icon type from each image's size.
png2icns "$out/icon.icns" "$work/32.png" "$work/128.png" "$work/256.png" >/dev/null

convert "$work/16.png" "$work/32.png" "$work/48.png" "$work/64.png" \
  "$work/128.png" "$work/256.png" "$out/icon.ico"

# The program hands these bytes to GDK as-is, so the layout must be exactly
# 8-bit straight RGBA with no header; ImageMagick's raw rgba writer gives that.
convert "$out/32x32.png" -depth 8 "rgba:$out/32x32.rgba"

# --- checks -----------------------------------------------------------------

# A PNG must have the expected size and an alpha channel: the ring sits on a
# transparent background.
check_png() {
  local file=$1 want=$2 got
  got=$(identify -format '%wx%h %[channels]' "$file") || fail "cannot read $file"
  [ "$got" = "${want}x${want} srgba" ] || fail "$file is '$got', want '${want}x${want} srgba'"
}
check_png "$out/32x32.png" 32
check_png "$out/128x128.png" 128
check_png "$out/128x128@2x.png" 256

ico_sizes=$(identify -format '%w %h\n' "$out/icon.ico" | sort -n | uniq | tr '\n' ' ')
want_ico='16 16 32 32 48 48 64 64 128 128 256 256 '
[ "$ico_sizes" = "$want_ico" ] || fail "$out/icon.ico holds sizes '$ico_sizes', want '$want_ico'"

icns_list=$(icns2png -l "$out/icon.icns") || fail "cannot read $out/icon.icns"
for size in 32 128 256; do
  grep -q " ${size}x${size} 32-bit icon" <<<"$icns_list" \
    || fail "$out/icon.icns has no ${size}x${size} 32-bit icon"
done

rgba_bytes=$(stat -c %s "$out/32x32.rgba")
[ "$rgba_bytes" -eq 4096 ] || fail "$out/32x32.rgba is $rgba_bytes bytes, want 4096"

echo "make-icons: wrote $out/32x32.png $out/128x128.png $out/128x128@2x.png $out/icon.icns $out/icon.ico $out/32x32.rgba"
