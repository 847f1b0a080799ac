# SPDX-License-Identifier: GPL-3.0-or-later
# The window carries the program's icon: the _NET_WM_ICON property that a
# desktop's task bar and window switcher read holds the 256-pixel PNG built
# into the program, compared on a grid of 64 pixels spread over the icon. Its
# WM_CLASS is the desktop entry's StartupWMClass, by which a dock matches the
# window to the menu entry (and so to the icon).
source "$(dirname "$0")/lib.bash" "$@"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
png=$source_dir/packaging/sonaquill.png

start_program
window=$(wait_window "Sonaquill Sound Synthsizer")
# Width, height, then one ARGB value per pixel, row by row.
xprop -id "$window" -notype -f _NET_WM_ICON 32c _NET_WM_ICON | tr -c '0-9\n' ' ' |
  tr -s ' ' '\n' | grep . >"$work/icon.txt" || fail "the window has no _NET_WM_ICON"
width=$(sed -n 1p "$work/icon.txt")
height=$(sed -n 2p "$work/icon.txt")
[[ $width == 256 && $height == 256 ]] || fail "the window icon is ${width}x$height, expected 256x256"

# The PNG's pixels as x y ARGB lines, from ImageMagick's text dump.
"$magick" "$png" txt:- | awk -F'[,: ]+' 'NR > 1 {print $1, $2, $0}' |
  sed -n 's/^\([0-9]*\) \([0-9]*\) .*#\([0-9A-F]\{6\}\)\([0-9A-F]\{2\}\) .*/\1 \2 \4\3/p' >"$work/png.txt"
checked=0
for ((y = 16; y < 256; y += 32)); do
  for ((x = 16; x < 256; x += 32)); do
    expected=$(awk -v x="$x" -v y="$y" '$1 == x && $2 == y {print $3}' "$work/png.txt")
    [[ -n $expected ]] || fail "pixel ($x, $y) missing from the PNG dump"
    got=$(sed -n "$((3 + y * 256 + x))p" "$work/icon.txt")
    got=$(printf '%08X' "$got")
    [[ $got == "$expected" ]] || fail "window icon pixel ($x, $y) is $got, the PNG's is $expected (ARGB)"
    checked=$((checked + 1))
  done
done

wm_class=$(xprop -id "$window" WM_CLASS | sed -n 's/.*= "\(.*\)", "\(.*\)"$/\2/p')
startup_class=$(sed -n 's/^StartupWMClass=//p' "$source_dir/packaging/sonaquill.desktop")
[[ -n $wm_class && $wm_class == "$startup_class" ]] || fail "WM_CLASS class '$wm_class', desktop entry StartupWMClass '$startup_class'"

press_key "$window" Escape
wait_exit 10
echo "window icon: 256x256, $checked sampled pixels equal the built-in PNG; WM_CLASS $wm_class"
