# SPDX-License-Identifier: GPL-3.0-or-later
# A person plays chords from a JACK keyboard. With slot 1 stored (the
# triangle of one click at (128, 0): harmonic 1 at 0.405), a single note in
# the one voice gives the level of one note. Then "4 Voices" is chosen in the
# Play menu from the keyboard (Alt+P, two steps down, Return), and a chord of
# C, E and G is recorded from the program's output port: three fundamentals at
# their exact frequencies, each at the single note's level times the headroom
# 1/sqrt(4). The pitch wheel at full travel up (+-2, the default) moves every
# note two semitones; with the sustain pedal down the released chord sounds on
# at its level, and once the pedal comes up it falls silent.
source "$(dirname "$0")/lib.bash" "$@"

[[ -x $analyse ]] || fail "wav_analyse is not built"
start_keyboard e2e-chords-keyboard

open_window

click_client 170 175  # "clear"
store_triangle_in_slot_1
sleep 0.3
wait_output_port

# Records $2 seconds into $work/$1.wav of what sounds now (taken again when
# the server lost a cycle meanwhile: each state below holds while it plays).
record() { record_take "$work/$1.wav" "$2" "" 0; }  # name seconds
value() { awk -v k="$1" -v f="$2" '$1 == k && $2 == f {print $3}' "$3"; }
near() {  # measured expected tolerance what
  awk -v m="$1" -v e="$2" -v t="$3" 'BEGIN {d = m - e; if (d < 0) d = -d; exit !(d <= t)}' ||
    fail "$4: measured $1, expected $2 (within $3)"
}
c4=261.63; e4=329.63; g4=392.00      # notes 60, 64, 67 to 0.01 Hz
d4=293.66; fs4=369.99; a4=440.00     # two semitones higher

# --- One note in the one voice: the level of a single note --------------------------
echo "on 60 100" >&3
record single 3
echo "off 60" >&3
"$analyse" "$work/single.wav" 1.3 1.0 at $c4 >"$work/single.txt" || fail "no note in the single recording"
single=$(value at $c4 "$work/single.txt")
near "$single" 0.2025 0.004 "a single note's fundamental (0.405 at sustain 0.5)"
sleep 2  # its release

# --- Four voices from the Play menu ------------------------------------------------------
press_key "$window" alt+p
sleep 0.5
xdotool key Down Down Return  # 1 Voice, 2 Voices, 4 Voices
sleep 0.5

# --- A chord ---------------------------------------------------------------------------
expected=$(awk -v s="$single" 'BEGIN {printf "%.6f", s / sqrt(4)}')
echo "on 60 100" >&3
echo "on 64 100" >&3
echo "on 67 100" >&3
record chord 3
"$analyse" "$work/chord.wav" 1.3 1.0 at $c4 $e4 $g4 >"$work/chord.txt" || fail "no chord in the recording"
levels=""
for f in $c4 $e4 $g4; do
  near "$(value near "$f" "$work/chord.txt")" "$f" 0.02 "the chord's note at $f Hz"
  near "$(value at "$f" "$work/chord.txt")" "$expected" 0.004 "the level of the chord's note at $f Hz"
  levels+=" $(value at "$f" "$work/chord.txt")"
done

# --- The pitch wheel up: every note two semitones higher ---------------------------------
echo "raw E0 7F 7F" >&3
record bend 2
"$analyse" "$work/bend.wav" 0.4 0.8 at $d4 $fs4 $a4 $c4 $e4 $g4 >"$work/bend.txt" || fail "no chord in the bent recording"
for f in $d4 $fs4 $a4; do
  near "$(value near "$f" "$work/bend.txt")" "$f" 0.02 "the bent note at $f Hz"
  near "$(value at "$f" "$work/bend.txt")" "$expected" 0.004 "the level of the bent note at $f Hz"
done
for f in $c4 $e4 $g4; do
  near "$(value at "$f" "$work/bend.txt")" 0 0.002 "the unbent note at $f Hz while the wheel is up"
done
echo "raw E0 00 40" >&3  # the wheel back at rest

# --- The sustain pedal holds the released chord -------------------------------------------
echo "raw B0 40 7F" >&3
echo "off 60" >&3
echo "off 64" >&3
echo "off 67" >&3
sleep 0.3
record sustained 2
"$analyse" "$work/sustained.wav" 0.2 1.0 at $c4 $e4 $g4 >"$work/sustained.txt" ||
  fail "the released chord fell silent with the pedal down"
for f in $c4 $e4 $g4; do
  near "$(value near "$f" "$work/sustained.txt")" "$f" 0.02 "the sustained note at $f Hz"
  near "$(value at "$f" "$work/sustained.txt")" "$expected" 0.004 "the level of the sustained note at $f Hz"
done
echo "raw B0 40 00" >&3  # pedal up: the release of 1.5 s
sleep 2.2
record released 1
if "$analyse" "$work/released.wav" 0 0.5 at $c4 >"$work/released.txt" 2>/dev/null; then
  fail "the chord still sounds after the pedal came up: $(tr '\n' ' ' <"$work/released.txt")"
fi

echo "quit" >&3
press_key "$window" Escape
wait_exit 10
[[ $exit_code == 0 ]] || fail "exit code $exit_code"
echo "chords: a single note at $single, the chord's notes at$levels (expected $expected each), bent and sustained alike"
