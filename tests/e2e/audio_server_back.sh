# SPDX-License-Identifier: GPL-3.0-or-later
# The JACK server goes away while the program runs and comes back under the
# same name: within two seconds of the server's start the program is its
# client "Sonaquill" again, with its output connected to the playback ports
# and its MIDI input to the keyboard, and a note played five seconds later is
# heard at 440 Hz. The server is the test's own; it comes back under its name.
source "$(dirname "$0")/lib.bash" "$@"

[[ -x $analyse ]] || fail "wav_analyse is not built"
now_ms() { echo $(($(date +%s%N) / 1000000)); }
value() { awk -v k="$1" '$1 == k {print $2}' "$2"; }

start_keyboard e2e-back-keyboard
open_window
store_triangle_in_slot_1
wait_output_port

stop_keyboard
stop_private_server
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "the program ended when the server went away"

start_private_server "$e2e_server" 44100
started=$(now_ms)
"$build_dir/jack_port_wait" --timeout 5 "$output_port" '^system:playback_1$' 2>"$work/port-wait.err" ||
  fail "the program did not come back: $(cat "$work/port-wait.err")"
back=$(($(now_ms) - started))
((back <= 2000)) || fail "the program came back $back ms after the server started, more than 2 s"
wait_port "Sonaquill:MIDI in" 1

start_keyboard e2e-back-keyboard  # connects itself to the program's MIDI input
sleep 5
for take in 1 2 3; do
  record_keys "$work/note.wav" 2 "on 69 100 sleep 1000 off 69"
  "$analyse" "$work/note.wav" 0.2 0.5 >"$work/note.txt" 2>"$work/analyse.err" || fail "no note after the server came back"
  f0=$(value f0 "$work/note.txt")
  awk -v f="$f0" 'BEGIN {exit !(f > 439.8 && f < 440.2)}' && break
  sleep 2
done
awk -v f="$f0" 'BEGIN {exit !(f > 439.8 && f < 440.2)}' || fail "the note after the comeback sounds at $f0 Hz"
echo "audio server back: the program was its client again $back ms after the server started;" \
  "a note 5 s later sounds at $f0 Hz (rms $(value rms "$work/note.txt"))"

echo "quit" >&3
press_key "$window" Escape
wait_exit 10
[[ $exit_code == 0 ]] || fail "exit code $exit_code after Escape"
