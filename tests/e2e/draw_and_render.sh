# SPDX-License-Identifier: GPL-3.0-or-later
# A person sketches on the waveform canvas and presses "render": the canvas
# shows the resynthesised cycle and the spectrum canvas the harmonic bars,
# where the numbers put them. One click at canvas (128, 0) is the triangle
# sketch: after resynthesis its peak 0.99366 lies at y 0 and its ends at y 75;
# its first harmonic (amplitude 0.4053) tops at y 89, its third (0.0450) at
# y 143, and the even ones are empty (a dot at y 150).
source "$(dirname "$0")/lib.bash" "$@"

open_window
canvas_x=$((wx + 10))
canvas_y=$((wy + top + 10))

# A few blue dots first, where the mouse is pressed and dragged.
xdotool mousemove $((canvas_x + 40)) $((canvas_y + 100)) mousedown 1
xdotool mousemove $((canvas_x + 60)) $((canvas_y + 110))
xdotool mousemove $((canvas_x + 80)) $((canvas_y + 120)) mouseup 1
sleep 0.3
snapshot "$window"
expect_pixel 50 $((top + 110)) 0000FF "blue dot of the press at canvas (40, 100)"
expect_pixel 90 $((top + 130)) 0000FF "blue dot of the drag at canvas (80, 120)"

# Start over with one click at the top of the centre column.
xdotool mousemove $((wx + 170)) $((wy + top + 175)) click 1   # "clear"
xdotool mousemove $((canvas_x + 128)) $((canvas_y + 0)) click 1
xdotool mousemove $((wx + 100)) $((wy + top + 175)) click 1   # "render"
sleep 0.5
snapshot "$window"
expect_pixel $((10 + 128)) $((top + 10 + 0)) 00FFFF "resynthesised peak at canvas (128, 0)"
expect_pixel $((10 + 0)) $((top + 10 + 75)) 00FFFF "cycle start at canvas (0, 75)"
expect_pixel $((10 + 256)) $((top + 10 + 75)) 00FFFF "cycle end at canvas (256, 75)"
expect_pixel $((10 + 128)) $((top + 10 + 40)) FF0000 "grid column under the cycle"
for column in 16 17; do
  expect_pixel $((270 + column)) $((top + 10 + 89)) 00FFFF "harmonic 1 bar top"
  expect_pixel $((270 + column)) $((top + 10 + 88)) 000000 "above harmonic 1"
  expect_pixel $((270 + column + 14)) $((top + 10 + 143)) 00FFFF "harmonic 3 bar top"
  expect_pixel $((270 + column + 14)) $((top + 10 + 142)) 000000 "above harmonic 3"
  expect_pixel $((270 + column + 7)) $((top + 10 + 150)) 00FFFF "harmonic 2 dot"
  expect_pixel $((270 + column + 7)) $((top + 10 + 149)) 000000 "harmonic 2 is empty"
done
expect_pixel $((270 + 18)) $((top + 10 + 120)) 000000 "between bars"

press_key "$window" Escape
wait_exit 10
[[ $exit_code == 0 ]] || fail "exit code $exit_code"
echo "draw and render: dots, the resynthesised cycle and the bars are where the numbers say"
