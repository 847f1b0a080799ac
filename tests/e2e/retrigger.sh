# SPDX-License-Identifier: GPL-3.0-or-later
# A key struck again while it sounds: the JACK keyboard sends its note-off and
# its new note-on in the same cycle, three times over. Each new note fades the
# old one out over 23 ms from the level that sounds, then attacks: recorded
# from the program's output port, the sound never drops out (no 5 ms stretch
# of silence) between the first note's onset and the last note's release.
source "$(dirname "$0")/lib.bash" "$@"

[[ -x $analyse ]] || fail "wav_analyse is not built"
start_keyboard e2e-retrigger-keyboard

open_window
click_client 170 175  # "clear"
store_triangle_in_slot_1
sleep 0.3
wait_output_port

record_take "$work/retrigger.wav" 4 \
  "on 60 100 sleep 700 restrike 60 100 sleep 700 restrike 60 100 sleep 700 restrike 60 100 sleep 700 off 60"
grep -q warning "$work/sender.err" && echo "retrigger: the keyboard saw an XRun: $(cat "$work/sender.err")"

# From 0.3 s after the onset to 2.7 s: the three retriggers, before the note-off.
"$analyse" "$work/retrigger.wav" 0.3 2.4 gaps >"$work/gaps.txt" || fail "no note in the recording"
quietest=$(awk '$1 == "quietest" {print $2}' "$work/gaps.txt")
steepest=$(awk '$1 == "steepest" {print $2}' "$work/gaps.txt")
awk -v q="$quietest" 'BEGIN {exit !(q >= 0.002)}' ||
  fail "the sound dropped out at a retrigger: the quietest 5 ms has rms $quietest (steepest step $steepest)"
echo "retrigger: three retriggers within a cycle, the quietest 5 ms at rms $quietest, the steepest step $steepest"
