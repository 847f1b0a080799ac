# `cmake --install` into a fresh prefix: the program, a desktop entry that
# desktop-file-validate accepts and whose Exec and Icon name installed files,
# and the icon as SVG and as a 256-pixel PNG in the hicolor theme.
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
icon=$(entry Icon)
svg=$prefix/share/icons/hicolor/scalable/apps/$icon.svg
png=$prefix/share/icons/hicolor/256x256/apps/$icon.png
[[ -f $svg ]] || fail "Icon=$icon: no scalable/apps/$icon.svg"
[[ -f $png ]] || fail "Icon=$icon: no 256x256/apps/$icon.png"
file -b "$svg" | grep -q '^SVG Scalable Vector Graphics image' || fail "$icon.svg is $(file -b "$svg")"
file -b "$png" | grep -q '^PNG image data, 256 x 256,' || fail "$icon.png is $(file -b "$png")"

echo "install tree: program, valid desktop entry, SVG and 256-pixel PNG icon"
