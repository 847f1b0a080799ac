# SPDX-License-Identifier: GPL-3.0-or-later
# The computer keyboard plays notes. Holding H (a real key held down through
# XTEST, long enough for the system's auto-repeat to start) shows "On" in the
# gate field, and letting go shows "Off". With a keyframe slot stored by mouse
# (a sketch, "render", right-click on the cycle, click on slot 1), the
# program's output recorded on the JACK server while H is held is A, 440 Hz,
# and its envelope reaches the sustain level undisturbed by auto-repeat.
# Escape still ends the program afterwards.
source "$(dirname "$0")/lib.bash" "$@"
src=$(cd "$(dirname "$0")/../.." && pwd)  # the sources this build came from

start_program
window=$(wait_window "Sonaquill Sound Synthsizer")
sleep 0.5
locate_client "$window"

# Waits up to 3 s for the gate text width to satisfy $1; the width is left in $width.
wait_gate() {  # predicate on $width, description
  for _ in $(seq 30); do
    width=$(gate_text_width "$window")
    if eval "(( $1 ))"; then return; fi
    sleep 0.1
  done
  fail "$2 (gate text width $width)"
}

# H goes down and stays down for $1 seconds; the gate must say "On" meanwhile.
hold_h() {  # seconds
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool keydown h
  wait_gate 'width > 0' "holding H did not show a gate text"
  on=$width
  sleep "$1"
  width=$(gate_text_width "$window")
  ((width == on)) || fail "the gate text changed while H was held (auto-repeat?): $on -> $width px"
  xdotool keyup h
}

empty=$(gate_text_width "$window")
((empty == 0)) || fail "the gate field is not empty before the first key ($empty)"
hold_h 1.5
wait_gate "width > $on" "letting go of H did not show \"Off\""
off=$width
echo "key notes: holding H showed On ($on px), letting go Off ($off px)"

if [[ ! -f $src/morph/keyframes.cpp ]]; then
  echo "key notes: SKIPPED the recording at 440 Hz: this build has no keyframe store" \
    "(morph/keyframes.cpp), so no slot can be stored and every note is silent"
else
  [[ -x $analyse ]] || fail "wav_analyse is not built"
  store_triangle_in_slot_1
  sleep 0.5
  snapshot "$window"
  expect_pixel 10 $((top + 275)) 00FF00 "timeline point 1 of the stored slot"

  wait_output_port
  # A take during which the JACK server lost a cycle (a busy machine) is held
  # again, after the note's release.
  for take in 1 2 3 4; do
    start_recorder "$work/note.wav" 4
    lost=$(lost_cycles)
    hold_h 2
    wait "$recorder" || fail "jack_rec failed: $(cat "$work/rec.log")"
    recorder=""
    wait_gate "width == $off" "letting go of H did not show \"Off\" again"
    (($(lost_cycles) == lost)) && break
    echo "note: the JACK server lost a cycle in take $take of the held H; holding it again" >&2
    sleep 1.5
  done
  # 0.5 s from 0.5 s after the onset: 220 whole periods of 440 Hz while H is held.
  "$analyse" "$work/note.wav" 0.5 0.5 >"$work/note.txt" || fail "no note in the recording of the held H"
  f0=$(awk '$1 == "f0" {print $2}' "$work/note.txt")
  awk -v f="$f0" 'BEGIN { exit !(f > 439.8 && f < 440.2) }' || fail "the held H sounds at $f0 Hz, expected 440"
  # The envelope settles at its sustain, 0.5 of the attack's peak, and stays
  # there while H is held: the system's auto-repeat started no new note.
  "$analyse" "$work/note.wav" 0 0.05 >"$work/attack.txt" || fail "no attack in the recording"
  "$analyse" "$work/note.wav" 1.2 0.5 >"$work/sustain.txt" || fail "no sustain in the recording"
  ratio=$(awk '$1 == "peak" {p[FILENAME] = $2} END {printf "%.3f", p[ARGV[2]] / p[ARGV[1]]}' \
    "$work/attack.txt" "$work/sustain.txt")
  awk -v r="$ratio" 'BEGIN { exit !(r > 0.45 && r < 0.55) }' ||
    fail "the held H's sustain is $ratio of its attack peak, expected 0.5 (a note restarted by auto-repeat?)"
  echo "key notes: the recording of the held H is at $f0 Hz, its sustain $ratio of the attack peak"
fi

press_key "$window" Escape
wait_exit 10
[[ $exit_code == 0 ]] || fail "exit code $exit_code after Escape"
