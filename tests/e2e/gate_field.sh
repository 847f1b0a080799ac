# SPDX-License-Identifier: GPL-3.0-or-later
# A note-on from another JACK client sets the gate field to "On" and the
# note-off sets it to "Off". The field is read from screenshots: it is empty
# at start, and "Off" is a wider text than "On".
source "$(dirname "$0")/lib.bash" "$@"

start_keyboard e2e-gate-keyboard

start_program  # lists the keyboard's port as device 0 and opens it
window=$(wait_window "Sonaquill Sound Synthsizer")

play() {  # command, then wait for the sender's "ok"
  local before
  before=$(grep -c '^ok' "$work/sender.out" || true)
  echo "$1" >&3
  for _ in $(seq 200); do
    (($(grep -c '^ok' "$work/sender.out" || true) > before)) && return
    sleep 0.05
  done
  fail "the keyboard did not send '$1': $(cat "$work/sender.err")"
}

# Plays $1 until the gate text width satisfies $2 (the width is left in
# $width). Without real-time scheduling a loaded JACK server may drop a cycle's
# MIDI, so a message that shows no effect within 3 s is sent once more; each
# message here is harmless to repeat when the first did arrive late.
play_until() {  # command, predicate on $width, description
  local attempt
  for attempt in 1 2; do
    play "$1"
    for _ in $(seq 30); do
      width=$(gate_text_width "$window")
      if eval "(( $2 ))"; then return; fi
      sleep 0.1
    done
  done
  fail "$3 (gate text width $width)"
}

sleep 0.5
empty=$(gate_text_width "$window")
((empty == 0)) || fail "the gate field is not empty before the first note ($empty)"
play_until "on 60 100" 'width > 0' "note-on did not show a gate text"
on=$width
play_until "off 60" "width > $on" "note-off did not widen the gate text to \"Off\""
off=$width
play_until "on 64 90" "width == $on" "a second note-on did not show \"On\" again"
again=$width
echo "quit" >&3

press_key "$window" Escape
wait_exit 10
[[ $exit_code == 0 ]] || fail "exit code $exit_code"
echo "gate field: empty, then On ($on px), Off ($off px), On ($again px)"
