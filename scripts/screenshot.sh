#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the README's picture, docs/sonaquill.png: Sonaquill under its own X
# server (Xvfb) and JACK server (dummy back end), driven with xdotool as a
# person would. It draws a cycle, renders it and stores it into slot 1, clears,
# draws a second shape, renders it and stores it into slot 2, then photographs
# the window: a drawn cycle, two slots with thumbnails and green timeline
# points, and the render view's waterfall of the morph between them.
#   bash scripts/screenshot.sh [build folder]     (default: build)
# Needs what `bash scripts/setup.sh test` installs. Run it after a change that
# shows in the window and commit the new picture.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-$root/build}
cd "$root"
[[ -f $build_dir/CMakeCache.txt ]] || cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --target sonaquill >/dev/null

# The end-to-end helpers: start_program, wait_window, snapshot, client_top.
source "$root/tests/e2e/lib.bash" "$build_dir/sonaquill" "$build_dir"

xvfb_pid=""
jack_pid=""
stop_servers() {
  finish
  [[ -n $jack_pid ]] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null
  remove_jack_server_files "${JACK_DEFAULT_SERVER:-}"
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  true
}
trap stop_servers EXIT
servers=$(mktemp -d -p "$work")
export XDG_RUNTIME_DIR="$servers/runtime"  # Qt's runtime folder: this run's own
mkdir -m 700 "$XDG_RUNTIME_DIR"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$servers/display" >"$servers/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $servers/display ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$servers/display")"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"

export JACK_DEFAULT_SERVER="sonaquill-picture-$$"
export JACK_NO_START_SERVER=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 256 >"$servers/jackd.log" 2>&1 &
jack_pid=$!
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_lsp >/dev/null 2>&1 || fail "jackd did not start"

start_program
window=$(wait_window "Sonaquill Sound Synthsizer")
sleep 0.5
locate_client "$window"
at() { xdotool mousemove $((wx + $1)) $((wy + top + $2)); }  # client x, y

# Drags across the waveform canvas (client (10, 10), 257 x 151) through the
# rows that the awk expression $1 gives for x = 0, 8, ..., 256 (row 75 is zero).
draw_cycle() {
  local points
  points=$(awk "BEGIN { pi = 3.14159265358979; for (x = 0; x <= 256; x += 8) { t = 2 * pi * x / 256; y = $1; y = y < 0 ? 0 : y; y = y > 150 ? 150 : y; printf \"%d %d\\n\", x, y } }")
  local first=1 x y
  while read -r x y; do
    at $((10 + x)) $((10 + y))
    if ((first)); then xdotool mousedown 1; first=0; fi
  done <<<"$points"
  xdotool mouseup 1
}
press() { at "$1" "$2"; xdotool click 1; sleep 0.4; }
render() { press 100 175; }
clear_editor() { press 170 175; }
# Right-click on the waveform canvas picks the harmonics up; a click on slot
# widget n (client (10 + 96 (n - 1), 200), 86 x 50) stores them there.
store_into_slot() {
  at 138 85
  xdotool click 3
  sleep 0.2
  press $((10 + 96 * ($1 - 1) + 43)) 225
}

# A bright, sawtooth-like cycle: a fundamental and falling overtones.
draw_cycle '75 - 52 * (sin(t) + sin(2 * t) / 2 + sin(3 * t) / 3 + sin(4 * t) / 4)'
render
store_into_slot 1
clear_editor
# A hollow, square-like cycle: odd harmonics only.
draw_cycle '75 - 62 * (sin(t) + sin(3 * t) / 3 + sin(5 * t) / 5)'
render
store_into_slot 2
xdotool mousemove $((wx + 790)) $((wy + top + 395))  # the pointer out of the picture
sleep 0.5

mkdir -p docs
import -window "$window" docs/sonaquill.png
press_key "$window" Escape
wait_exit 10
echo "wrote docs/sonaquill.png"
