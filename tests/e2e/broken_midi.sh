# SPDX-License-Identifier: GPL-3.0-or-later
# A JACK keyboard sends a system-exclusive message that lost its end (a
# device unplugged mid-dump), then note 69: the note sounds, recorded from the
# program's output port at 440 Hz. A second later All Sound Off (controller
# 120) silences it at once, through the 1000-sample fade, where a note-off
# would leave the release (1.5 s at the start) sounding.
source "$(dirname "$0")/lib.bash" "$@"

[[ -x $analyse ]] || fail "wav_analyse is not built"
start_keyboard e2e-broken-keyboard

open_window
store_triangle_in_slot_1
sleep 0.5
snapshot "$window"
expect_pixel 10 $((top + 275)) 00FF00 "timeline point 1 of the stored slot"
wait_output_port

# Records 3 s while the keyboard plays the cut dump, the note and, 1 s after
# it, All Sound Off. Without real-time scheduling a cycle's MIDI may be lost
# (the keyboard warns of an XRun): then the whole take is played again once.
take() {
  : >"$work/sender.err"
  record_keys "$work/note.wav" 3 "raw f0 7e 7f 06 on 69 100 sleep 1000 raw b0 78 00"
}
take
if ! "$analyse" "$work/note.wav" 0.2 0.5 >"$work/note.txt" 2>"$work/analyse.err" && grep -q XRun "$work/sender.err"; then
  echo "note: the JACK keyboard reported a lost cycle; playing the take again" >&2
  take
fi
"$analyse" "$work/note.wav" 0.2 0.5 >"$work/note.txt" ||
  fail "no note after the cut system-exclusive message: $(cat "$work/analyse.err")"
value() { awk -v k="$1" '$1 == k {print $2}' "$2"; }
f0=$(value f0 "$work/note.txt")
awk -v f="$f0" 'BEGIN { exit !(f > 439.8 && f < 440.2) }' || fail "the note after the cut dump sounds at $f0 Hz, expected 440"
# The sound-off leaves the keyboard about 1 s after the onset; 0.2 s later
# the 1000-sample fade (23 ms) has long ended, the release would not have.
"$analyse" "$work/note.wav" 1.3 0.5 >"$work/after.txt" || fail "the recording ends too soon"
rms=$(value rms "$work/after.txt")
sounding=$(value rms "$work/note.txt")
awk -v r="$rms" 'BEGIN { exit !(r == 0) }' || fail "All Sound Off left the note sounding: rms $rms 1.3 s after the onset"
echo "broken MIDI: the note after a cut system-exclusive message sounds at $f0 Hz (rms $sounding);" \
  "All Sound Off silenced it (rms $rms from 1.3 s on)"

echo "quit" >&3
press_key "$window" Escape
wait_exit 10
[[ $exit_code == 0 ]] || fail "exit code $exit_code after Escape"
