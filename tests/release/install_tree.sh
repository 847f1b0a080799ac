# SPDX-License-Identifier: GPL-3.0-or-later
# `cmake --install` into a fresh prefix: the program, a desktop entry that
# desktop-file-validate accepts and whose Exec and Icon name installed files,
# the instrument file type that the entry opens (a shared-mime-info package
# that update-mime-database builds into a database matching *.sonaquill), and
# the icon as SVG and as a 256-pixel PNG in the hicolor theme.
# Called with the build folder.
set -euo pipefail
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$prefix" >"$prefix/install.log" || { cat "$prefix/install.log" >&2; fail "cmake --install"; }

program=$prefix/bin/sonaquill
[[ -x $program ]] || fail "no executable bin/sonaquill"
file -b "$program" | grep -Eq '^ELF [0-9]+-bit [LM]SB (pie )?executable' || fail "bin/sonaquill is $(file -b "$program")"
# An installed program must not look for libraries in the build folder.
if readelf -d "$program" | grep -E 'R(UN)?PATH' | grep -qF "$build_dir"; then fail "bin/sonaquill keeps the build folder in its library path"; fi

desktop=$prefix/share/applications/sonaquill.desktop
[[ -f $desktop ]] || fail "no share/applications/sonaquill.desktop"
problems=$(desktop-file-validate "$desktop" 2>&1 | grep -v ': hint: ' || true)
[[ -z $problems ]] || fail "desktop-file-validate: $problems"

entry() { sed -n "s/^$1=//p" "$desktop"; }
exec_line=$(entry Exec)
[[ -x $prefix/bin/${exec_line%% *} ]] || fail "Exec=$exec_line is not an installed program"
[[ ";$(entry Categories)" == *";Audio;"* ]] || fail "Categories=$(entry Categories) keeps it out of the audio menu"
# A file manager passes the double-clicked file as the one argument.
[[ $exec_line == "sonaquill %f" ]] || fail "Exec=$exec_line does not take the opened file (%f)"
mime_type=application/x-sonaquill-instrument
[[ ";$(entry MimeType)" == *";$mime_type;"* ]] || fail "MimeType=$(entry MimeType) lacks $mime_type"
mime_xml=$prefix/share/mime/packages/sonaquill.xml
[[ -f $mime_xml ]] || fail "no share/mime/packages/sonaquill.xml"
# The database the system would build from it: *.sonaquill maps to the type the entry opens.
mkdir -p "$prefix/mimedb/packages"
cp "$mime_xml" "$prefix/mimedb/packages/"
update-mime-database "$prefix/mimedb" >"$prefix/mime.log" 2>&1 || { cat "$prefix/mime.log" >&2; fail "update-mime-database rejects sonaquill.xml"; }
# (It also notes that this folder is not on the data search path: only complaints about the file count.)
if grep -qiE 'error|invalid|unknown|sonaquill' "$prefix/mime.log"; then cat "$prefix/mime.log" >&2; fail "update-mime-database complains about sonaquill.xml"; fi
grep -qx "50:$mime_type:\*\.sonaquill" "$prefix/mimedb/globs2" || fail "the MIME database does not map *.sonaquill to $mime_type"
grep -q "^$mime_type application/json\$" "$prefix/mimedb/subclasses" || fail "$mime_type is not a kind of application/json"

icon=$(entry Icon)
svg=$prefix/share/icons/hicolor/scalable/apps/$icon.svg
png=$prefix/share/icons/hicolor/256x256/apps/$icon.png
[[ -f $svg ]] || fail "Icon=$icon: no scalable/apps/$icon.svg"
[[ -f $png ]] || fail "Icon=$icon: no 256x256/apps/$icon.png"
file -b "$svg" | grep -q '^SVG Scalable Vector Graphics image' || fail "$icon.svg is $(file -b "$svg")"
file -b "$png" | grep -q '^PNG image data, 256 x 256,' || fail "$icon.png is $(file -b "$png")"

echo "install tree: program, valid desktop entry opening $mime_type (*.sonaquill), SVG and 256-pixel PNG icon"
