# SPDX-License-Identifier: GPL-3.0-or-later
# File > Examples > Bell, chosen with the mouse and the keyboard as a person
# would, in the program as `cmake --install` puts it into a fresh folder (the
# examples in share/sonaquill/examples beside its bin/): the caption names the
# example, and a note played from a JACK keyboard sounds at its pitch. The
# program is started without DISPLAY in its environment and finds the X
# server through Qt's own -display option, so the window's very existence
# shows that Qt's options reach Qt.
source "$(dirname "$0")/lib.bash" "$@"
[[ -x $analyse ]] || fail "wav_analyse is not built"
cmake --install "$build_dir" --prefix "$work/prefix" >"$work/install.log" || fail "cmake --install: $(cat "$work/install.log")"
installed=$work/prefix/bin/sonaquill

start_keyboard e2e-examples-keyboard
env -u DISPLAY -u WAYLAND_DISPLAY "$installed" -display "$DISPLAY" >"$work/out.log" 2>&1 &
app_pid=$!
window=$(wait_window "Sonaquill Sound Synthsizer")
sleep 0.5
locate_client "$window"
wait_output_port

click_client 15 $((-top / 2))  # "File" in the menu bar above the client area
# The menu shows as a window of its own, of the program's class.
menu_open() { xdotool search --onlyvisible --classname '^sonaquill$' 2>/dev/null | grep -qvx "$window"; }
for _ in $(seq 50); do menu_open && break; sleep 0.1; done
menu_open || fail "the File menu did not open"
for _ in 1 2 3 4 5 6; do xdotool key Down; done  # New, Open, Save, Save As, Reopen Last Session, Examples
xdotool key Right  # the submenu, its first item (Bell) highlighted
sleep 0.3
xdotool key Return
wait_window "bell.sonaquill – Sonaquill Sound Synthsizer" 10 >/dev/null

record_take "$work/bell.wav" 2 "on 69 100 sleep 1200 off 69"
"$analyse" "$work/bell.wav" 0.1 0.5 >"$work/bell.txt" || fail "no note in the recording after opening the example"
f0=$(awk '$1 == "f0" {print $2}' "$work/bell.txt")
rms=$(awk '$1 == "rms" {print $2}' "$work/bell.txt")
awk -v f="$f0" 'BEGIN {exit !(f > 439 && f < 441)}' || fail "the bell's note is at $f0 Hz, not 440"
awk -v r="$rms" 'BEGIN {exit !(r > 0.02)}' || fail "the bell's note is nearly silent (rms $rms)"

press_key "$window" Escape
wait_exit 10
[[ $exit_code == 0 ]] || fail "exit code $exit_code"
echo "examples menu: File > Examples > Bell opened it in the installed program (started with Qt's -display);" \
  "its note at $f0 Hz, rms $rms"
