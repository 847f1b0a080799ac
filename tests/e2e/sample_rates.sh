# SPDX-License-Identifier: GPL-3.0-or-later
# The program on JACK servers at 44100, 48000 and 96000 Hz: at each rate a
# person stores the triangle (one click at (128, 0)) in slot 1 and the
# lopsided triangle (one click at (64, 0)) in slot 2, at the start positions
# (keys 0 and 22880 window samples: 0.519 s apart), and plays note 69 from a
# JACK keyboard. The recording of the program's port must sound at 440.00 Hz
# with the harmonics of the 44100-Hz take, early (the triangle) and late (the
# lopsided triangle), and the morph must reach slot 2 at the same time in
# seconds: the second harmonic, which only slot 2 has, grows as at 44100 Hz.
# The test's JACK server starts again at each rate.
#
# A busy machine without real-time scheduling disturbs some takes: the
# program or the recorder misses JACK cycles and the recording jumps. A window
# across the jump reads wrong harmonics, and the windows after it read the
# morph a few milliseconds off (h2/h1 grows by 0.01 in 15 ms), where
# undisturbed takes at one rate give the same figures to six digits. So each
# take is judged as a whole and taken again when it disagrees: the 44100-Hz
# reference is a take that agrees with an earlier take, and each other rate
# needs one of up to most_takes takes that agrees with the reference.
e2e_jack=none  # a server for each rate, started in play_at
source "$(dirname "$0")/lib.bash" "$@"

[[ -x $analyse ]] || fail "wav_analyse is not built"

value() { awk -v k="$1" '$1 == k {print $2}' "$2"; }  # of wav_analyse's figures
figure() { awk -v w="$1" -v k="$2" '$1 == w && $2 == k {print $3}' "$3"; }  # of a take's figures
# Where the second harmonic is read, through a 50-ms Hann window, after the
# onset: before, around and after the moment slot 2 is reached (0.519 s).
times=(0.05 0.15 0.25 0.35 0.45 0.55 0.80)
most_takes=5

# Harmonic ratio h/h1 of a wav_analyse figures file.
ratio() { awk -v k="h$1" '$1 == "h1" {a = $2} $1 == k {b = $2} END {printf "%.6f\n", b / a}' "$2"; }

# The figures of recording $1 into $2, one "what which value" per line: the
# onset and f0, the ratios h2..h4 to h1 early (0.05 s after the onset, 0.1 s
# long: the morph under way) and late (1.0 s, past slot 2), and the morph:
# h2/h1 at each of the times. Returns 1 with take_problem set when the
# recording holds no whole note.
measure() {  # recording figures
  local part h t
  "$analyse" "$1" 0.05 0.1 4 >"$work/early.txt" && "$analyse" "$1" 1.0 0.3 4 >"$work/late.txt" ||
    { take_problem="no whole note in the recording"; return 1; }
  {
    echo "onset - $(value onset "$work/early.txt")"
    echo "f0 - $(value f0 "$work/late.txt")"
    for part in early late; do
      for h in 2 3 4; do echo "$part $h $(ratio "$h" "$work/$part.txt")"; done
    done
    for t in "${times[@]}"; do
      "$analyse" "$1" "$t" 0.05 at 440 880 >"$work/window.txt" || { take_problem="the recording ends too soon"; return 1; }
      awk -v t="$t" '$1 == "at" && $2 == 440 {a = $3} $1 == "at" && $2 == 880 {b = $3} END {printf "morph %s %.6f\n", t, b / a}' \
        "$work/window.txt"
    done
  } >"$2"
}

# Note 69 held 1.5 s and recorded for 3 s, its figures into $work/take.txt.
# The key goes down 0.2 s after the recorder is connected (it captures from
# its connection on), so the recording starts in silence. Returns 1 with take_problem set when the take is no use: the
# recorder lost samples (an overrun; its ring of 1048576 frames holds the
# whole recording, so a late disk thread cannot cause one), the note began
# before the recording, or it is off pitch.
take_note() {
  take_problem=""
  start_recorder "$work/take.wav" 3
  sleep 0.2
  echo "on 69 100 sleep 1500 off 69" >&3
  wait "$recorder" || fail "jack_rec failed: $(cat "$work/rec.log")"
  recorder=""
  grep -qi overrun "$work/rec.log" && { take_problem="the recorder lost samples: $(cat "$work/rec.log")"; return 1; }
  measure "$work/take.wav" "$work/take.txt" || return 1
  local onset f0
  onset=$(figure onset - "$work/take.txt") f0=$(figure f0 - "$work/take.txt")
  awk -v o="$onset" 'BEGIN {exit !(o >= 0.05)}' || { take_problem="the note begins $onset s into the recording"; return 1; }
  awk -v f="$f0" 'BEGIN {exit !(f > 439.8 && f < 440.2)}' || { take_problem="note 69 sounds at $f0 Hz, expected 440"; return 1; }
}

# Where the take's figures $2 differ from the reference's $1 by 0.01 or more,
# one sentence a line; nothing when they agree.
disagreements() {  # reference take
  awk 'function show(x) {return sprintf("%.4f", x)}
    NR == FNR {reference[$1 " " $2] = $3; next}
    $1 != "onset" && $1 != "f0" {
      r = reference[$1 " " $2]; d = $3 - r; if (d < 0) d = -d
      if (d < 0.01) next
      if ($1 == "morph") printf "at %s s after the onset h2/h1 is %s, in the reference %s\n", $2, show($3), show(r)
      else printf "harmonic %s (%s) is %s of the first, in the reference %s\n", $2, $1, show($3), show(r)
    }' "$1" "$2"
}

one_line() { awk 'NR > 1 {printf "; "} {printf "%s", $0}' "$1"; }

# Takes at the current rate until one agrees with reference $1, at most
# most_takes; with $1 empty, until one agrees with an earlier take. The take
# that agreed goes to $2; takes counts the takes. A take that disagrees shows
# its differences on stderr, the last of them in take_problem.
takes=0
agreeing_take() {  # reference figures (or "") result
  local earlier=() e
  for ((takes = 1; takes <= most_takes; takes++)); do
    # The rest of the last note: it ends 3 s after its onset, which comes well
    # under 1 s into a take (a take that begins with sound is no use).
    ((takes == 1)) || sleep 1
    if take_note; then
      if [[ -z $1 ]]; then
        for e in "${earlier[@]}"; do
          disagreements "$e" "$work/take.txt" >"$work/differences.txt"
          [[ -s $work/differences.txt ]] || { cp "$work/take.txt" "$2"; return 0; }
        done
        cp "$work/take.txt" "$work/earlier-$takes.txt"
        earlier+=("$work/earlier-$takes.txt")
        ((${#earlier[@]} > 1)) || continue
        take_problem="it agrees with no earlier take (with the last: $(one_line "$work/differences.txt"))"
      else
        disagreements "$1" "$work/take.txt" >"$work/differences.txt"
        [[ -s $work/differences.txt ]] || { cp "$work/take.txt" "$2"; return 0; }
        take_problem=$(one_line "$work/differences.txt")
      fi
    fi
    echo "note: take $takes at $rate Hz is no use: $take_problem" >&2
  done
  return 1
}

# One rate: the window, two slots, takes of the note until one agrees; the
# figures of that take go to $work/RATE.txt.
play_at() {  # rate
  rate=$1
  # Periods of 1024 frames (10.7 ms at 96000 Hz): a busy machine without
  # real-time scheduling keeps the program within its cycles more often, and
  # the program starts each note at its frame whatever the period.
  start_private_server "$e2e_server" "$rate" 1024
  start_keyboard "e2e-rates-keyboard"
  open_window
  store_click_at 128 1
  store_click_at 64 2
  expect_clipboard "$(render_table 9 1816 22880)" "slots 1 and 2 at $rate Hz"
  wait_output_port
  if ((rate == 44100)); then
    agreeing_take "" "$work/$rate.txt" ||
      fail "no two of $most_takes takes at 44100 Hz agreed: $take_problem"
  else
    agreeing_take "$work/44100.txt" "$work/$rate.txt" ||
      fail "none of $most_takes takes at $rate Hz agreed with the 44100-Hz take: $take_problem"
  fi
  echo "quit" >&3
  press_key "$window" Escape
  wait_exit 10
  [[ $exit_code == 0 ]] || fail "exit code $exit_code at $rate Hz"
  stop_keyboard
}

morph_figures() { awk '$1 == "morph" {printf "%s:%.4f ", $2, $3}' "$1"; }
for rate in 44100 48000 96000; do
  play_at "$rate"
  echo "sample rates: at $rate Hz note 69 at $(figure f0 - "$work/$rate.txt") Hz, take $takes;" \
    "h2/h1 over time $(morph_figures "$work/$rate.txt")"
done
