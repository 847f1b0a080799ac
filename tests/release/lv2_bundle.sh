# SPDX-License-Identifier: GPL-3.0-or-later
# The LV2 instrument's bundle as the build leaves it and as `cmake --install`
# places it: its Turtle valid against LV2's own schemas (sord_validate), and
# lilv's tools (lv2ls, lv2info) find the plugin and list its ports with the
# parameter table's symbols, ranges, units and choices (each value in the
# words of the Play menu), its maintainer as the package's contact, and the
# examples as its presets.
# Called with the build folder.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
bundle=$build_dir/sonaquill.lv2
uri=urn:sonaquill:instrument
for file in manifest.ttl sonaquill.ttl presets.ttl sonaquill.so; do [[ -f $bundle/$file ]] || fail "the bundle has no $file"; done

# LV2's schemas come with its headers: every .ttl that the lv2-dev
# package installs, and no other: other plugins' bundles in the same folder
# (synthv1's, yoshimi's) have errors of their own that are not ours to check.
mapfile -t schemas < <(dpkg -L lv2-dev | grep '\.ttl$' | while read -r file; do [[ -f $file ]] && echo "$file"; done | sort)
((${#schemas[@]} > 20)) || fail "LV2's schemas are not installed (lv2-dev)"
sord_validate "${schemas[@]}" "$bundle"/*.ttl >"$work/validate.txt" 2>&1 ||
  { cut -c1-160 "$work/validate.txt" | head -40 >&2; fail "sord_validate refuses the bundle's Turtle"; }
grep -q '^Found 0 errors' "$work/validate.txt" || { cut -c1-160 "$work/validate.txt" | head -40 >&2; fail "sord_validate found errors"; }

contact=$(sed -n 's/^set(CPACK_PACKAGE_CONTACT "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")
contact_name=${contact% <*}
contact_mail=${contact##*<}
contact_mail=${contact_mail%>}
[[ -n $contact_name && $contact_mail == *@* ]] || fail "no package contact in CPackConfig.cmake: $contact"

check_listing() {  # LV2_PATH folder, where
  LV2_PATH=$1 lv2ls >"$work/ls.txt" 2>/dev/null || true
  grep -qx "$uri" "$work/ls.txt" || fail "lv2ls does not list $uri from $2"
  LV2_PATH=$1 lv2info "$uri" >"$work/info.txt" 2>/dev/null || fail "lv2info cannot describe $uri from $2"
  grep -q 'Required Features: http://lv2plug.in/ns/ext/urid#map' "$work/info.txt" || fail "urid:map is not required"
  grep -q 'http://lv2plug.in/ns/ext/state#interface' "$work/info.txt" || fail "no state interface"
  grep -q 'Class: *http://lv2plug.in/ns/extensions/ui#X11UI' "$work/info.txt" || fail "lv2info lists no X11 window from $2"
  for symbol in midi_in out attack decay sustain release voices pitchBend velocity bandLimit; do
    grep -q "Symbol: *$symbol\$" "$work/info.txt" || fail "no port $symbol from $2"
  done
  # The attack port as the table has it: 1..2000 ms from 1, whole milliseconds.
  awk '/Symbol: *attack$/{p=1} p&&/Properties/{print; exit} p&&/Minimum|Maximum|Default/{print}' "$work/info.txt" >"$work/attack.txt"
  grep -q 'Minimum: *1.000000' "$work/attack.txt" && grep -q 'Maximum: *2000.000000' "$work/attack.txt" &&
    grep -q 'Default: *1.000000' "$work/attack.txt" && grep -q 'lv2core#integer' "$work/attack.txt" ||
    fail "the attack port is not the table's: $(cat "$work/attack.txt")"
  # The values that hosts list in words, port by port ("Pitch Bend: ±2 semitones", not "2").
  awk '/^\tPort [0-9]+:/{n=0} /Symbol:/{for (i = 1; i <= n; ++i) print $2 ": " point[i]; n=0}
       /^\t\t\t-?[0-9]+ = "/{sub(/^\t+/, ""); point[++n]=$0}' "$work/info.txt" | LC_ALL=C sort >"$work/points.txt"
  LC_ALL=C sort <<'EOF' | diff - "$work/points.txt" >&2 || fail "the choices' labels from $2 are not the table's (above: < expected, > listed)"
voices: 1 = "1 voice"
voices: 2 = "2 voices"
voices: 4 = "4 voices"
voices: 8 = "8 voices"
voices: 16 = "16 voices"
pitchBend: 0 = "Off"
pitchBend: 2 = "±2 semitones"
pitchBend: 12 = "±12 semitones"
velocity: 0 = "Off"
velocity: 1 = "On"
bandLimit: 0 = "Off"
bandLimit: 1 = "On"
EOF
  # Hosts name the maker after the plugin (Ardour's window title: "Sonaquill (by ...)"): the package's contact.
  grep -q "^\s*Author: *$contact_name\$" "$work/info.txt" && grep -q "^\s*Author Email: *mailto:$contact_mail\$" "$work/info.txt" ||
    fail "the maintainer from $2 is not $contact_name <$contact_mail>: $(grep Author "$work/info.txt" || echo none)"
  grep -q '^\s*Saw to square$' "$work/info.txt" || fail "the example Saw to square is no preset from $2"
}

# The build's own bundle, alone in a folder as a host would search it.
mkdir "$work/path"
ln -s "$bundle" "$work/path/sonaquill.lv2"
check_listing "$work/path" "the build folder"

# The installed bundle.
cmake --install "$build_dir" --prefix "$work/prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install"; }
installed=$(find "$work/prefix" -type d -name sonaquill.lv2 -path '*/lv2/*')
[[ -n $installed && -f $installed/sonaquill.so && -f $installed/sonaquill_ui.so ]] || fail "cmake --install placed no sonaquill.lv2 under lib/lv2"
check_listing "$(dirname "$installed")" "the install tree"
echo "LV2 bundle: Turtle valid ($(grep -o 'checked [0-9]* restrictions' "$work/validate.txt")), listed by lv2ls and lv2info ($(wc -l <"$work/points.txt") choices in words, maintained by $contact_name) from the build and from ${installed#"$work/prefix/"}"
