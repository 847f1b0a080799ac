# SPDX-License-Identifier: GPL-3.0-or-later
# The JACK server stops answering (SIGSTOP: stopped, not killed, as a
# debugger or a frozen session leaves it) while the program plays on it, its
# MIDI input a client of the same server. Escape, a SIGTERM and the close box
# still end the program within 3 seconds with exit code 0; choosing a MIDI
# device freezes the window for less than a second; and a program started on
# a stopped server shows the "PortAudio" box within 10 seconds and ends when
# it is dismissed. Each run has a JACK server of its own, started here,
# resumed and ended by process id afterwards.
e2e_jack=none  # a server of its own, frozen and thawed here
source "$(dirname "$0")/lib.bash" "$@"

hung_pid=""
end_hung_server() {
  if [[ -n $hung_pid ]]; then
    kill -CONT "$hung_pid" 2>/dev/null || true
    sleep 0.1  # a SIGTERM that arrives with the SIGCONT costs the server seconds to end
    kill -TERM "$hung_pid" 2>/dev/null || true
    wait "$hung_pid" 2>/dev/null || true
    hung_pid=""
  fi
  remove_jack_server_files "${JACK_DEFAULT_SERVER:-}"
}
# A program that hangs in a library ignores SIGTERM: it gets SIGKILL here.
kill_stuck_program() {
  if [[ -n $app_pid ]] && kill -0 "$app_pid" 2>/dev/null; then
    kill -KILL "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
  fi
}
trap 'kill_stuck_program; finish_run; finish' EXIT


start_server() {
  jackd $jack_scheduling -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 256 >"$work/jackd-hung.log" 2>&1 &
  hung_pid=$!
  wait_jack_server "$JACK_DEFAULT_SERVER" "$hung_pid" "$work/jackd-hung.log"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# A fresh server, a JACK keyboard, the program with a note held; then the
# server stops answering.
run_until_server_stops() {
  start_server
  start_keyboard e2e-hung-keyboard
  start_program
  window=$(wait_window "Sonaquill Sound Synthsizer")
  echo "on 60 100" >&3
  for _ in $(seq 100); do grep -q '^ok' "$work/sender.out" && break; sleep 0.05; done
  grep -q '^ok' "$work/sender.out" || fail "the keyboard did not play: $(cat "$work/sender.err")"
  wait_output_port
  kill -STOP "$hung_pid"
  sleep 0.3
}

# Runs $1 and checks that the program ends within 3 s with exit code 0.
expect_quick_exit() {
  local start elapsed
  start=$(now_ms)
  eval "$1"
  wait_exit 10
  elapsed=$(($(now_ms) - start))
  [[ $exit_code == 0 ]] || fail "$2: exit code $exit_code"
  ((elapsed <= 3000)) || fail "$2: the program took $elapsed ms to end"
  echo "audio server stopped: $2 ended the program in $elapsed ms with exit code 0"
}

# The server resumes first: the keyboard then closes its client as usual, and
# the server, with no request of a dead client left hanging, ends at once.
finish_run() {
  kill -CONT "$hung_pid" 2>/dev/null || true
  stop_keyboard
  end_hung_server
}

run_until_server_stops
expect_quick_exit 'press_key "$window" Escape' "Escape"
finish_run

run_until_server_stops
expect_quick_exit 'kill -TERM "$app_pid"' "SIGTERM"
finish_run

[[ -x $build_dir/close_window ]] || fail "close_window is not built"
run_until_server_stops
expect_quick_exit '"$build_dir/close_window" "$window"' "the close box"
finish_run

# A device choice on the stopped server: the device list opened and its entry
# chosen again closes and reopens the MIDI input, and the MIDI status field
# goes from "MIDI IN" to the wider "No MIDI IN" once the open has given up,
# at the end of the choice; the window answers again from then on. Screenshots
# taken one after another for 1.5 s, read afterwards: the start of the first
# one that shows the change bounds the freeze to within one screenshot.
midi_status_width() { status_text_width "$1" 0; }  # screenshot
run_until_server_stops
locate_client "$window"
listening=$(midi_status_width "$work/shot.png")
((listening > 0)) || fail "the MIDI status field is empty before the device choice"
xdotool mousemove $((cx + 600 + 70)) $((cy + 315 + 10)) click 1
sleep 0.5
start=$(now_ms)
xdotool key Return
shots=()
while (($(now_ms) - start < 1500)); do
  shots+=($(($(now_ms) - start)))
  import -window "$window" "$work/choice_${#shots[@]}.png"
done
frozen=""
for ((i = 1; i <= ${#shots[@]}; i++)); do
  if (($(midi_status_width "$work/choice_$i.png") > listening)); then
    frozen=${shots[i - 1]}
    break
  fi
done
[[ -n $frozen ]] || fail "the window did not answer within 1.5 s of a MIDI device choice on a stopped server"
echo "audio server stopped: a MIDI device choice froze the window for at most $frozen ms" \
  "(${#shots[@]} screenshots in 1.5 s), then showed No MIDI IN"
((frozen <= 1000)) || fail "the window was frozen for about $frozen ms after a MIDI device choice"
xdotool mousemove $((cx + 10 + 60)) $((cy + 10 + 100)) click 1
sleep 0.3
snapshot "$window"
expect_pixel $((10 + 60)) $((top + 10 + 100)) 0000FF "a dot drawn after the device choice"
expect_quick_exit 'press_key "$window" Escape' "Escape after a device choice"
finish_run

# A program started on a stopped server: the "PortAudio" box, and no window.
start_server
kill -STOP "$hung_pid"
start=$(now_ms)
start_program
box=$(wait_window "PortAudio" 12)
shown=$(($(now_ms) - start))
((shown <= 10000)) || fail "the PortAudio box took $shown ms to appear"
if [[ -n $(windows_titled "Sonaquill Sound Synthsizer") ]]; then
  fail "the main window appeared although the audio server does not answer"
fi
echo "audio server stopped at start: the PortAudio box appeared after $shown ms"
expect_quick_exit 'press_key "$box" Return' "dismissing the PortAudio box"
end_hung_server
