# SPDX-License-Identifier: GPL-3.0-or-later
# The program starts, shows its window with the right title, size and first
# pictures, and Escape ends it with exit code 0.
source "$(dirname "$0")/lib.bash" "$@"

start_program
window=$(wait_window "Sonaquill Sound Synthsizer")
read -r width height < <(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
[[ $width == 795 ]] || fail "window width $width, expected the client width 795"
((height >= 400)) || fail "window height $height is below the client height 400"

sleep 0.5  # let the first paint land
snapshot "$window"
top=$(client_top)
for x in 74 138 202; do
  expect_pixel "$x" $((top + 10)) FF0000 "grid column"
  expect_pixel "$x" $((top + 160)) FF0000 "grid column bottom"
done
expect_pixel 10 $((top + 85)) FF0000 "centre line start"
expect_pixel 266 $((top + 85)) FF0000 "centre line end"
expect_pixel 40 $((top + 40)) 000000 "waveform background"
for x in 270 400 526 530 660 786; do
  expect_pixel "$x" $((top + 10)) 000000 "spectrum and render canvases"
  expect_pixel "$x" $((top + 160)) 000000 "spectrum and render canvases"
done
for n in 0 1 2 3 4 5 6 7; do
  expect_pixel $((10 + 52 * n)) $((top + 275)) 686868 "timeline point $((n + 1))"
  ((n < 7)) && expect_pixel $((10 + 52 * n + 26)) $((top + 275)) 686868 "timeline line"
  expect_pixel $((10 + 96 * n + 43)) $((top + 225)) FFFFFF "slot $((n + 1))"
done
expect_pixel 500 $((top + 275)) 000000 "timeline right of point 8"

press_key "$window" Escape
wait_exit 10
[[ $exit_code == 0 ]] || fail "exit code $exit_code after Escape"
echo "startup: window, first pictures and Escape as expected"

# A plain kill (or Ctrl+C) ends it the same orderly way.
start_program
wait_window "Sonaquill Sound Synthsizer" >/dev/null
kill -TERM "$app_pid"
wait_exit 10
[[ $exit_code == 0 ]] || fail "exit code $exit_code after SIGTERM"
echo "startup: SIGTERM ends the program with exit code 0"

# Also with a modal box open: the About box closes and the program ends
# within a second, for SIGTERM and for SIGINT alike.
for signal in TERM INT; do
  start_program
  window=$(wait_window "Sonaquill Sound Synthsizer")
  press_key "$window" alt+p  # the Play menu, then the one right of it ("?"): its only item
  sleep 0.3
  xdotool key Right
  sleep 0.3
  xdotool key Return
  box=$(wait_window "About" 5)
  [[ -n $box ]] || fail "the About box did not open"
  sent=$(date +%s%N)
  kill -"$signal" "$app_pid"
  wait_exit 5
  took_ms=$((($(date +%s%N) - sent) / 1000000))
  [[ $exit_code == 0 ]] || fail "exit code $exit_code after SIG$signal with the About box open"
  ((took_ms <= 1000)) || fail "SIG$signal with the About box open took $took_ms ms to end the program"
  echo "startup: SIG$signal with the About box open ends the program in $took_ms ms"
done

# At a fractional scale factor the canvases stay crisp: the waveform canvas
# shows its black and red alone, with no blended pixels between them.
QT_SCALE_FACTOR=1.5 start_program
window=$(wait_window "Sonaquill Sound Synthsizer")
sleep 0.5
snapshot "$window"
grid_top=""
for ((y = 0; y < 200; y++)); do  # client column 74 lies at window column 111
  [[ $(pixel 111 "$y") == FF0000 ]] && { grid_top=$y; break; }
done
[[ -n $grid_top ]] || fail "waveform grid not found at scale 1.5"
colours=$("$magick" "$work/shot.png" -crop "360x200+20+$((grid_top + 5))" +repage -format %c histogram:info:- |
  grep -o '#[0-9A-F]\{6\}' | sort -u | tr '\n' ' ')
[[ $colours == "#000000 #FF0000 " ]] || fail "blended colours on the scaled waveform canvas: $colours"
press_key "$window" Escape
wait_exit 10
[[ $exit_code == 0 ]] || fail "exit code $exit_code at scale 1.5"
echo "startup: crisp canvases at scale factor 1.5"
