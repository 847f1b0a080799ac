#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the scalable icon into the 256-pixel PNG that is installed beside it
# and built into the program as its window icon. Run after editing the SVG and
# commit both; the test command fails while the PNG and a fresh rendering differ.
#   bash scripts/render_icon.sh      (needs librsvg2-bin)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
rsvg-convert --width 256 --height 256 packaging/sonaquill.svg --output packaging/sonaquill.png
echo "wrote packaging/sonaquill.png"
