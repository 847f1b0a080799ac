# SPDX-License-Identifier: GPL-3.0-or-later
# What software centres and the desktop read, as installed: the AppStream
# metainfo passes `appstreamcli validate --no-net` without an error or a
# warning and names the installed desktop entry, which desktop-file-validate
# accepts and whose file type the metainfo provides; the file type has its own
# icon; the man page reads without a warning from man; the examples are there.
# Called with the build folder.
set -euo pipefail
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$prefix" >"$prefix/install.log" || { cat "$prefix/install.log" >&2; fail "cmake --install"; }
shopt -s nullglob
metainfos=("$prefix"/share/metainfo/*.metainfo.xml)
((${#metainfos[@]} == 1)) || fail "expected one share/metainfo/*.metainfo.xml, found ${#metainfos[@]}"
metainfo=${metainfos[0]}
id=$(basename "$metainfo" .metainfo.xml)

status=0
appstreamcli validate --no-net "$metainfo" >"$prefix/validate.txt" 2>&1 || status=$?
((status == 0)) || { cat "$prefix/validate.txt" >&2; fail "appstreamcli validate: exit code $status"; }
if grep -E '^[EW]: ' "$prefix/validate.txt" >&2; then fail "appstreamcli validate reports the lines above"; fi
grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not its file name's $id"
grep -q '<component type="desktop-application">' "$metainfo" || fail "the metainfo is no desktop-application"

desktop_id=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
desktop=$prefix/share/applications/$desktop_id
[[ -f $desktop ]] || fail "the metainfo launches $desktop_id, which is not installed"
problems=$(desktop-file-validate "$desktop" 2>&1 | grep -v ': hint: ' || true)
[[ -z $problems ]] || fail "desktop-file-validate: $problems"
mime_type=$(sed -n 's|.*<mediatype>\(.*\)</mediatype>.*|\1|p' "$metainfo")
[[ -n $mime_type ]] || fail "the metainfo provides no media type"
grep -qx "MimeType=$mime_type;" "$desktop" || fail "the desktop entry does not open $mime_type"
grep -q "<release version=\"$(sed -n 's/^project(Sonaquill VERSION \([0-9.]*\) .*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")\"" "$metainfo" ||
  fail "the metainfo's releases lack the program's version"

mime_icon=$prefix/share/icons/hicolor/scalable/mimetypes/${mime_type/\//-}.svg
[[ -f $mime_icon ]] || fail "no icon ${mime_type/\//-}.svg for $mime_type"
file -b "$mime_icon" | grep -q '^SVG Scalable Vector Graphics image' || fail "the file type's icon is $(file -b "$mime_icon")"

manual=$prefix/share/man/man1/sonaquill.1.gz
[[ -f $manual ]] || fail "no share/man/man1/sonaquill.1.gz"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" 2>&1 >/dev/null || true)
[[ -z $warnings ]] || fail "man warns: $warnings"
for section in NAME SYNOPSIS OPTIONS FILES ENVIRONMENT "EXIT STATUS"; do
  zcat "$manual" | grep -q "^\.SH \"\\?$section\"\\?\$" || fail "the man page has no $section section"
done

examples=("$prefix"/share/sonaquill/examples/*.sonaquill)
((${#examples[@]} >= 8)) || fail "${#examples[@]} example instruments installed, not eight or more"
echo "metainfo: $id validates; launches $desktop_id (valid), provides $mime_type with its icon;" \
  "man page without warnings; ${#examples[@]} examples"
