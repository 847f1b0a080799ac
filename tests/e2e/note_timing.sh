# SPDX-License-Identifier: GPL-3.0-or-later
# Note-on to first sound, measured from outside by frame time: a JACK client
# (jack_note_timing) sends each note-on at a random frame of its cycle and
# keeps what the program's output port plays. The program reads its MIDI in
# its own audio callback and starts every note at the frame it was sent at:
# from silence the first sound comes at the same distance from the note-on for
# all 20 notes (a spread of 0 frames), within 16 frames; a note-on while a
# note sounds keeps the 1000-sample fade-out of the old sound (1001 frames)
# and starts at one distance beyond it too. The release slider is set to
# 201 ms first, so that each note falls silent soon after its note-off.
source "$(dirname "$0")/lib.bash" "$@"

timing="$build_dir/jack_note_timing"
[[ -x $timing ]] || fail "jack_note_timing is not built"
timer=""
stop_timer() {
  exec 4>&- || true
  if [[ -n $timer ]]; then
    kill "$timer" 2>/dev/null || true
    wait "$timer" 2>/dev/null || true
  fi
  finish
}
trap stop_timer EXIT

mkfifo "$work/go"
lock_client_opens  # its clients' names are those of the plugin's timing test too
"$timing" --timeout 60 Sonaquill "$output_port" 20 <"$work/go" >"$work/timing.out" 2>"$work/timing.err" 8>&- &
timer=$!
exec 4>"$work/go"
for _ in $(seq 100); do grep -q '^ready' "$work/timing.out" && break; sleep 0.05; done
unlock_client_opens
grep -q '^ready' "$work/timing.out" || fail "jack_note_timing did not come up: $(cat "$work/timing.err")"
settle_clients

open_window  # the program opens note_timing_keys:out, the only MIDI source, as its input
store_triangle_in_slot_1
click_client $((390 + 50)) $((315 + 10))  # the release slider takes the keyboard
xdotool key Home $(printf 'Prior %.0s' $(seq 20))  # release 201 ms
sleep 0.5
snapshot "$window"
expect_pixel 10 $((top + 275)) 00FF00 "timeline point 1 of the stored slot"

for _ in $(seq 600); do grep -q '^connected' "$work/timing.out" && break; sleep 0.05; done
grep -q '^connected' "$work/timing.out" || fail "jack_note_timing did not get connected: $(cat "$work/timing.err")"
echo go >&4
for _ in $(seq 1200); do kill -0 "$timer" 2>/dev/null || break; sleep 0.1; done
wait "$timer" || fail "jack_note_timing failed: $(cat "$work/timing.err")"
timer=""

period=$(awk '$1 == "period" {print $2}' "$work/timing.out")
((period > 0)) || fail "no period in the measurements"
voided=$(awk '$1 == "voided" {print $2}' "$work/timing.out")
echo "note timing: $voided notes played again (an XRun, or a note lost on the way)"
# Prints "count min max loud-min loud-max" of one kind of measurement.
figures() { awk -v k="$1" '$1 == k {n++; if (n == 1 || $2 < a) a = $2; if ($2 > b) b = $2; if (n == 1 || $3 < c) c = $3; if ($3 > d) d = $3}
  END {print n + 0, a + 0, b + 0, c + 0, d + 0}' "$work/timing.out"; }
read -r n min max loudmin loudmax < <(figures silence)
((n == 20)) || fail "$n notes from silence measured, expected 20"
echo "note timing: from silence, first sound $min to $max frames after the note-on (spread $((max - min))," \
  "period $period); first sample above 1e-4 after $loudmin to $loudmax frames"
((max == min)) || fail "notes from silence started $min to $max frames after their note-ons: not at their own frames"
((max <= 16)) || fail "a note from silence sounded $max frames after its note-on, more than 16"
read -r n rmin rmax rloudmin rloudmax < <(figures retrigger)
((n == 20)) || fail "$n retriggers measured, expected 20"
echo "note timing: retrigger while a note sounds, first sound of the new note $rmin to $rmax frames after the" \
  "note-on (spread $((rmax - rmin)), the fade-out 1001); above 1e-4 after $rloudmin to $rloudmax frames"
((rmin >= 1001)) || fail "a retrigger sounded after $rmin frames: the fade-out of the old note was cut short"
((rmax == rmin)) || fail "retriggers started $rmin to $rmax frames after their note-ons: not at their own frames"
((rmax <= 1001 + 16)) || fail "a retrigger sounded after $rmax frames, more than 16 beyond the fade-out"

press_key "$window" Escape
wait_exit 10
[[ $exit_code == 0 ]] || fail "exit code $exit_code after Escape"
