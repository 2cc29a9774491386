#!/usr/bin/env bash
# The installed application: `cmake --install` of the build tree into a temporary prefix puts the
# executable, the bundle, the icons, the desktop entry and the metainfo there; desktop-file-validate and
# appstreamcli accept the entry and the metainfo; the installed executable starts headless and reads
# the bundle of its own prefix, wherever that prefix is moved.
#   install_test.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1
id=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/vardo-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/vardo share/vardo/Info.plist share/vardo/QuestionPageTemplate.html \
         share/applications/$id.desktop share/metainfo/$id.metainfo.xml; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for size in 16 22 24 32 48 64 128 256 512; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  # A PNG of that size: the width and height of its header, two big-endian 32-bit numbers.
  be="$((size >> 24 & 255)) $((size >> 16 & 255)) $((size >> 8 & 255)) $((size & 255))"
  [ "$(od -An -tu1 -j16 -N8 "$icon" | tr -s ' ' | sed 's/^ //')" = "$be $be" ] ||
    fail "the ${size}x${size} icon is not ${size} pixels square"
done
[ -x "$prefix/bin/vardo" ] || fail "bin/vardo is not executable"

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate refused the entry"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/appstream.txt" 2>&1 ||
  { cat "$work/appstream.txt" >&2; fail "appstreamcli refused the metainfo"; }
grep -q "^Icon=$id\$" "$prefix/share/applications/$id.desktop" || fail "the entry does not name the icon $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo does not launch $id.desktop"
grep -A1 "<key>CFBundleIdentifier</key>" "$prefix/share/vardo/Info.plist" | grep -q "<string>$id</string>" ||
  fail "the bundle's identifier is not $id"

# Headless, without the build tree's bundle named, in a home of its own.
first_screen() {
  env -u VARDO_BUNDLE -u DISPLAY -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS= VARDO_HOME="$work/home-$2" \
    "$1/bin/vardo" --headless --print-screens 2>"$work/stderr" | sed -n 2p
}
shown=$(first_screen "$prefix" a)
[[ "$shown" == *SelectSortViewController* ]] || { cat "$work/stderr" >&2; fail "the installed vardo showed: $shown"; }
# A copy of the prefix elsewhere whose bundle names another application (which starts on another
# screen of the subject choice): the copy's executable reads the copy's bundle, not the build tree's or the first
# prefix's.
cp -a "$prefix" "$work/moved"
sed -i 's|<string>vardo</string>|<string>vardo-moved</string>|' "$work/moved/share/vardo/Info.plist"
shown=$(first_screen "$work/moved" b)
[[ "$shown" == *ViewController* && "$shown" != *SelectSortViewController* ]] ||
  { cat "$work/stderr" >&2; fail "the moved prefix's vardo did not read its own bundle: $shown"; }
echo "installed into a temporary prefix; both validators accept; the installed vardo starts on its bundle"
