# SPDX-License-Identifier: GPL-3.0-or-later
# Without any audio device the program shows the "PortAudio" box before any
# main window, and dismissing it ends the program with exit code 0.
e2e_jack=none  # no server answers, and there is no sound card here
source "$(dirname "$0")/lib.bash" "$@"

start_program
box=$(wait_window "PortAudio")
if [[ -n $(windows_titled "Sonaquill Sound Synthsizer") ]]; then
  fail "the main window appeared although the audio stream could not be opened"
fi
press_key "$box" Return
wait_exit 10
[[ $exit_code == 0 ]] || fail "exit code $exit_code after dismissing the box"
grep -q . "$work/out.log" && fail "the program printed to the terminal"
echo "no audio device: the PortAudio box came first and the program ended with 0"
