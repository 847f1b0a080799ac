# SPDX-License-Identifier: GPL-3.0-or-later
# A person draws, renders and stores two cycles into slots 1 and 2 and drags
# timeline point 2, then takes every step back with Ctrl+Z and forward again
# with Ctrl+Y and Ctrl+Shift+Z, in the real window: the window back at one
# stored slot, at its first form and forward at its last is the same pixel
# for pixel (a screenshot of the whole window), the clipboard holds the
# render view's table of each again, and the caption's "*" comes and goes.
source "$(dirname "$0")/lib.bash" "$@"

export XDG_STATE_HOME="$work/state"  # the last session of this test's own
mkdir -p "$XDG_STATE_HOME"
caption="Sonaquill Sound Synthsizer"

# The pointer out of the window, so that no control shows it hovering.
park_pointer() { xdotool mousemove 0 0; sleep 0.3; }
# A screenshot of the whole window into $1.
shot() {
  park_pointer
  snapshot "$window"
  cp "$work/shot.png" "$1"
}
# The pixels in which two screenshots differ (0: the same picture).
compare_tool=compare-im6.q16  # ImageMagick's own, as lib.bash takes its convert
differing_pixels() { "$compare_tool" -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1 || true; }
same_window() {  # expected, got, what
  local n
  n=$(differing_pixels "$1" "$2")
  [[ $n == 0 ]] && return
  "$compare_tool" "$1" "$2" "$work/difference.png" 2>/dev/null || true
  fail "$3: $n pixels differ from the window expected"
}
window_name() { xdotool getwindowname "$window"; }
expect_caption() {  # caption, what
  local got
  for _ in $(seq 30); do
    got=$(window_name)
    [[ $got == "$1" ]] && return
    sleep 0.1
  done
  fail "$2: the caption reads '$got', expected '$1'"
}
# Press at client ($1, $2), move in small steps to ($3, $4), release.
drag_client() {
  local i steps=12
  xdotool mousemove $((cx + $1)) $((cy + $2)) mousedown 1
  for ((i = 1; i <= steps; i++)); do
    xdotool mousemove $((cx + $1 + ($3 - $1) * i / steps)) $((cy + $2 + ($4 - $2) * i / steps))
    sleep 0.03
  done
  sleep 0.1
  xdotool mouseup 1
}
keys() {  # key, count
  local i
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  for ((i = 0; i < $2; i++)); do
    xdotool key "$1"
    sleep 0.15
  done
}

open_window
shot "$work/first.png"

# --- Eight steps: stroke, render, store (slot 1); clear, stroke, render, store (slot 2); a drag
store_click_at 128 1
one_slot=""
for ((l = 0; l <= 126; l += 10)); do one_slot+="0;0|"; done
expect_clipboard "$one_slot" "one stored slot"
shot "$work/one.png"
store_click_at 64 2
expect_clipboard "$(render_table 9 1816 22880)" "slots 1 and 2 at the start positions"
drag_client $((10 + 52)) 275 $((10 + 72)) 275
last_table=$(render_table 9 2514 31680)
expect_clipboard "$last_table" "point 2 dragged to x 72"
expect_caption "*$caption" "after the changes"
shot "$work/last.png"
same_window "$work/first.png" "$work/first.png" "the comparison itself"
[[ $(differing_pixels "$work/first.png" "$work/last.png") != 0 ]] || fail "the steps changed nothing in the window"

# --- Back: Ctrl+Z eight times -----------------------------------------------------
keys ctrl+z 5  # the drag, and slot 2's store, render, stroke and clear
expect_clipboard "$one_slot" "back at one stored slot"
shot "$work/one-again.png"
same_window "$work/one.png" "$work/one-again.png" "back at one stored slot"
keys ctrl+z 2
expect_caption "*$caption" "one step before the first window"
keys ctrl+z 1
expect_caption "$caption" "back at the first window"
expect_clipboard "0|" "back at the first window: the schedule of no key"
shot "$work/undone.png"
same_window "$work/first.png" "$work/undone.png" "eight steps undone"
keys ctrl+z 2  # nothing left to undo
shot "$work/undone-more.png"
same_window "$work/first.png" "$work/undone-more.png" "Ctrl+Z with nothing to undo"

# --- Forward: Ctrl+Y four times, Ctrl+Shift+Z four times --------------------------
keys ctrl+y 4
expect_caption "*$caption" "half way forward"
keys ctrl+shift+z 4
expect_clipboard "$last_table" "eight steps redone"
shot "$work/redone.png"
same_window "$work/last.png" "$work/redone.png" "eight steps redone"
keys ctrl+y 1  # nothing left to redo
shot "$work/redone-more.png"
same_window "$work/last.png" "$work/redone-more.png" "Ctrl+Y with nothing to redo"

press_key "$window" Escape
wait_exit 10
[[ $exit_code == 0 ]] || fail "exit code $exit_code"
echo "undo: five steps back to one stored slot, eight to the first window, eight forward to the last, pixel for pixel" \
  "($("$magick" "$work/first.png" -format '%wx%h' info:) pixels each), with the clipboard's table and the caption's mark"
