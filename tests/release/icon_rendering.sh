# SPDX-License-Identifier: GPL-3.0-or-later
# The committed 256-pixel icon is the rendering of the committed SVG: after an
# edit of the SVG, `bash scripts/render_icon.sh` must be run and its PNG
# committed, or this fails. A small share of differing pixels is allowed, for
# antialiasing that changes between librsvg versions.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

rsvg-convert --width 256 --height 256 "$source_dir/packaging/sonaquill.svg" --output "$work/fresh.png"
differing=$(compare-im6.q16 -metric AE -fuzz 2% "$source_dir/packaging/sonaquill.png" "$work/fresh.png" null: 2>&1 || true)
[[ $differing =~ ^[0-9]+$ ]] || fail "compare: $differing"
((differing <= 256 * 256 / 100)) || fail "packaging/sonaquill.png differs from the SVG's rendering in $differing pixels: run scripts/render_icon.sh"
echo "icon: the PNG is the SVG's rendering ($differing of 65536 pixels differ)"
