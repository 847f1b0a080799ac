# SPDX-License-Identifier: GPL-3.0-or-later
# A person stores two drawn cycles into slots, drags a timeline point and a
# slot picture, changes the Resolution, plays a note from a JACK keyboard and
# clears a slot, all with the mouse; the render view's table is read from the
# clipboard, pictures and points from screenshots, and the sound from a
# recording of the program's output port.
#
# Slot 1 gets the triangle of one click at (128, 0) (odd harmonics only: 0.405
# at harmonic 1, 0.045 at 3), slot 2 the lopsided triangle of one click at
# (64, 0), which has even harmonics too. With the points at their start the
# render view's table is the worked example of keys at 0 and 22880 samples.
source "$(dirname "$0")/lib.bash" "$@"

[[ -x $analyse ]] || fail "wav_analyse is not built"
start_keyboard e2e-morph-keyboard

open_window

# Press at client ($1, $2), move in small steps to ($3, $4), release: a real
# drag, past the desktop's drag distance.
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

# --- Two slots, the render view's table ---------------------------------------------
store_click_at 128 1
one_slot=""
for ((l = 0; l <= 126; l += 10)); do one_slot+="0;0|"; done
expect_clipboard "$one_slot" "one stored slot"
store_click_at 64 2
expect_clipboard "$(render_table 9 1816 22880)" "slots 1 and 2 at the start positions"
snapshot "$window"
expect_pixel 10 $((top + 275)) 00FF00 "point 1 green"
expect_pixel 62 $((top + 275)) 00FF00 "point 2 green"
expect_pixel 114 $((top + 275)) 686868 "point 3 grey"
for n in 1 2; do
  expect_pixel $((10 + 96 * (n - 1) + 5)) $((top + 205)) 000000 "slot $n shows a thumbnail"
done

# --- A timeline drag: point 2 from x 52 to 72 ----------------------------------------
drag_client $((10 + 52)) 275 $((10 + 72)) 275
expect_clipboard "$(render_table 9 2514 31680)" "point 2 dragged to x 72"

# --- Slot 2 dragged onto free slot 5 -------------------------------------------------
drag_client $((10 + 96 + 43)) 225 $((10 + 96 * 4 + 43)) 225
# Point 5 moved along with point 2: 208 + 20.
expect_clipboard "$(render_table 9 7962 100320)" "slot 2 moved to slot 5"
snapshot "$window"
expect_pixel $((10 + 96 + 5)) $((top + 205)) FFFFFF "slot 2 is blank after the move"
expect_pixel $((10 + 96 * 4 + 5)) $((top + 205)) 000000 "slot 5 shows the moved thumbnail"
expect_pixel $((10 + 72)) $((top + 275)) 686868 "point 2 grey"
expect_pixel $((10 + 228)) $((top + 275)) 00FF00 "point 5 green"

# --- A press at the Resolution slider's left end, under its label ---------------------
before=$(clipboard)
click_client 633 175
for _ in $(seq 50); do [[ $(clipboard) != "$before" ]] && break; sleep 0.1; done
after=$(clipboard)
[[ $after != "$before" && $after == "0;100320|"* ]] || fail "the Resolution slider did not take the press: '$after'"
lines=$(tr -cd '|' <<<"$after" | wc -c)
((lines < 15)) || fail "a lower Resolution should draw fewer cycles than 15, got $lines"

# --- A note played from the JACK keyboard, recorded ------------------------------------
# Keys at 0 (triangle) and 100320 samples (lopsided triangle, 2.27 s); the
# envelope reaches its sustain 0.5 after 1 s. Hold 3.4 s, record 4 s.
# A busy machine without real-time scheduling can drop a cycle of the
# recording, which bends the measured pitch: such a take is played again
# (three takes at most), after the 1.5 s release of the last one.
take_note() {
  start_recorder "$work/note.wav" 4
  lost=$(lost_cycles)
  echo "on 69 100" >&3
  sleep 3
  snapshot "$window"  # the spectrum canvas follows the morph: past the last key now
  sleep 0.4
  echo "off 69" >&3
  wait "$recorder" || fail "jack_rec failed: $(cat "$work/rec.log")"
  recorder=""
  f0=none
  (($(lost_cycles) == lost)) || { f0=lost; return; }  # a disturbed take
  # No note at all: the keyboard's message was lost in a missed cycle (it says so).
  "$analyse" "$work/note.wav" 2.5 0.5 8 >"$work/late.txt" &&
    "$analyse" "$work/note.wav" 0.05 0.5 8 >"$work/early.txt" || { f0="no note"; return; }
  f0=$(value f0 "$work/late.txt")
}
value() { awk -v k="$1" '$1 == k {print $2}' "$2"; }
wait_output_port
for take in 1 2 3 4; do
  take_note
  awk -v f="$f0" 'BEGIN {exit !(f > 439.8 && f < 440.2)}' && break
  if [[ $f0 == lost ]]; then
    echo "note: the JACK server lost a cycle in take $take; playing it again" >&2
  elif [[ $f0 == "no note" ]]; then
    echo "note: take $take holds no note$(grep -q 'XRun\|lost' "$work/sender.err" && echo ': the JACK keyboard lost a cycle')" >&2
  else
    echo "note: take $take sounds at $f0 Hz$(grep -q 'XRun\|lost' "$work/sender.err" && echo ', the JACK keyboard lost a cycle')" >&2
  fi
  sleep 2
done
awk -v f="$f0" 'BEGIN {exit !(f > 439.8 && f < 440.2)}' || fail "note 69 sounds at $f0 Hz, expected 440"

# The bars of harmonics 1..8 on the spectrum canvas: their tops give the stored
# amplitudes to 1/150; the recording, past the last key at sustain 0.5, must
# hold half of each.
"$magick" "$work/shot.png" -crop "257x151+270+$((top + 10))" +repage txt:- >"$work/spectrum.txt"
bars=""
for h in 1 2 3 4 5 6 7 8; do
  column=$((16 + 7 * (h - 1)))
  bar_top=$(awk -v c="$column" -F'[,: ]+' '$1 == c && /#00FFFF/ && (min == "" || $2 < min) {min = $2} END {print min}' \
    "$work/spectrum.txt")
  [[ -n $bar_top ]] || fail "no bar for harmonic $h on the spectrum canvas"
  recorded=$(value "h$h" "$work/late.txt")
  bars+=" $bar_top"
  awk -v r="$recorded" -v t="$bar_top" -v h="$h" 'BEGIN {
    expected = 150 - 150 * r / 0.5; d = expected - t; if (d < 0) d = -d
    if (d > 1.5) { printf "harmonic %d: recorded %.5f gives bar top %.1f, the canvas shows %d\n", h, r, expected, t; exit 1 }
  }' || fail "the recording does not match the stored harmonics at sustain 0.5"
done
h1=$(value h1 "$work/late.txt")
awk -v a="$h1" 'BEGIN {exit !(a > 0.05)}' || fail "harmonic 1 of the sustained note is only $h1"
# Early in the note the triangle of slot 1 dominates: hardly any second harmonic.
early_ratio=$(awk '$1 == "h1" {a = $2} $1 == "h2" {b = $2} END {print b / a}' "$work/early.txt")
late_ratio=$(awk '$1 == "h1" {a = $2} $1 == "h2" {b = $2} END {print b / a}' "$work/late.txt")
awk -v e="$early_ratio" -v l="$late_ratio" 'BEGIN {exit !(l > 0.2 && e < l / 2)}' ||
  fail "no morph from slot 1 to slot 5: h2/h1 early $early_ratio, late $late_ratio"

# --- A double-click clears slot 5 --------------------------------------------------------
xdotool mousemove $((cx + 10 + 96 * 4 + 43)) $((cy + 225)) click --repeat 2 --delay 80 1
for _ in $(seq 50); do [[ $(clipboard) == "0;0|"* ]] && break; sleep 0.1; done
[[ $(clipboard) =~ ^(0\;0\|)+$ ]] || fail "after clearing slot 5 the render view should show slot 1 alone: '$(clipboard)'"
snapshot "$window"
expect_pixel $((10 + 96 * 4 + 5)) $((top + 205)) FFFFFF "slot 5 is blank after the double-click"
expect_pixel $((10 + 228)) $((top + 275)) 686868 "point 5 grey"
expect_pixel 10 $((top + 275)) 00FF00 "point 1 still green"

echo "quit" >&3
press_key "$window" Escape
wait_exit 10
[[ $exit_code == 0 ]] || fail "exit code $exit_code"
echo "morph: note at $f0 Hz, bar tops$bars match the recording, h1 $h1, h2/h1 $early_ratio -> $late_ratio"
