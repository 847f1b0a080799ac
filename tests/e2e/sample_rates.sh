# SPDX-License-Identifier: GPL-3.0-or-later
# The program on JACK servers at 44100, 48000 and 96000 Hz: at each rate a
# person stores the triangle (one click at (128, 0)) in slot 1 and the
# lopsided triangle (one click at (64, 0)) in slot 2, at the start positions
# (keys 0 and 22880 window samples: 0.519 s apart), and plays note 69 from a
# JACK keyboard. The recording of the program's port must sound at 440.00 Hz
# with the harmonics of the 44100-Hz take, early (the triangle) and late (the
# lopsided triangle), and the morph must reach slot 2 at the same time in
# seconds: the second harmonic, which only slot 2 has, grows as at 44100 Hz.
# 48000 and 96000 Hz run on JACK servers of the test's own.
source "$(dirname "$0")/lib.bash" "$@"

[[ -x $analyse ]] || fail "wav_analyse is not built"
shared_server=$JACK_DEFAULT_SERVER

value() { awk -v k="$1" '$1 == k {print $2}' "$2"; }
# Where the second harmonic is read, through a 50-ms Hann window, after the
# onset: before, around and after the moment slot 2 is reached (0.519 s).
times=(0.05 0.15 0.25 0.35 0.45 0.55 0.80)

# One rate: the window, two slots, a recorded note; its figures go to $work/RATE.*.
play_at() {  # rate
  local rate=$1
  ((rate == 44100)) || start_private_server "sonaquill-rates-$$" "$rate"
  start_keyboard "e2e-rates-keyboard"
  open_window
  store_click_at 128 1
  store_click_at 64 2
  expect_clipboard "$(render_table 9 1816 22880)" "slots 1 and 2 at $rate Hz"
  wait_output_port
  local take
  for take in 1 2 3; do
    jack_rec -f "$work/$rate.wav" -d 3 -b 32 "$output_port" >"$work/rec.log" 2>&1 &
    recorder=$!
    sleep 0.3
    echo "on 69 100 sleep 1500 off 69" >&3
    wait "$recorder" || fail "jack_rec failed at $rate Hz: $(cat "$work/rec.log")"
    recorder=""
    "$analyse" "$work/$rate.wav" 0.05 0.1 4 >"$work/$rate.early" || fail "no note at $rate Hz"
    "$analyse" "$work/$rate.wav" 1.0 0.3 4 >"$work/$rate.late" || fail "no note at $rate Hz"
    f0=$(value f0 "$work/$rate.late")
    # A busy machine without real-time scheduling can drop a cycle of the recording: again.
    awk -v f="$f0" 'BEGIN {exit !(f > 439.8 && f < 440.2)}' && break
    echo "note: take $take at $rate Hz sounds at $f0 Hz" >&2
    sleep 2
  done
  awk -v f="$f0" 'BEGIN {exit !(f > 439.8 && f < 440.2)}' || fail "note 69 sounds at $f0 Hz at $rate Hz, expected 440"
  : >"$work/$rate.morph"
  local t
  for t in "${times[@]}"; do
    "$analyse" "$work/$rate.wav" "$t" 0.05 at 440 880 >"$work/window.txt" ||
      fail "the recording at $rate Hz ends too soon"
    awk -v t="$t" '$1 == "at" && $2 == 440 {a = $3} $1 == "at" && $2 == 880 {b = $3} END {printf "%s %.4f\n", t, b / a}' \
      "$work/window.txt" >>"$work/$rate.morph"
  done
  echo "quit" >&3
  press_key "$window" Escape
  wait_exit 10
  [[ $exit_code == 0 ]] || fail "exit code $exit_code at $rate Hz"
  stop_keyboard
  stop_private_server
  export JACK_DEFAULT_SERVER=$shared_server
}

# Harmonic ratio h/h1 of a figures file.
ratio() { awk -v k="h$1" '$1 == "h1" {a = $2} $1 == k {b = $2} END {print b / a}' "$2"; }

play_at 44100
for rate in 48000 96000; do
  play_at "$rate"
  for part in early late; do
    for h in 2 3 4; do
      reference=$(ratio "$h" "$work/44100.$part") got=$(ratio "$h" "$work/$rate.$part")
      awk -v r="$reference" -v g="$got" 'BEGIN {d = r - g; if (d < 0) d = -d; exit !(d < 0.01)}' ||
        fail "at $rate Hz harmonic $h ($part) is $got of the first, at 44100 Hz $reference"
    done
  done
  # The morph: h2/h1 at the same times in seconds as at 44100 Hz.
  paste "$work/44100.morph" "$work/$rate.morph" | awk -v rate="$rate" '{
    d = $2 - $4; if (d < 0) d = -d
    if (d > 0.01) { printf "at %s s after the onset h2/h1 is %s at %s Hz, %s at 44100 Hz\n", $1, $4, rate, $2; bad = 1 }
  } END { exit bad }' || fail "the morph at $rate Hz does not keep the time of the 44100-Hz morph"
  echo "sample rates: at $rate Hz note 69 at $f0 Hz; h2/h1 over time $(awk '{printf "%s:%s ", $1, $2}' "$work/$rate.morph")" \
    "(44100 Hz: $(awk '{printf "%s:%s ", $1, $2}' "$work/44100.morph"))"
done
